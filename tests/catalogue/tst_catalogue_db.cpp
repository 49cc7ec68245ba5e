// Session, result reading and catalogue loads against the tests' own MariaDB (fixture catalogue_db).
#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "model/gbk.h"

#include "catalogue_db.h"
#include "local_server.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <thread>

using namespace velnor;

namespace {

// ---- Recording of client-library calls: each entry notes its name, then calls the real one.
namespace rec {
// The table in force when a CallRecorder was built. Every recording function forwards to it, so
// the library still does the real work and only the list of names is added.
CatalogueClient real;
// Names in the order the calls were made, cleared by each new CallRecorder. Tests compare whole
// lists, so any added, dropped or reordered library call changes the expected sequence.
QStringList calls;
// What the last recorded realConnect received. The absent flags are needed because orNull turns a
// null pointer and an empty text into the same empty QByteArray.
struct ConnectArgs {
    bool called = false;
    QByteArray host, user, password, database;
    bool hostAbsent = false, userAbsent = false, passwordAbsent = false, socketAbsent = false;
    unsigned int port = 0;
    unsigned long flags = 0;
} connect;

// Returns an empty array for null and sets absent, so callers can tell "not passed" from "passed
// as empty". A non-null "" also yields an empty array, but with absent false.
QByteArray orNull(const char* s, bool& absent) {
    absent = s == nullptr;
    return s ? QByteArray(s) : QByteArray();
}

// Each option set: the option and its value as text (numbers for the time limits).
QList<QPair<int, QByteArray>> optionsSet;

// Records, then hands the handle to the real init, whose result is returned unchanged.
MYSQL* init(MYSQL* m) {
    calls << "mysql_init";
    return real.init(m);
}
// Only the character set and the four numeric options get a value. The numeric ones are read as
// unsigned int, the type the client library takes for them. Any other option is recorded with an
// empty value, so it appears as an extra entry when sessionOptions compares the list.
int options(MYSQL* m, enum mysql_option o, const void* a) {
    calls << "mysql_options";
    QByteArray value;
    if (o == MYSQL_SET_CHARSET_NAME)
        value = static_cast<const char*>(a);
    else if (o == MYSQL_OPT_CONNECT_TIMEOUT || o == MYSQL_OPT_READ_TIMEOUT || o == MYSQL_OPT_WRITE_TIMEOUT ||
             o == MYSQL_OPT_PROTOCOL)
        value = QByteArray::number(*static_cast<const unsigned int*>(a));
    // Appended in call order, so sessionOptions checks which options are set and the order they
    // are set in.
    optionsSet.append({int(o), value});
    return real.options(m, o, a);
}
// Stores each argument before forwarding. The connect still goes ahead, so tests against a closed
// port see the arguments and the failure together.
MYSQL* realConnect(MYSQL* m, const char* host, const char* user, const char* pw, const char* db, unsigned int port,
                   const char* socket, unsigned long flags) {
    calls << "mysql_real_connect";
    connect.called = true;
    connect.host = orNull(host, connect.hostAbsent);
    connect.user = orNull(user, connect.userAbsent);
    connect.password = orNull(pw, connect.passwordAbsent);
    // A null database is recorded as "<null>" instead of empty, so it can never match the expected
    // "zel_k" by accident.
    connect.database = db ? QByteArray(db) : QByteArray("<null>");
    connect.socketAbsent = socket == nullptr;
    connect.port = port;
    connect.flags = flags;
    return real.realConnect(m, host, user, pw, db, port, socket, flags);
}
// Recording escapes shows whether escaping happens after the connect, on the open connection, or
// before any connection exists.
unsigned long escape(MYSQL* m, char* to, const char* from, unsigned long n) {
    calls << "mysql_real_escape_string";
    return real.realEscapeString(m, to, from, n);
}
int realQuery(MYSQL* m, const char* q, unsigned long n) {
    calls << "mysql_real_query";
    return real.realQuery(m, q, n);
}
MYSQL_RES* storeResult(MYSQL* m) {
    calls << "mysql_store_result";
    return real.storeResult(m);
}
my_ulonglong numRows(MYSQL_RES* r) {
    calls << "mysql_num_rows";
    return real.numRows(r);
}
void dataSeek(MYSQL_RES* r, unsigned long long o) {
    calls << "mysql_data_seek";
    real.dataSeek(r, o);
}
unsigned int numFields(MYSQL_RES* r) {
    calls << "mysql_num_fields";
    return real.numFields(r);
}
MYSQL_FIELD* fetchFields(MYSQL_RES* r) {
    calls << "mysql_fetch_fields";
    return real.fetchFields(r);
}
// Together with rowSeek, this shows readText saving the row position before fetching and seeking
// back afterwards. That is how a read leaves the cursor where it was.
MYSQL_ROWS* rowTell(MYSQL_RES* r) {
    calls << "mysql_row_tell";
    return real.rowTell(r);
}
MYSQL_ROW_OFFSET rowSeek(MYSQL_RES* r, MYSQL_ROW_OFFSET o) {
    calls << "mysql_row_seek";
    return real.rowSeek(r, o);
}
MYSQL_ROW fetchRow(MYSQL_RES* r) {
    calls << "mysql_fetch_row";
    return real.fetchRow(r);
}
unsigned long* fetchLengths(MYSQL_RES* r) {
    calls << "mysql_fetch_lengths";
    return real.fetchLengths(r);
}
void freeResult(MYSQL_RES* r) {
    calls << "mysql_free_result";
    real.freeResult(r);
}
void close(MYSQL* m) {
    calls << "mysql_close";
    real.close(m);
}
} // namespace rec

// Installs the recording table for its lifetime (single-threaded use only).
class CallRecorder {
public:
    // The live table is saved before any entry is overwritten. If the order were swapped, real
    // would point at these recording functions and every call would recurse into itself. The
    // shared globals are not synchronised, so only one recorder may be active, on one thread.
    CallRecorder() {
        rec::real = catalogueClient();
        rec::calls.clear();
        rec::optionsSet.clear();
        // Clears called along with every other field, so a test sees only the connect made while
        // this recorder is installed.
        rec::connect = {};
        CatalogueClient& c = catalogueClient();
        c.init = rec::init;
        c.options = rec::options;
        c.realConnect = rec::realConnect;
        c.realEscapeString = rec::escape;
        c.realQuery = rec::realQuery;
        c.storeResult = rec::storeResult;
        c.numRows = rec::numRows;
        c.dataSeek = rec::dataSeek;
        c.numFields = rec::numFields;
        c.fetchFields = rec::fetchFields;
        c.rowTell = rec::rowTell;
        c.rowSeek = rec::rowSeek;
        c.fetchRow = rec::fetchRow;
        c.fetchLengths = rec::fetchLengths;
        c.freeResult = rec::freeResult;
        c.close = rec::close;
    }
    // Puts the whole saved table back. The recorder is a stack object, so this also runs when a
    // failed QVERIFY or QCOMPARE returns early from the test.
    ~CallRecorder() { catalogueClient() = rec::real; }
    // A reference to the global list. Later calls keep appending to it until the destructor
    // restores the table.
    const QStringList& calls() const { return rec::calls; }
};

using testing::closedPort;
using testing::env;
using testing::QueryLog;
using testing::serverSettings;

// Turns each literal into its gbk() bytes, so expected values compare byte for byte with what the
// GBK connection returns.
QByteArrayList gbkList(std::initializer_list<const char*> utf8) {
    QByteArrayList list;
    for (const char* s : utf8)
        list << gbk(s);
    return list;
}

// The loads return std::vector; QCOMPARE needs a QByteArrayList to print both sides on a mismatch.
QByteArrayList toList(const std::vector<QByteArray>& v) {
    return QByteArrayList(v.begin(), v.end());
}

// "model|mark1|mark2" per row, enough to tell rows and their marks apart.
QByteArrayList modelsOf(const std::vector<ModelRow>& rows, int marks) {
    // For example, a row with model "PRIME A620", an empty mark1 and mark2 "a" gives "PRIME
    // A620||a" when marks is 2, and "PRIME A620|" when marks is 1.
    QByteArrayList list;
    for (const ModelRow& r : rows) {
        QByteArray s = r.model;
        if (marks >= 1)
            s += '|' + r.mark1;
        if (marks >= 2)
            s += '|' + r.mark2;
        list << s;
    }
    return list;
}

// Opening a session on a host named: a fresh handle, the connection's character set, TCP, and its three time
// limits.
QStringList openCalls() {
    // Five mysql_options calls, matching the five entries sessionOptions expects. Adding or
    // removing an option changes every calling-order test that starts from this list.
    return {"mysql_init", "mysql_options", "mysql_options", "mysql_options", "mysql_options", "mysql_options"};
}

// The calls of one readText that finds its column on a current row.
QStringList readCalls() {
    // The read ends with mysql_row_seek, back to the saved row. A following next() therefore still
    // fetches from the row that was read.
    return {"mysql_num_fields", "mysql_fetch_fields",  "mysql_row_tell",
            "mysql_fetch_row",  "mysql_fetch_lengths", "mysql_row_seek"};
}

} // namespace

// The slots share one server and one query log and run in declaration order. m_log's mark()
// followed by newQueries() gives only the statements sent after the mark.
class TestCatalogueDb : public QObject {
    Q_OBJECT

    QScopedPointer<QueryLog> m_log;

private slots:
    // A QSKIP in initTestCase skips every test in the class, so running the binary outside ctest
    // reports skips, not failures.
    void initTestCase() {
        if (env("CATALOGUE_DB_PORT").isEmpty())
            QSKIP("needs the catalogue_db fixture (run through ctest)");
        // Called before any session is opened. The connect check below fails once, here, if the
        // fixture is not up, instead of failing in every test.
        initCatalogueLibrary();
        m_log.reset(new QueryLog(QString::fromLocal8Bit(env("CATALOGUE_DB_LOG"))));
        QVERIFY(CatalogueSession::open(serverSettings()).isConnected());
    }

    // The full trace of one brand load: open, connect, query, store, seek to the start, count
    // rows, read each row, free, close.
    void loadCallingOrder() {
        QStringList expected = openCalls();
        expected << "mysql_real_connect"
                 << "mysql_real_query"
                 << "mysql_store_result"
                 << "mysql_data_seek"
                 << "mysql_num_rows";
        // Each row adds one six-call read and one fetch_row for the step to the next row. Two rows
        // make fourteen entries between mysql_num_rows and mysql_free_result.
        for (int row = 0; row < 2; ++row) // xk has two brands; one column each
            expected << readCalls() << "mysql_fetch_row";
        expected << "mysql_free_result"
                 << "mysql_close";

        // Built only after expected, just before the load, so the recording holds this load's
        // calls and nothing else.
        CallRecorder recorder;
        const auto brands = loadBrands(serverSettings(), ComponentCategory::Xk);
        QCOMPARE(toList(brands), gbkList({"影驰", "七彩虹"}));
        QCOMPARE(recorder.calls(), expected);
        QVERIFY(rec::connect.called);
        // The database is always zel_k. The socket is passed as null because the session connects
        // over TCP. No client flags are set.
        QCOMPARE(rec::connect.database, QByteArray("zel_k"));
        QVERIFY(rec::connect.socketAbsent);
        QCOMPARE(rec::connect.flags, 0ul);
    }

    // Every session has bounded waits: the connect limit, and read and write limits that end a statement the
    // server never answers. The connection speaks GBK and never reconnects by itself.
    void sessionOptions() {
        // The options are checked as the session passed them, value and order both, through
        // rec::optionsSet.
        CallRecorder recorder;
        CatalogueSession session = CatalogueSession::open(serverSettings());
        QVERIFY(session.isConnected());
        const QList<QPair<int, QByteArray>> expected{
            {MYSQL_SET_CHARSET_NAME, "gbk"},
            {MYSQL_OPT_PROTOCOL, QByteArray::number(MYSQL_PROTOCOL_TCP)},
            // The first attempt may spend the whole connect limit on its handshake.
            {MYSQL_OPT_CONNECT_TIMEOUT, QByteArray::number(kConnectLimitSeconds)},
            {MYSQL_OPT_READ_TIMEOUT, QByteArray::number(kReadLimitSeconds)},
            {MYSQL_OPT_WRITE_TIMEOUT, QByteArray::number(kWriteLimitSeconds)},
        };
        QCOMPARE(rec::optionsSet, expected);
        // These pin the constants, so a change to a limit is a deliberate edit here as well.
        QCOMPARE(kConnectLimitSeconds, 5);
        QVERIFY(kReadLimitSeconds + kWriteLimitSeconds <= 20);
        QCOMPARE(kLoadLimitSeconds, 60);
    }

    // portUsed -1 means the session must report the test server's port. 0 means the library's
    // local socket, where no port applies.
    void hostReached_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("portBox"); // else the port is written in the host box
        QTest::addColumn<int>("portUsed"); // -1: the test server's
        // Connector/C would take "localhost" for its Unix socket and drop the port: another server, or none.
        QTest::newRow("localhost, the port box's port") << QByteArray("localhost") << true << -1;
        // portBox false moves the real port into the host text and puts a closed port in the port
        // box. A successful connect therefore proves the port written in the host wins.
        QTest::newRow("localhost with its own port") << QByteArray("localhost") << false << -1;
        QTest::newRow("an address") << QByteArray("127.0.0.1") << true << -1;
        // The local server of an empty box: through the library's socket, where no port applies.
        QTest::newRow("empty: the local server's socket") << QByteArray() << true << 0;
    }

    // A host named is reached at the port named; what a session reports is what it used.
    void hostReached() {
        QFETCH(QByteArray, host);
        QFETCH(bool, portBox);
        QFETCH(int, portUsed);
        ConnectionSettings settings = serverSettings();
        const int port = settings.port;
        // With port 3306, "localhost" and portBox false give host "localhost:3306" and a closed
        // port in the box. An empty host is never given a suffix, so its row keeps the box's port.
        settings.host = portBox || host.isEmpty() ? host : host + ':' + QByteArray::number(port);
        settings.port = portBox ? port : closedPort();
        CatalogueSession session = CatalogueSession::open(settings);
        // Compared with the host as listed in the data row. In the own-port row this is
        // "localhost" without ":3306", so the session reports the host apart from its port.
        QCOMPARE(session.host(), host);
        // Whether a local server answers on the socket depends on the machine. Only the reported
        // port of 0 and, on failure, the socket in the message are checked.
        if (portUsed == 0) {
            QCOMPARE(session.port(), 0);
            if (!session.isConnected()) {
                QCOMPARE(session.error()->port, 0);
                QVERIFY2(session.error()->message.contains("socket"), session.error()->message.constData());
            }
            return;
        }
        QVERIFY2(session.isConnected(), session.error() ? session.error()->message.constData() : "");
        QCOMPARE(session.port(), port);
        // Reading a table of the fixture confirms this is the test server. It holds exactly one
        // brand of code 'nc'.
        QVERIFY(session.run("select brand from zel_brand_b where sort='nc'"));
        RecordSet records = session.takeRecordSet();
        QCOMPARE(records.rowCount(), uint64_t(1));
    }

    // Escaping comes after mysql_real_connect, so it uses the connection's character set. The GBK
    // trail-byte row of modelLoads depends on that.
    void modelLoadEscapesOnItsConnection() {
        QStringList expected = openCalls();
        expected << "mysql_real_connect"
                 << "mysql_real_escape_string"
                 << "mysql_real_query"
                 << "mysql_store_result"
                 << "mysql_data_seek"
                 << "mysql_num_rows";
        // The single model row reads four columns, each with its own six-call read. The one
        // fetch_row after them steps past that row.
        for (int column = 0; column < 4; ++column) // one row: jg, model, repair, tp
            expected << readCalls();
        expected << "mysql_fetch_row"
                 << "mysql_free_result"
                 << "mysql_close";

        CallRecorder recorder;
        QCOMPARE(loadModels(serverSettings(), ComponentCategory::Xk, gbk("影驰")).size(), size_t(1));
        QCOMPARE(recorder.calls(), expected);
    }

    void connectArguments_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("all given") << QByteArray("127.0.0.1") << QByteArray("someone") << QByteArray("secret");
        QTest::newRow("all empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("only password empty") << QByteArray("127.0.0.1") << QByteArray("someone") << QByteArray("");
    }

    // A closed port makes the connect fail, but the recorder has already captured every argument
    // the session passed.
    void connectArguments() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, password);
        ConnectionSettings settings{host, account, password, closedPort()};
        CallRecorder recorder;
        CatalogueSession session = CatalogueSession::open(settings);
        QVERIFY(!session.isConnected());
        QVERIFY(rec::connect.called);
        // Empty texts go as absent so that the library's defaults apply, never as "".
        QCOMPARE(rec::connect.hostAbsent, host.isEmpty());
        QCOMPARE(rec::connect.userAbsent, account.isEmpty());
        QCOMPARE(rec::connect.passwordAbsent, password.isEmpty());
        QCOMPARE(rec::connect.host, host);
        QCOMPARE(rec::connect.user, account);
        QCOMPARE(rec::connect.password, password);
        // The port goes to the library as given, even though nothing listens there.
        QCOMPARE(rec::connect.port, static_cast<unsigned int>(settings.port));
        QCOMPARE(rec::connect.database, QByteArray("zel_k"));
    }

    void failedOpen_data() {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("database");
        // Expected codes are the server's or the client library's error numbers, as the session
        // reports them.
        QTest::addColumn<unsigned int>("code"); // what the session reports
        // Read once while building the rows, so each row carries the fixture's account, password
        // and port.
        const ConnectionSettings s = serverSettings();
        QTest::newRow("wrong password") << s.account << QByteArray("not_the_password") << s.port << QByteArray("zel_k")
                                        << 1045u; // ER_ACCESS_DENIED_ERROR
        QTest::newRow("closed port") << s.account << s.password << closedPort() << QByteArray("zel_k")
                                     << 2002u; // CR_CONNECTION_ERROR
        QTest::newRow("missing database") << s.account << s.password << s.port << QByteArray("zel_gone")
                                          << 1044u; // ER_DBACCESS_DENIED_ERROR: the account sees zel_k only
        // A port box whose text is no number converts to 0: the library's default port, where nothing listens.
        QTest::newRow("port text not a number") << s.account << s.password << 0 << QByteArray("zel_k") << 2002u;
    }

    void failedOpen() {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, password);
        QFETCH(int, port);
        QFETCH(QByteArray, database);
        QFETCH(unsigned int, code);
        const ConnectionSettings settings{"127.0.0.1", account, password, port};
        // Only one mysql_close is expected, though session.close() is still called after the
        // failed open. Closing twice must never reach the library twice.
        const QStringList failedConnect = openCalls() + QStringList{"mysql_real_connect", "mysql_close"};

        {
            CallRecorder recorder;
            // The second argument names the database, so the missing-database row can ask for one
            // the account cannot see.
            CatalogueSession session = CatalogueSession::open(settings, database.constData());
            QVERIFY(!session.isConnected());
            // Why, and where: for the window's status bar.
            QVERIFY(session.error().has_value());
            QCOMPARE(session.error()->code, code);
            QCOMPARE(session.error()->host, QByteArray("127.0.0.1"));
            QCOMPARE(session.error()->port, port);
            QVERIFY(!session.error()->message.isEmpty());
            // The whole calling order of a load, with every operation a no-op.
            QCOMPARE(session.escape("O'Neil"), QByteArray("O'Neil"));
            QVERIFY(!session.run("select brand from zel_brand_b"));
            RecordSet records = session.takeRecordSet();
            QVERIFY(!records.isValid());
            records.first();
            QCOMPARE(records.rowCount(), uint64_t(0));
            // A read from an invalid record set returns false and leaves the target as it was.
            QByteArray target("kept");
            QVERIFY(!records.readText("brand", target));
            QCOMPARE(target, QByteArray("kept"));
            QVERIFY(!records.next());
            records.free();
            session.close();
            QCOMPARE(recorder.calls(), failedConnect);
        }

        // The load functions take no database argument, so the missing-database row has nothing
        // more to test.
        if (database != "zel_k")
            return; // the loads always name zel_k
        {
            // Pre-filled with a value. Since every expected code is non-zero, matching the code
            // proves the load wrote its own error.
            std::optional<LoadError> error = LoadError{};
            QVERIFY(loadBrands(settings, ComponentCategory::Yp, &error).empty());
            QVERIFY(error.has_value());
            QCOMPARE(error->code, code);
        }
        CallRecorder recorder;
        QVERIFY(loadPlatforms(settings).empty());
        QVERIFY(loadBrands(settings, ComponentCategory::Yp).empty());
        QVERIFY(loadModels(settings, ComponentCategory::Yp, gbk("希捷")).empty());
        QVERIFY(loadBoards(settings, gbk("华硕"), "AM5").empty());
        bool brandsHanded = false;
        // The brands callback still runs after a failed connect, with an empty list. brandsHanded
        // checks that it was called at all.
        const auto cpus = loadPlatformParts(settings, "AM5", [&](std::vector<QByteArray> brands) {
            brandsHanded = true;
            QVERIFY(brands.empty());
        });
        QVERIFY(cpus.empty());
        QVERIFY(brandsHanded);
        // Five loads, each one failedConnect. loadPlatformParts connects once and gives up, with
        // no second attempt for its CPU statement.
        QCOMPARE(recorder.calls(), failedConnect + failedConnect + failedConnect + failedConnect + failedConnect);
    }

    // A statement the server rejects is a failure too, with the server's own words; a load that went well
    // reports nothing, whatever the caller's variable held before.
    void loadErrorsAfterConnecting() {
        const ConnectionSettings settings = serverSettings();
        {
            CatalogueSession session = CatalogueSession::open(settings);
            QVERIFY(session.isConnected());
            QVERIFY(!session.error());
            // The session stays connected; only the statement fails, and its error is kept on the
            // session.
            QVERIFY(!session.run("select * from zel_gone_b"));
            QVERIFY(!session.takeRecordSet().isValid());
            QVERIFY(session.error().has_value());
            // The message carries the table name, so the status bar can show the server's own
            // words.
            QCOMPARE(session.error()->code, 1146u); // ER_NO_SUCH_TABLE
            QVERIFY(session.error()->message.contains("zel_gone_b"));
            QCOMPARE(session.error()->port, settings.port);
        }
        std::optional<LoadError> error;
        // The platform name matches two rows, so the subquery yields two values. The server
        // refuses the statement, and no CPUs are returned.
        const auto none = loadPlatformParts(settings, gbk("双平台"), {}, &error);
        QVERIFY(none.empty());
        QVERIFY(error.has_value());
        QCOMPARE(error->code, 1242u); // ER_SUBQUERY_NO_1_ROW: the platform name is held twice

        // Reset to a value each time, so an empty optional afterwards proves that a successful
        // load clears it.
        error = LoadError{};
        QVERIFY(!loadBrands(settings, ComponentCategory::Yp, &error).empty());
        QVERIFY(!error.has_value());
        error = LoadError{};
        QVERIFY(loadModels(settings, ComponentCategory::Yp, gbk("没有这个牌子"), &error).empty());
        QVERIFY(!error.has_value()); // no parts is not a failure
    }

    // nextCalls is how many next() calls come before the read. stored is readText's result, and
    // value is the target afterwards, "kept" when nothing was written.
    void readText_data() {
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("nextCalls");
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("value");

        const QByteArray xk = "select brand, sort from zel_brand_b where sort='xk' order by paixu";
        const QByteArray kept = "kept";
        QTest::newRow("first row") << xk << true << 2 << 0 << QByteArray("brand") << true << gbk("影驰");
        QTest::newRow("second row") << xk << true << 2 << 1 << QByteArray("brand") << true << gbk("七彩虹");
        // With two rows, the first two next() calls return true and every later one false. A read
        // after that still gives the last row, as the far-past row shows after six calls.
        QTest::newRow("just past the last row") << xk << true << 2 << 2 << QByteArray("brand") << true << gbk("七彩虹");
        QTest::newRow("far past the last row")
            << xk << true << 2 << 6 << QByteArray("sort") << true << QByteArray("xk");
        // Column names match case-sensitively, so "Brand" finds nothing.
        QTest::newRow("name differing in case") << xk << true << 2 << 0 << QByteArray("Brand") << false << kept;
        QTest::newRow("column not in result") << xk << true << 2 << 0 << QByteArray("model") << false << kept;
        // When two columns share a name, the first one in the result wins.
        QTest::newRow("two columns of one name")
            << QByteArray("select brand, sort as brand from zel_brand_b where sort='xk' order by paixu") << true << 2
            << 0 << QByteArray("brand") << true << gbk("影驰");
        // A NULL reads as empty text, but the read still counts as stored.
        QTest::newRow("SQL NULL") << QByteArray("select NULL as v") << true << 1 << 0 << QByteArray("v") << true
                                  << QByteArray("");
        // The C++ escape leaves \0 in the SQL, which the server turns into a NUL byte. The value
        // read stops at that byte.
        QTest::newRow("NUL byte cuts the value")
            << QByteArray("select 'ab\\0cd' as v") << true << 1 << 0 << QByteArray("v") << true << QByteArray("ab");
        // The value is the server's text, with the column's two decimal places, not a number
        // formatted by the client.
        QTest::newRow("decimal as server text") << QByteArray("select cast(12.5 as decimal(10,2)) as v") << true << 1
                                                << 0 << QByteArray("v") << true << QByteArray("12.50");
        QTest::newRow("no rows") << QByteArray("select brand from zel_brand_b where sort='none'") << true << 0 << 0
                                 << QByteArray("brand") << false << kept;
        QTest::newRow("rejected statement") << QByteArray("select brand from zel_no_such_table") << false << 0 << 0
                                            << QByteArray("brand") << false << kept;
        // The account may only read, so the server refuses the delete and no record set exists.
        QTest::newRow("write refused to the account")
            << QByteArray("delete from zel_brand_b") << false << 0 << 0 << QByteArray("brand") << false << kept;
    }

    void readText() {
        QFETCH(QByteArray, statement);
        QFETCH(bool, accepted);
        QFETCH(int, rows);
        QFETCH(int, nextCalls);
        QFETCH(QByteArray, column);
        QFETCH(bool, stored);
        QFETCH(QByteArray, value);

        CatalogueSession session = CatalogueSession::open(serverSettings());
        QVERIFY(session.isConnected());
        QCOMPARE(session.run(statement), accepted);
        RecordSet records = session.takeRecordSet();
        QCOMPARE(records.isValid(), accepted);
        records.first();
        QCOMPARE(records.rowCount(), uint64_t(rows));
        // next() is compared each time: true for the first calls up to the row count and false for
        // every call after, as the data rows' counts show.
        for (int i = 0; i < nextCalls; ++i)
            QCOMPARE(records.next(), i < rows);

        QByteArray target("kept");
        QCOMPARE(records.readText(column, target), stored);
        QCOMPARE(target, value);
        // Reading leaves the cursor alone: the same row again, and next() still steps from it.
        QByteArray again("kept");
        QCOMPARE(records.readText(column, again), stored);
        QCOMPARE(again, value);
        // The two reads did not move the cursor, so the next step follows the same count as the
        // loop.
        QCOMPARE(records.next(), nextCalls < rows);
        records.free();
        QVERIFY(!records.isValid());
        session.close();
        QVERIFY(!session.isConnected());
        // Still equal after the result is freed and the session closed, so readText copied the
        // bytes.
        QCOMPARE(target, value); // a copy, valid after the result is gone
    }

    // The platforms come first, then the brands in startupBrandOrder(). The log must show exactly
    // these statements, in this order.
    void startupStatements() {
        m_log->mark();
        const auto platforms = loadPlatforms(serverSettings());
        QByteArrayList brandsByCategory;
        for (ComponentCategory c : startupBrandOrder())
            brandsByCategory << toList(loadBrands(serverSettings(), c)).join(',');

        const QByteArrayList expected{
            "select * from zel_Platform_b order by sort",
            "select brand from zel_brand_b where sort='xk' order by paixu",
            "select brand from zel_brand_b where sort='yp' order by paixu",
            "select brand from zel_brand_b where sort='nc' order by paixu",
            "select brand from zel_brand_b where sort='gq' order by paixu",
            "select brand from zel_brand_b where sort='jx' order by paixu",
            "select brand from zel_brand_b where sort='dy' order by paixu",
            "select brand from zel_brand_b where sort='xsq' order by paixu",
            "select brand from zel_brand_b where sort='js' order by paixu",
            "select brand from zel_brand_b where sort='yx' order by paixu",
            "select brand from zel_brand_b where sort='srq' order by paixu",
        };
        QCOMPARE(m_log->newQueries(), expected);
        QCOMPARE(platformStatement(), expected[0]);

        const std::vector<PlatformRow> expectedPlatforms{
            {"LGA1700", gbk("Intel 第 12-14 代酷睿")},
            {"AM5", gbk("AMD 锐龙 7000/9000 系列")},
            {gbk("双平台"), gbk("同名的第一行")},
            {gbk("双平台"), gbk("同名的第二行")},
        };
        // Both rows that share one platform name are listed, in the table's sort order, with
        // neither merged nor dropped.
        QCOMPARE(platforms, expectedPlatforms);
        const QByteArrayList expectedBrands =
            gbkList({"影驰,七彩虹", "希捷,西部数据,O'Neil,誠牌,空牌", "金士顿", "先锋", "航嘉,先马", "长城", "三星",
                     "罗技", "漫步者", "九州风神"});
        QCOMPARE(brandsByCategory, expectedBrands);
    }

    void modelLoads_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("brand");
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QByteArrayList>("models");
        QTest::newRow("text prices order as text")
            << QByteArray("yp") << gbk("希捷")
            << gbk("select * from zel_access_b where sort='yp' and brand='希捷' order by jg")
            << gbkList({"酷狼 8TB", "酷鱼 2TB", "酷鹰 4TB"});
        QTest::newRow("quote in brand is escaped")
            << QByteArray("yp") << QByteArray("O'Neil")
            << QByteArray("select * from zel_access_b where sort='yp' and brand='O\\'Neil' order by jg")
            << QByteArrayList{"ON-1"};
        // 誠 is 0xD5 0x5C in GBK: escaping that did not know GBK would double the trail byte.
        QTest::newRow("GBK trail byte 0x5C")
            << QByteArray("yp") << gbk("誠牌")
            << gbk("select * from zel_access_b where sort='yp' and brand='誠牌' order by jg") << gbkList({"誠 500G"});
        QTest::newRow("brand without models")
            << QByteArray("yp") << gbk("空牌")
            << gbk("select * from zel_access_b where sort='yp' and brand='空牌' order by jg") << QByteArrayList{};
        QTest::newRow("brand of another category")
            << QByteArray("nc") << gbk("希捷")
            << gbk("select * from zel_access_b where sort='nc' and brand='希捷' order by jg") << QByteArrayList{};
        QTest::newRow("graphics cards")
            << QByteArray("xk") << gbk("影驰")
            << gbk("select * from zel_access_b where sort='xk' and brand='影驰' order by jg")
            << QByteArrayList{"RTX 4060"};
        QTest::newRow("injection stays a value")
            << QByteArray("yp") << QByteArray("x' or '1'='1")
            << QByteArray("select * from zel_access_b where sort='yp' and brand='x\\' or \\'1\\'=\\'1' order by jg")
            << QByteArrayList{};
    }

    void modelLoads() {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, brand);
        QFETCH(QByteArray, statement);
        QFETCH(QByteArrayList, models);
        // Dereferenced without a check, so every data row must use a code that categoryFromCode
        // knows.
        const ComponentCategory category = *categoryFromCode(code);

        m_log->mark();
        const auto rows = loadModels(serverSettings(), category, brand);
        // Exactly one statement per load. The brand appears in it escaped, never as raw text.
        QCOMPARE(m_log->newQueries(), QByteArrayList{statement});
        QCOMPARE(modelsOf(rows, 0), models);
        // Model loads for other categories leave both marks empty.
        for (const ModelRow& row : rows)
            QVERIFY(row.mark1.isEmpty() && row.mark2.isEmpty());
    }

    void modelRowColumns() {
        // The fields in order are price, model, warranty, picture and the two marks. Price stays
        // text, as the database holds it.
        const std::vector<ModelRow> expected{
            {"1000", gbk("酷狼 8TB"), gbk("三年"), "st8t.jpg", {}, {}},
            {"459", gbk("酷鱼 2TB"), gbk("三年"), "st2t.jpg", {}, {}},
            {"999", gbk("酷鹰 4TB"), "", "st4t.jpg", {}, {}}, // warranty is NULL
        };
        QCOMPARE(loadModels(serverSettings(), ComponentCategory::Yp, gbk("希捷")), expected);
        const std::vector<ModelRow> boards{
            {"1099", "TUF B650", gbk("三年"), "b650.jpg", "a", "a"},
            {"799", "PRIME A620", gbk("三年"), "a620.jpg", "", "a"},
        };
        QCOMPARE(loadBoards(serverSettings(), gbk("华硕"), "AM5"), boards);
    }

    void platformParts_data() {
        // CPUs are chosen by a subquery on the platform name. A name held twice or by no row gives
        // no CPUs.
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("cpuStatement");
        QTest::addColumn<QByteArrayList>("cpus");
        const QByteArray head = "select * from zel_access_b where sort='cpu' and Platform_ID=(select Platform_ID "
                                "from zel_platform_b where Platform='";
        // Every CPU of the platform whatever its brand; marks read as stored.
        QTest::newRow("AM5") << QByteArray("AM5") << head + "AM5') order by jg"
                             << gbkList({"奔腾 AM5 误标|A", "锐龙 5 7600|a"});
        QTest::newRow("LGA1700") << QByteArray("LGA1700") << head + "LGA1700') order by jg"
                                 << QByteArrayList{"i5-12400F|", "i3-12100|a"};
        QTest::newRow("name held twice") << gbk("双平台") << head + gbk("双平台") + "') order by jg"
                                         << QByteArrayList{};
        QTest::newRow("name held by no row") << QByteArray("AM3") << head + "AM3') order by jg" << QByteArrayList{};
        QTest::newRow("quote in platform")
            << QByteArray("AM5' or '1'='1") << head + "AM5\\' or \\'1\\'=\\'1') order by jg" << QByteArrayList{};
    }

    // Both statements must run on one connection, with the brands handed over before the CPU
    // statement goes out.
    void platformParts() {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, cpuStatement);
        QFETCH(QByteArrayList, cpus);

        m_log->mark();
        QByteArrayList brands;
        int logLinesWhenBrandsCame = -1;
        CallRecorder recorder;
        const auto rows = loadPlatformParts(serverSettings(), platform, [&](std::vector<QByteArray> b) {
            brands = toList(b);
            // A copy of the log keeps the mark, so counting here does not disturb the newQueries()
            // check after the load. Exactly one line means only the brand statement had been sent.
            logLinesWhenBrandsCame = int(QueryLog(*this->m_log).newQueries().size());
        });
        // Both statements on one connection, closed at the end.
        QCOMPARE(recorder.calls().count("mysql_real_connect"), 1);
        QCOMPARE(recorder.calls().count("mysql_real_query"), 2);
        QCOMPARE(recorder.calls().count("mysql_close"), 1);
        QCOMPARE(recorder.calls().last(), QString("mysql_close"));
        const QByteArrayList expected{"select brand from zel_brand_b where sort='zb' order by paixu", cpuStatement};
        QCOMPARE(m_log->newQueries(), expected);
        QCOMPARE(brands, gbkList({"华硕", "微星"})); // every board brand, not narrowed to the platform
        QCOMPARE(modelsOf(rows, 1), cpus);
        QCOMPARE(logLinesWhenBrandsCame, 1); // the brands came before the CPU statement was sent
    }

    void boards_data() {
        QTest::addColumn<QByteArray>("brand");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QByteArrayList>("boards");
        // The builder uses gbk() for the brand, the platform and the statement text alike, so the
        // expected statement matches the server log's bytes.
        auto statement = [](const char* brand, const char* platform) {
            return gbk("select * from zel_access_b where sort='zb' and brand='") + gbk(brand) +
                   "' and Platform_ID=(select Platform_ID from zel_platform_b where Platform='" + gbk(platform) +
                   "') order by jg";
        };
        QTest::newRow("brand and platform") << gbk("华硕") << QByteArray("AM5") << statement("华硕", "AM5")
                                            << QByteArrayList{"TUF B650|a|a", "PRIME A620||a"};
        // The model lists print the marks exactly as stored, " a" and "A" here. Whether a mark
        // counts as set is markIsSet's job.
        QTest::newRow("marks only when exactly a")
            << gbk("微星") << QByteArray("AM5") << statement("微星", "AM5") << gbkList({"B650M 迫击炮| a|A"});
        QTest::newRow("other platform") << gbk("华硕") << QByteArray("LGA1700") << statement("华硕", "LGA1700")
                                        << QByteArrayList{"PRIME B760|a|a"};
        QTest::newRow("platform held twice")
            << gbk("华硕") << gbk("双平台") << statement("华硕", "双平台") << QByteArrayList{};
        QTest::newRow("platform held by no row")
            << gbk("华硕") << QByteArray("AM3") << statement("华硕", "AM3") << QByteArrayList{};
    }

    void boards() {
        QFETCH(QByteArray, brand);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, statement);
        QFETCH(QByteArrayList, boards);
        m_log->mark();
        const auto rows = loadBoards(serverSettings(), brand, platform);
        QCOMPARE(m_log->newQueries(), QByteArrayList{statement});
        QCOMPARE(modelsOf(rows, 2), boards);
    }

    // Only the one-byte text "a" counts as set. Case, padding, repetition and empty text all do
    // not.
    void markIsSetOnlyForA_data() {
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<bool>("set");
        QTest::newRow("a") << QByteArray("a") << true;
        QTest::newRow("A") << QByteArray("A") << false;
        QTest::newRow("spaced") << QByteArray(" a") << false;
        QTest::newRow("aa") << QByteArray("aa") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void markIsSetOnlyForA() {
        QFETCH(QByteArray, mark);
        QFETCH(bool, set);
        QCOMPARE(markIsSet(mark), set);
    }

    // The start-up loads run at the same time, each on its own thread and connection.
    void concurrentLoads() {
        // Sequential loads first give the reference results to compare the concurrent ones
        // against.
        std::vector<QByteArray> sequential;
        for (ComponentCategory c : startupBrandOrder())
            sequential.push_back(toList(loadBrands(serverSettings(), c)).join(','));
        const auto platforms = loadPlatforms(serverSettings());

        // Sized up front, and each thread writes only its own slot, so the threads share no
        // element and need no lock.
        std::vector<QByteArray> results(startupBrandOrder().size());
        std::vector<PlatformRow> concurrentPlatforms;
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            CatalogueThreadScope scope;
            concurrentPlatforms = loadPlatforms(serverSettings());
        });
        for (size_t i = 0; i < startupBrandOrder().size(); ++i) {
            // i is captured by value because the loop variable changes while the threads run. The
            // rest is captured by reference and stays alive until the join.
            threads.emplace_back([&, i] {
                CatalogueThreadScope scope;
                results[i] = toList(loadBrands(serverSettings(), startupBrandOrder()[i])).join(',');
            });
        }
        // All threads join before any comparison, so every result is complete when it is read.
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(results, sequential);
        QCOMPARE(concurrentPlatforms, platforms);
    }
};

// Runs the slots as a test binary without a GUI application.
QTEST_GUILESS_MAIN(TestCatalogueDb)
#include "tst_catalogue_db.moc"
