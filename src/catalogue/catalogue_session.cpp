#include "catalogue/catalogue_session.h"

#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_hosts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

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
      m_error(std::move(other.m_error)) {}

CatalogueSession& CatalogueSession::operator=(CatalogueSession&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_host = std::move(other.m_host);
        m_port = other.m_port;
        m_error = std::move(other.m_error);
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

void CatalogueSession::noteError(MYSQL* handle) {
    if (!m_error) {
        m_error = errorOf(handle, m_host, m_port);
    }
}

CatalogueSession::~CatalogueSession() {
    close();
}

namespace {

using Clock = std::chrono::steady_clock;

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
    for (const CatalogueHost& server : catalogueHosts(settings.host, settings.port)) {
        session.m_host = server.host;
        session.m_port = server.port;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kConnectLimitSeconds);
        for (int attempt = 0;; ++attempt) {
            // The library counts whole seconds; an attempt starts only with a whole one left (see the pause
            // below), and may spend all of them on its handshake.
            const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const long long left = (leftMs.count() + kSecondSlackMs) / 1000;
            const long long limit = std::clamp<long long>(left, 1, kConnectLimitSeconds);
            MYSQL* handle = c.init(nullptr);
            if (!handle) {
                session.m_error = errorOf(nullptr, server.host, server.port);
                return session;
            }
            // The catalogue is GBK: with the connection in gbk, statement and value bytes pass unchanged and
            // escaping knows GBK's two-byte characters (a trail byte may be 0x5C).
            c.options(handle, MYSQL_SET_CHARSET_NAME, "gbk");
            setLimits(c, handle, static_cast<unsigned int>(limit));
            if (c.realConnect(handle, orAbsent(server.host), orAbsent(settings.account), orAbsent(settings.password),
                              database, static_cast<unsigned int>(server.port), nullptr, 0)) {
                session.m_handle = handle;
                session.m_error.reset();
                return session;
            }
            // The last server tried names the failure.
            session.m_error = errorOf(handle, server.host, server.port);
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
    if (!m_handle)
        return false;
    if (catalogueClient().realQuery(m_handle, statement.data(), static_cast<unsigned long>(statement.size())) != 0) {
        noteError(m_handle);
        return false;
    }
    return true;
}

RecordSet CatalogueSession::takeRecordSet() {
    if (!m_handle)
        return {};
    const CatalogueClient& c = catalogueClient();
    MYSQL_RES* result = c.storeResult(m_handle);
    // No result and an error number: rejected, or the connection broke while the rows came in.
    if (!result && c.errorNumber(m_handle) != 0)
        noteError(m_handle);
    return RecordSet(result);
}

void CatalogueSession::close() {
    if (m_handle)
        catalogueClient().close(std::exchange(m_handle, nullptr));
}

} // namespace velnor
