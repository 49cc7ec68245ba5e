#include "catalogue/catalogue_session.h"

#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_hosts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/socket.h>

namespace velnor {

CatalogueClient& catalogueClient() {
    static CatalogueClient client;
    return client;
}

void initCatalogueLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

CatalogueThreadScope::CatalogueThreadScope() {
    // The library must be set up before any thread registers with it.
    initCatalogueLibrary();
    mysql_thread_init();
}

CatalogueThreadScope::~CatalogueThreadScope() {
    mysql_thread_end();
}

std::chrono::milliseconds connectRetryPause(int attempt, QRandomGenerator& random) {
    const int floor = 50 << std::clamp(attempt, 0, 5);
    return std::chrono::milliseconds(random.bounded(floor, 3 * floor));
}

// ---- RecordSet

RecordSet::RecordSet(RecordSet&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

RecordSet& RecordSet::operator=(RecordSet&& other) noexcept {
    if (this != &other) {
        free();
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

RecordSet::~RecordSet() {
    free();
}

void RecordSet::first() {
    if (m_result)
        catalogueClient().dataSeek(m_result, 0);
}

uint64_t RecordSet::rowCount() const {
    return m_result ? catalogueClient().numRows(m_result) : 0;
}

bool RecordSet::readText(QByteArrayView column, QByteArray& target) {
    if (!m_result)
        return false;
    const CatalogueClient& c = catalogueClient();

    const unsigned int fieldCount = c.numFields(m_result);
    const MYSQL_FIELD* fields = c.fetchFields(m_result);
    unsigned int index = fieldCount;
    for (unsigned int i = 0; i < fieldCount; ++i) {
        if (QByteArrayView(fields[i].name, fields[i].name_length) == column) {
            index = i;
            break;
        }
    }
    if (index == fieldCount)
        return false;

    const MYSQL_ROW_OFFSET cursor = c.rowTell(m_result);
    MYSQL_ROW row = c.fetchRow(m_result);
    if (!row) {
        // Past the end: the last row stands in.
        const uint64_t count = c.numRows(m_result);
        if (count > 0) {
            c.dataSeek(m_result, count - 1);
            row = c.fetchRow(m_result);
        }
        if (!row) {
            c.rowSeek(m_result, cursor);
            return false;
        }
    }
    const unsigned long* lengths = c.fetchLengths(m_result);
    c.rowSeek(m_result, cursor);

    const char* value = row[index];
    if (!value) {
        target = QByteArray();
        return true;
    }
    const unsigned long length = lengths ? lengths[index] : 0;
    target = QByteArray(value, static_cast<qsizetype>(qstrnlen(value, length)));
    return true;
}

bool RecordSet::next() {
    return m_result && catalogueClient().fetchRow(m_result) != nullptr;
}

void RecordSet::free() {
    if (m_result)
        catalogueClient().freeResult(std::exchange(m_result, nullptr));
}

// ---- CatalogueSession

CatalogueSession::CatalogueSession(CatalogueSession&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_host(std::move(other.m_host)), m_port(other.m_port),
      m_error(std::move(other.m_error)), m_deadline(other.m_deadline), m_watch(std::exchange(other.m_watch, 0)) {}

CatalogueSession& CatalogueSession::operator=(CatalogueSession&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_host = std::move(other.m_host);
        m_port = other.m_port;
        m_error = std::move(other.m_error);
        m_deadline = other.m_deadline;
        m_watch = std::exchange(other.m_watch, 0);
    }
    return *this;
}

LoadError CatalogueSession::errorOf(MYSQL* handle, const QByteArray& host, int32_t port) {
    const CatalogueClient& c = catalogueClient();
    LoadError error;
    error.host = host;
    error.port = port;
    if (handle) {
        error.code = c.errorNumber(handle);
        error.message = QByteArray(c.errorText(handle));
    }
    if (error.message.isEmpty()) {
        error.message = QByteArrayLiteral("the client library could not start a connection");
    }
    return error;
}

namespace {

using Clock = std::chrono::steady_clock;

// Cuts the connections of loads past their overall limit. Connector/C bounds each read, not a whole
// result, so only a thread of its own can end a load whose server keeps trickling: shutting the socket down
// wakes the read blocked on it, which then fails as a lost connection. The socket is only ever shut down,
// never closed, and only while its session still holds it (release() comes before mysql_close), so no other
// file can be hit.
//
// Threads: watch/release/wasCut from the loads' threads; the watchdog thread itself, started with the first
// watch and never ended (a load may still run as the process ends). All state under m_mutex.
class LoadWatchdog {
public:
    static LoadWatchdog& instance() {
        static auto* watchdog = new LoadWatchdog; // never destroyed: its thread outlives static destruction
        return *watchdog;
    }

    uint64_t watch(int socket, Clock::time_point deadline) {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        const uint64_t id = ++m_lastId;
        m_entries.emplace(id, Entry{socket, deadline, false});
        m_changed.notify_one();
        return id;
    }

    // True when the watchdog cut the connection.
    bool wasCut(uint64_t id) {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        return it != m_entries.end() && it->second.cut;
    }

    void release(uint64_t id) {
        std::lock_guard lock(m_mutex);
        m_entries.erase(id);
    }

private:
    struct Entry {
        int socket;
        Clock::time_point deadline;
        bool cut;
    };

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            Clock::time_point next = Clock::time_point::max();
            const Clock::time_point now = Clock::now();
            for (auto& item : m_entries) {
                Entry& entry = item.second;
                if (entry.cut) {
                    continue;
                }
                if (entry.deadline <= now) {
                    ::shutdown(entry.socket, SHUT_RDWR);
                    entry.cut = true;
                } else {
                    next = std::min(next, entry.deadline);
                }
            }
            if (next == Clock::time_point::max()) {
                m_changed.wait(lock);
            } else {
                m_changed.wait_until(lock, next);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint64_t, Entry> m_entries;
    uint64_t m_lastId = 0;
    bool m_started = false;
};

} // namespace

void CatalogueSession::noteError(MYSQL* handle) {
    if (!m_error) {
        m_error = errorOf(handle, m_host, m_port);
    }
}

void CatalogueSession::noteTimeLimit() {
    if (!m_error) {
        m_error = LoadError{m_host, m_port, kLoadTimeLimitCode,
                            QByteArray("the load took longer than ") + QByteArray::number(kLoadLimitSeconds) +
                                " s and was given up; the server answers too slowly"};
    }
}

bool CatalogueSession::pastLimit() {
    if (Clock::now() < m_deadline) {
        return false;
    }
    noteTimeLimit();
    return true;
}

void CatalogueSession::noteFailure() {
    if (m_watch != 0 && LoadWatchdog::instance().wasCut(m_watch)) {
        noteTimeLimit();
    } else {
        noteError(m_handle);
    }
}

CatalogueSession::~CatalogueSession() {
    close();
}

namespace {

// What the time left to a connect may fall short of a whole second and still count as it: the first
// attempt gets the whole limit, though some microseconds have passed since the limit was set.
constexpr long long kSecondSlackMs = 20;
constexpr std::chrono::milliseconds kWholeSecond(1000 - kSecondSlackMs);

const char* orAbsent(const QByteArray& text) {
    return text.isEmpty() ? nullptr : text.constData();
}

// Errors after which the same server may well accept a moment later: it is full, or it dropped the
// connection during the handshake. Anything else (refused, unknown host, wrong password, no such
// database) would only fail again.
bool isTransient(unsigned int code) {
    return code == 1040     // ER_CON_COUNT_ERROR: too many connections
           || code == 1203  // ER_TOO_MANY_USER_CONNECTIONS
           || code == 2013; // CR_SERVER_LOST: lost during the handshake
}

void setLimits(const CatalogueClient& c, MYSQL* handle, unsigned int connectSeconds) {
    static const unsigned int readSeconds = kReadLimitSeconds;
    static const unsigned int writeSeconds = kWriteLimitSeconds;
    c.options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
    c.options(handle, MYSQL_OPT_READ_TIMEOUT, &readSeconds);
    c.options(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeSeconds);
}

} // namespace

CatalogueSession CatalogueSession::open(const ConnectionSettings& settings, const char* database) {
    initCatalogueLibrary();
    const CatalogueClient& c = catalogueClient();
    CatalogueSession session;
    session.m_deadline = Clock::now() + std::chrono::seconds(kLoadLimitSeconds);
    for (const CatalogueHost& server : catalogueHosts(settings.host, settings.port)) {
        session.m_host = server.host;
        // Connector/C takes "localhost" and an absent host for its Unix socket and drops the port. A host
        // named goes over TCP to the port named; only the local server of an empty host keeps the socket,
        // where no port applies.
        const bool named = !server.host.isEmpty();
        session.m_port = named ? server.port : 0;
        if (session.m_deadline - Clock::now() < kWholeSecond) {
            // A long list of servers that do not answer has used up the load's own limit.
            session.m_error.reset();
            session.noteTimeLimit();
            return session;
        }
        const Clock::time_point deadline =
            std::min(Clock::now() + std::chrono::seconds(kConnectLimitSeconds), session.m_deadline);
        for (int attempt = 0;; ++attempt) {
            // The library counts whole seconds; an attempt starts only with a whole one left (see the pause
            // below), and may spend all of them on its handshake.
            const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const long long left = (leftMs.count() + kSecondSlackMs) / 1000;
            const long long limit = std::clamp<long long>(left, 1, kConnectLimitSeconds);
            MYSQL* handle = c.init(nullptr);
            if (!handle) {
                session.m_error = errorOf(nullptr, session.m_host, session.m_port);
                return session;
            }
            // The catalogue is GBK: with the connection in gbk, statement and value bytes pass unchanged and
            // escaping knows GBK's two-byte characters (a trail byte may be 0x5C).
            c.options(handle, MYSQL_SET_CHARSET_NAME, "gbk");
            if (named) {
                static const unsigned int tcp = MYSQL_PROTOCOL_TCP;
                c.options(handle, MYSQL_OPT_PROTOCOL, &tcp);
            }
            setLimits(c, handle, static_cast<unsigned int>(limit));
            if (c.realConnect(handle, orAbsent(server.host), orAbsent(settings.account), orAbsent(settings.password),
                              database, static_cast<unsigned int>(server.port), nullptr, 0)) {
                session.m_handle = handle;
                session.m_error.reset();
                session.m_watch = LoadWatchdog::instance().watch(int(c.socket(handle)), session.m_deadline);
                return session;
            }
            // The last server tried names the failure.
            session.m_error = errorOf(handle, session.m_host, session.m_port);
            c.close(handle);
            if (!isTransient(session.m_error->code) || attempt + 1 >= kConnectAttempts) {
                break;
            }
            const std::chrono::milliseconds pause = connectRetryPause(attempt, *QRandomGenerator::global());
            if (deadline - Clock::now() - pause < kWholeSecond) {
                break;
            }
            std::this_thread::sleep_for(pause);
        }
    }
    return session;
}

QByteArray CatalogueSession::escape(QByteArrayView value) const {
    if (!m_handle)
        return value.toByteArray();
    QByteArray escaped(value.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long length = catalogueClient().realEscapeString(m_handle, escaped.data(), value.data(),
                                                                    static_cast<unsigned long>(value.size()));
    if (length == static_cast<unsigned long>(-1))
        return {};
    escaped.truncate(static_cast<qsizetype>(length));
    return escaped;
}

bool CatalogueSession::run(QByteArrayView statement) {
    if (!m_handle || pastLimit())
        return false;
    if (catalogueClient().realQuery(m_handle, statement.data(), static_cast<unsigned long>(statement.size())) != 0) {
        noteFailure();
        return false;
    }
    return true;
}

RecordSet CatalogueSession::takeRecordSet() {
    if (!m_handle)
        return {};
    const CatalogueClient& c = catalogueClient();
    MYSQL_RES* result = c.storeResult(m_handle);
    // No result and an error number: rejected, or the connection broke (or was cut) while the rows came in.
    if (!result && c.errorNumber(m_handle) != 0)
        noteFailure();
    return RecordSet(result);
}

void CatalogueSession::close() {
    if (m_watch != 0)
        LoadWatchdog::instance().release(std::exchange(m_watch, 0));
    if (m_handle)
        catalogueClient().close(std::exchange(m_handle, nullptr));
}

} // namespace velnor
