#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <optional>

class QRandomGenerator;
typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

namespace velnor {

// Taken from the hidden settings page at the start of every load.
struct ConnectionSettings {
    QByteArray host;     // one or several servers, tried in order (catalogue_hosts.h); empty: the local server
    QByteArray account;  // empty: absent
    QByteArray password; // empty: absent
    int32_t port = 0;    // 0: the client library's default port
};

inline constexpr const char* kCatalogueDatabase = "zel_k";

// Bounded waits. A connect gives each server kConnectLimitSeconds, transient refusals and their retries
// included. An attempt may spend all of that is left on its handshake: a server that resolves client names
// slowly greets seconds late, and counts every handshake given up against the client's machine until it
// refuses the machine altogether (max_connect_errors), so a handshake is never dropped while the limit
// allows it to finish. Connector/C waits at most the read (write) limit for each read (write) on the socket
// and does not retry a read that timed out (it closes the connection), so a statement the server never
// answers ends after at most kWriteLimitSeconds + kReadLimitSeconds. A server that trickles its answer, a
// packet now and then, never trips a per-read limit: a whole load, from open to its last row, ends after
// kLoadLimitSeconds at most, its connection cut, with the error kLoadTimeLimitCode.
inline constexpr int kConnectLimitSeconds = 5;
inline constexpr int kReadLimitSeconds = 15;
inline constexpr int kWriteLimitSeconds = 5;
inline constexpr int kLoadLimitSeconds = 60;
// Attempts per server while it refuses with a transient error (too many connections, a handshake cut short).
inline constexpr int kConnectAttempts = 6;

// The pause after the failed attempt `attempt` (0 for the first) before the next: random in [floor, 3 x floor),
// the floor doubling from 50 ms to at most 1.6 s, so that a server full for a moment gets time to empty and
// counters refused together do not all come back together.
std::chrono::milliseconds connectRetryPause(int attempt, QRandomGenerator& random);

// Why a session gave no rows: the server it spoke to (or, when none could be reached, the one it tried last)
// and what the server or the client library said. The window shows it, so that an empty list never passes
// for a catalogue without parts.
struct LoadError {
    QByteArray host;       // empty: the local server, reached through the client library's Unix socket
    int32_t port = 0;      // 0 where no port was used (the local server's socket)
    unsigned int code = 0; // the client library's error number, or kLoadTimeLimitCode
    QByteArray message;    // as the library gives it: ASCII, or the server's words in the connection's GBK
    friend bool operator==(const LoadError&, const LoadError&) = default;
};

// The code of a load given up at kLoadLimitSeconds: one of our own, outside the numbers MySQL, MariaDB and
// their client libraries use (1-5999, 10000-51999).
inline constexpr unsigned int kLoadTimeLimitCode = 60060;

// Once per process, before the first worker thread opens a session. Safe to call repeatedly.
void initCatalogueLibrary();

// Registers the current thread with the client library for its lifetime (mysql_thread_init / _end).
class CatalogueThreadScope {
public:
    CatalogueThreadScope();
    ~CatalogueThreadScope();
    CatalogueThreadScope(const CatalogueThreadScope&) = delete;
    CatalogueThreadScope& operator=(const CatalogueThreadScope&) = delete;
};

// The stored result of one statement. Owned by the thread of its session; freed before the session closes.
// Every operation on an absent result does nothing.
class RecordSet {
public:
    RecordSet() = default;
    explicit RecordSet(MYSQL_RES* result) : m_result(result) {}
    RecordSet(RecordSet&& other) noexcept;
    RecordSet& operator=(RecordSet&& other) noexcept;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;
    ~RecordSet();

    bool isValid() const { return m_result != nullptr; }
    void first();
    uint64_t rowCount() const;
    // Copies the named column (matched byte for byte, first match) of the current row into target;
    // past the end reads the last row; NULL gives empty text; a NUL byte cuts the value. Never moves the cursor.
    bool readText(QByteArrayView column, QByteArray& target);
    bool next();
    void free();

private:
    MYSQL_RES* m_result = nullptr;
};

// One connection, owned by the thread that opened it, from open to close. A process-wide watchdog thread
// may shut its socket down (never close it) once the load's time is up; close() ends the watch first.
class CatalogueSession {
public:
    CatalogueSession() = default;
    CatalogueSession(CatalogueSession&& other) noexcept;
    CatalogueSession& operator=(CatalogueSession&& other) noexcept;
    CatalogueSession(const CatalogueSession&) = delete;
    CatalogueSession& operator=(const CatalogueSession&) = delete;
    ~CatalogueSession();

    // Tries the settings' servers in order (catalogue_hosts.h) until one accepts; a statement that fails later
    // never moves on to the next server. A host named (localhost too) is reached over TCP at its port; an
    // empty one, the local server, through the client library's Unix socket. The load's kLoadLimitSeconds
    // start here.
    static CatalogueSession open(const ConnectionSettings& settings, const char* database = kCatalogueDatabase);
    bool isConnected() const { return m_handle != nullptr; }
    // The first failure of this session (open, run or takeRecordSet); nothing while all went well.
    const std::optional<LoadError>& error() const { return m_error; }
    // Quotes a catalogue value for use between single quotes (GBK-aware); unchanged when not connected.
    QByteArray escape(QByteArrayView value) const;
    bool run(QByteArrayView statement);
    RecordSet takeRecordSet();
    void close();

    // The server this session is connected to, or the one it tried last (port 0: the local server's socket).
    const QByteArray& host() const { return m_host; }
    int32_t port() const { return m_port; }

private:
    using Clock = std::chrono::steady_clock;
    static LoadError errorOf(MYSQL* handle, const QByteArray& host, int32_t port);
    void noteError(MYSQL* handle);
    void noteTimeLimit();
    // True when the load's time is up: nothing more is sent, and the error says why.
    bool pastLimit();
    // After a call failed: the time limit when the watchdog cut the connection, else the library's error.
    void noteFailure();

    MYSQL* m_handle = nullptr;
    QByteArray m_host;
    int32_t m_port = 0;
    std::optional<LoadError> m_error;
    Clock::time_point m_deadline{}; // of the whole load
    uint64_t m_watch = 0;           // the watchdog's entry for the connection; 0: none
};

} // namespace velnor
