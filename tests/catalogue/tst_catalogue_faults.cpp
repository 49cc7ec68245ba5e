// Catalogue loads under faults, against real servers (fixtures catalogue_faults_db and catalogue_busy_db):
// servers that are busy, wedged, killed in the middle of a result or missing a table, several servers in a
// host list, and catalogue contents a legacy catalogue may hold. What must hold: no crash, no wait past the
// limits, rows exactly as the server returned them, and a LoadError that says why when there are none.
#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_hosts.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "model/gbk.h"

#include "fault_proxy.h"
#include "fault_servers.h"
#include "local_server.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <iterator>
#include <latch>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

using namespace velnor;
using testing::FaultProxy;
using testing::faultsServer;
using testing::RenamedTable;

namespace {

// Generous room on a loaded two-core machine: a limit is kept if the wait ends within it plus this.
constexpr qint64 kSlackMs = 4000;

QByteArray env(const char* name) {
    return qgetenv(name);
}

ConnectionSettings settingsFor(int port) {
    return {"127.0.0.1", env("CATALOGUE_DB_ACCOUNT"), env("CATALOGUE_DB_PASSWORD"), port};
}
ConnectionSettings faultsDb() {
    return settingsFor(env("FAULTS_DB_PORT").toInt());
}
ConnectionSettings busyDb() {
    return settingsFor(env("BUSY_DB_PORT").toInt());
}
ConnectionSettings viaHosts(const QByteArray& hosts) {
    ConnectionSettings s = faultsDb();
    s.host = hosts;
    return s;
}
QByteArray faultsHost() {
    return "127.0.0.1:" + env("FAULTS_DB_PORT");
}
QByteArray closedHost() {
    return "127.0.0.1:" + QByteArray::number(testing::closedPort());
}

// ---- An injector in the client-call table: it records each connect attempt and can make the first ones
// fail with a chosen error, as a busy server would. Single-threaded use.
namespace inject {
CatalogueClient real;
int failuresLeft = 0;
unsigned int code = 0;
int delayMs = 0;
std::set<MYSQL*> failed;
QList<int> ports;
QList<unsigned int> connectLimits;
QList<qint64> startedMs;
QElapsedTimer clock;

int options(MYSQL* m, enum mysql_option o, const void* a) {
    if (o == MYSQL_OPT_CONNECT_TIMEOUT)
        connectLimits << *static_cast<const unsigned int*>(a);
    return real.options(m, o, a);
}
MYSQL* realConnect(MYSQL* m, const char* host, const char* user, const char* pw, const char* db, unsigned int port,
                   const char* socket, unsigned long flags) {
    ports << int(port);
    startedMs << clock.elapsed();
    if (failuresLeft > 0) {
        --failuresLeft;
        QThread::msleep(delayMs);
        failed.insert(m);
        return nullptr;
    }
    return real.realConnect(m, host, user, pw, db, port, socket, flags);
}
unsigned int errorNumber(MYSQL* m) {
    return failed.count(m) ? code : real.errorNumber(m);
}
const char* errorText(MYSQL* m) {
    return failed.count(m) ? "refused by the test" : real.errorText(m);
}
void close(MYSQL* m) {
    failed.erase(m);
    real.close(m);
}
} // namespace inject

class Injector {
public:
    Injector(int failures = 0, unsigned int code = 0, int delayMs = 0) {
        inject::real = catalogueClient();
        inject::failuresLeft = failures;
        inject::code = code;
        inject::delayMs = delayMs;
        inject::failed.clear();
        inject::ports.clear();
        inject::connectLimits.clear();
        inject::startedMs.clear();
        inject::clock.start();
        CatalogueClient& c = catalogueClient();
        c.options = inject::options;
        c.realConnect = inject::realConnect;
        c.errorNumber = inject::errorNumber;
        c.errorText = inject::errorText;
        c.close = inject::close;
    }
    ~Injector() { catalogueClient() = inject::real; }
    int attempts() const { return int(inject::ports.size()); }
};

// What a load gave, and how long it took.
struct Outcome {
    size_t rows = 0;
    std::optional<LoadError> error;
    qint64 ms = 0;
};

template <typename Load> Outcome timed(Load load) {
    CatalogueThreadScope scope;
    QElapsedTimer clock;
    clock.start();
    Outcome out;
    out.rows = load(&out.error);
    out.ms = clock.elapsed();
    return out;
}

QByteArrayList toList(const std::vector<QByteArray>& v) {
    return QByteArrayList(v.begin(), v.end());
}

} // namespace

class TestCatalogueFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("FAULTS_DB_PORT").isEmpty())
            QSKIP("needs the catalogue_faults_db and catalogue_busy_db fixtures (run through ctest)");
        initCatalogueLibrary();
        QVERIFY(CatalogueSession::open(faultsDb()).isConnected());
        QVERIFY(CatalogueSession::open(busyDb()).isConnected());
    }

    void hostList_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("hosts"); // "host|port"
        const auto row = [](const char* name, const char* text, QByteArrayList hosts) {
            QTest::newRow(name) << QByteArray(text) << hosts;
        };
        row("one host", "db.shop", {"db.shop|3306"});
        row("empty: the local server", "", {"|3306"});
        row("only spaces and commas", " , ,", {"|3306"});
        row("several, in order, spaces around", " a.shop , b.shop,c.shop ",
            {"a.shop|3306", "b.shop|3306", "c.shop|3306"});
        row("empty entries skipped", "a,,b,", {"a|3306", "b|3306"});
        row("own ports beside the box's", "a:3307,b,10.0.0.9:1433", {"a|3307", "b|3306", "10.0.0.9|1433"});
        row("IPv6 without a port", "::1,fe80::2", {"::1|3306", "fe80::2|3306"});
        row("IPv6 in brackets", "[::1]:3310,[fe80::2]", {"::1|3310", "fe80::2|3306"});
        row("port that is no number stays in the name", "db:abc", {"db:abc|3306"});
        row("colon without a host", ":3307", {":3307|3306"});
        // Empty brackets name no address: kept whole, to fail on that text, not to reach the local server.
        row("empty brackets", "[],[]:3307", {"[]|3306", "[]:3307|3306"});
        row("spaces around the colon", "db1 :3307, db2: 3308 ,db3 : 3309,[::1] :3310",
            {"db1|3307", "db2|3308", "db3|3309", "::1|3310"});
        // A port the network can't carry stays in the name, which then fails to resolve with the text shown,
        // rather than being cut to 16 bits (65537 would reach port 1) or read as the client's default (0).
        row("port past 65535 stays in the name", "db:65537", {"db:65537|3306"});
        row("port one past the highest stays in the name", "db:65536,[::1]:65536",
            {"db:65536|3306", "[::1]:65536|3306"});
        row("port that wraps 32 bits stays in the name", "db:4294970602", {"db:4294970602|3306"});
        row("port 0 stays in the name", "db:0,[::1]:0", {"db:0|3306", "[::1]:0|3306"});
        row("highest port, leading zeros", "db:65535,[::1]:003307", {"db|65535", "::1|3307"});
    }

    void hostList() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, hosts);
        QByteArrayList got;
        for (const CatalogueHost& h : catalogueHosts(text, 3306))
            got << h.host + '|' + QByteArray::number(h.port);
        QCOMPARE(got, hosts);
    }

    // A busy server refuses for a moment: the connect tries again, a few times, after a short random pause,
    // and only within the connect limit. A permanent refusal is never tried again.
    void connectRetries_data() {
        QTest::addColumn<unsigned int>("code");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        QTest::addColumn<bool>("connected");
        QTest::newRow("too many connections") << 1040u << 2 << 3 << 3 << true;
        QTest::newRow("too many connections of the user") << 1203u << 2 << 3 << 3 << true;
        QTest::newRow("lost during the handshake") << 2013u << 1 << 2 << 2 << true;
        // The pauses are random: when all five come out long, too little of the limit is left for the sixth
        // attempt, so a server that stays full gets five or six.
        QTest::newRow("busy for good") << 1040u << 1000 << kConnectAttempts - 1 << kConnectAttempts << false;
        QTest::newRow("wrong password") << 1045u << 1000 << 1 << 1 << false;
        QTest::newRow("database not allowed") << 1044u << 1000 << 1 << 1 << false;
        QTest::newRow("unknown database") << 1049u << 1000 << 1 << 1 << false;
        QTest::newRow("refused") << 2002u << 1000 << 1 << 1 << false;
        QTest::newRow("unknown host") << 2005u << 1000 << 1 << 1 << false;
    }

    void connectRetries() {
        QFETCH(unsigned int, code);
        QFETCH(int, failures);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QFETCH(bool, connected);
        Injector injector(failures, code);
        QElapsedTimer clock;
        clock.start();
        CatalogueSession session = CatalogueSession::open(faultsDb());
        const qint64 ms = clock.elapsed();
        QCOMPARE(session.isConnected(), connected);
        QVERIFY2(injector.attempts() >= fewest && injector.attempts() <= most, QByteArray::number(injector.attempts()));
        QCOMPARE(session.error().has_value(), !connected);
        if (!connected) {
            QCOMPARE(session.error()->code, code);
            QCOMPARE(session.error()->port, faultsDb().port);
        }
        QVERIFY2(ms < kConnectLimitSeconds * 1000 + kSlackMs, QByteArray::number(ms));
        // Before each new attempt a pause at least as long as the floor of the attempt that failed, which
        // doubles from 50 ms: six attempts of a server that stays full take seconds, not a moment.
        for (int i = 1; i < inject::startedMs.size(); ++i) {
            const qint64 floor = 50 << (i - 1);
            QVERIFY2(inject::startedMs[i] - inject::startedMs[i - 1] >= floor,
                     qPrintable(QStringLiteral("attempt %1 after %2 ms")
                                    .arg(i + 1)
                                    .arg(inject::startedMs[i] - inject::startedMs[i - 1])));
        }
    }

    // The pause schedule without a clock: for each attempt, pauses from many random sources stay within
    // [floor, 3 x floor) and spread over that range, so that counters refused together part ways.
    void retryPause_data() {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("floorMs");
        const int floors[] = {50, 100, 200, 400, 800, 1600, 1600, 1600};
        for (int attempt = 0; attempt < int(std::size(floors)); ++attempt)
            QTest::addRow("after attempt %d", attempt + 1) << attempt << floors[attempt];
    }

    void retryPause() {
        QFETCH(int, attempt);
        QFETCH(int, floorMs);
        qint64 lowest = std::numeric_limits<qint64>::max();
        qint64 highest = 0;
        std::set<qint64> seen;
        for (quint32 start = 1; start <= 400; ++start) {
            QRandomGenerator random(start);
            const qint64 ms = connectRetryPause(attempt, random).count();
            QVERIFY2(ms >= floorMs && ms < 3 * floorMs, qPrintable(QString::number(ms)));
            lowest = std::min(lowest, ms);
            highest = std::max(highest, ms);
            seen.insert(ms);
        }
        // Spread over the whole range: its bottom and top tenths are both reached, and few draws repeat.
        QVERIFY2(lowest < floorMs + floorMs / 5, qPrintable(QString::number(lowest)));
        QVERIFY2(highest >= 3 * floorMs - floorMs / 5, qPrintable(QString::number(highest)));
        QVERIFY2(int(seen.size()) >= std::min(100, floorMs), qPrintable(QString::number(seen.size())));
    }

    void slowRefusalsStopAtTheConnectLimit_data() {
        QTest::addColumn<int>("attemptMs");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // Two attempts and a pause leave about a second: a third may start, given that second.
        QTest::newRow("attempts of 1.8 s") << 1800 << 2 << 3;
        // Two attempts and a pause leave less than a second: a third would run past the limit.
        QTest::newRow("attempts of 2 s") << 2000 << 2 << 2;
    }

    // Attempts that each take long stop once the limit would be passed: no attempt starts without a whole
    // second left, and none is given more time than is left.
    void slowRefusalsStopAtTheConnectLimit() {
        QFETCH(int, attemptMs);
        QFETCH(int, fewest);
        QFETCH(int, most);
        Injector injector(1000, 1040, attemptMs);
        QElapsedTimer clock;
        clock.start();
        CatalogueSession session = CatalogueSession::open(faultsDb());
        const qint64 ms = clock.elapsed();
        QVERIFY(!session.isConnected());
        QVERIFY2(ms < kConnectLimitSeconds * 1000 + kSlackMs, QByteArray::number(ms));
        QVERIFY2(injector.attempts() >= fewest && injector.attempts() <= most, QByteArray::number(injector.attempts()));
        // The first attempt may spend the whole limit on its handshake.
        QCOMPARE(inject::connectLimits.first(), unsigned(kConnectLimitSeconds));
        for (int i = 0; i < inject::connectLimits.size(); ++i) {
            const qint64 left = kConnectLimitSeconds * 1000 - inject::startedMs[i];
            QVERIFY2(left >= 1000 - 50, qPrintable(QString::number(left)));
            QVERIFY(inject::connectLimits[i] >= 1);
            QVERIFY2(qint64(inject::connectLimits[i]) * 1000 <= left + 50, qPrintable(QString::number(left)));
        }
    }

    // Several servers: tried in order on every connect; the next only when a connect fails; the error names
    // the last one tried.
    void severalHosts() {
        const QByteArray good = faultsHost();
        const QByteArray down1 = closedHost(), down2 = closedHost();
        const QByteArray goodPort = env("FAULTS_DB_PORT");
        {
            Injector injector;
            std::optional<LoadError> error = LoadError{};
            QCOMPARE(toList(loadBrands(viaHosts(down1 + "," + good), ComponentCategory::Nc, &error)),
                     QByteArrayList{gbk("金士顿")});
            QVERIFY(!error);
            QCOMPARE(inject::ports, (QList<int>{down1.split(':')[1].toInt(), goodPort.toInt()}));
        }
        {
            Injector injector;
            QCOMPARE(loadBrands(viaHosts(good + "," + down1), ComponentCategory::Nc).size(), size_t(1));
            QCOMPARE(inject::ports, QList<int>{goodPort.toInt()});
        }
        {
            std::optional<LoadError> error;
            QVERIFY(loadBrands(viaHosts(down1 + ", " + down2), ComponentCategory::Nc, &error).empty());
            QVERIFY(error.has_value());
            QCOMPARE(error->host, QByteArray("127.0.0.1"));
            QCOMPARE(error->port, down2.split(':')[1].toInt());
            QCOMPARE(error->code, 2002u);
        }
        {
            // A rejected statement is the server's answer: the session stays with it.
            Injector injector;
            CatalogueSession session = CatalogueSession::open(viaHosts(good + "," + down1));
            QVERIFY(!session.run("select * from zel_gone_b"));
            QVERIFY(!session.takeRecordSet().isValid());
            QCOMPARE(session.error()->code, 1146u);
            QCOMPARE(session.error()->port, goodPort.toInt());
            QCOMPARE(injector.attempts(), 1);
        }
    }

    // Servers that accept and never answer, fall silent once the statement is sent, or trickle the answer a
    // byte at a time: every load ends, failed, within the limits. They wait side by side, so the whole test
    // takes the longest of the waits.
    void wedgedServers() {
        const int port = faultsDb().port;
        FaultProxy mute(port, FaultProxy::Mode::NeverAnswer);
        FaultProxy silent(port, FaultProxy::Mode::SilentAfterStatement);
        // A byte every 10 s: no read waits as long as the read limit, and the answer would take hours. After
        // half a minute past the load's limit the proxy lets the rest go, so that a load with no limit of
        // its own ends too, with its rows.
        FaultProxy trickling(port, FaultProxy::Mode::Trickle);
        trickling.setTrickle(10000, (kLoadLimitSeconds + 30) * 1000);
        Outcome connecting, statement, platformParts, mutedFirst, trickled;
        bool brandsHanded = false;
        QByteArrayList brandsAfterMute;
        std::vector<std::thread> loads;
        loads.emplace_back([&] {
            connecting =
                timed([&](auto e) { return loadBrands(viaHosts(mute.hostPort()), ComponentCategory::Nc, e).size(); });
        });
        loads.emplace_back([&] {
            statement = timed([&](auto e) {
                return loadModels(viaHosts(silent.hostPort()), ComponentCategory::Yp, gbk("希捷"), e).size();
            });
        });
        loads.emplace_back([&] {
            platformParts = timed([&](auto e) {
                return loadPlatformParts(
                           viaHosts(silent.hostPort()), "AM5",
                           [&](std::vector<QByteArray> b) { brandsHanded = b.empty(); }, e)
                    .size();
            });
        });
        loads.emplace_back([&] {
            mutedFirst = timed([&](auto e) {
                auto brands = loadBrands(viaHosts(mute.hostPort() + "," + faultsHost()), ComponentCategory::Nc, e);
                brandsAfterMute = toList(brands);
                return brands.size();
            });
        });
        loads.emplace_back([&] {
            trickled = timed(
                [&](auto e) { return loadBrands(viaHosts(trickling.hostPort()), ComponentCategory::Nc, e).size(); });
        });
        for (std::thread& t : loads)
            t.join();

        const qint64 connectLimit = kConnectLimitSeconds * 1000 + kSlackMs;
        const qint64 statementLimit = (kConnectLimitSeconds + kReadLimitSeconds + kWriteLimitSeconds) * 1000 + kSlackMs;
        QCOMPARE(connecting.rows, size_t(0));
        QVERIFY(connecting.error.has_value());
        QCOMPARE(connecting.error->code, 2013u); // the handshake never came
        QCOMPARE(connecting.error->port, mute.port());
        QVERIFY2(connecting.ms < connectLimit, QByteArray::number(connecting.ms));

        for (const Outcome* o : {&statement, &platformParts}) {
            QCOMPARE(o->rows, size_t(0));
            QVERIFY(o->error.has_value());
            QCOMPARE(o->error->code, 2013u); // lost during the query
            QCOMPARE(o->error->port, silent.port());
            QVERIFY2(o->ms < statementLimit, QByteArray::number(o->ms));
        }
        QVERIFY(brandsHanded); // the first statement already went unanswered: no brands, and no second wait
        QVERIFY(silent.statements() >= 2);

        // The wedged server had the whole connect limit for its greeting, then the next server answered.
        QCOMPARE(brandsAfterMute, QByteArrayList{gbk("金士顿")});
        QVERIFY(!mutedFirst.error);
        QVERIFY2(mutedFirst.ms >= kConnectLimitSeconds * 1000 - 100, QByteArray::number(mutedFirst.ms));
        QVERIFY2(mutedFirst.ms < connectLimit, QByteArray::number(mutedFirst.ms));

        // The trickle is cut off at the load's own limit, and the error says so.
        QCOMPARE(trickled.rows, size_t(0));
        QVERIFY(trickled.error.has_value());
        QCOMPARE(trickled.error->code, kLoadTimeLimitCode);
        QCOMPARE(trickled.error->port, trickling.port());
        QVERIFY2(trickled.error->message.contains("longer than 60 s"), trickled.error->message.constData());
        QVERIFY2(trickled.ms >= kLoadLimitSeconds * 1000 - 100, QByteArray::number(trickled.ms));
        QVERIFY2(trickled.ms < kLoadLimitSeconds * 1000 + kSlackMs, QByteArray::number(trickled.ms));
    }

    void slowGreeting_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("served");
        QTest::addColumn<int>("givenUp"); // connections the client gave up before the greeting
        // A server resolving the client's name where no DNS answers: waited for, on the one connection.
        QTest::newRow("greeting 3 s late") << 3000 << true << 0;
        QTest::newRow("greeting within the last second") << (kConnectLimitSeconds * 1000 - 700) << true << 0;
        // Later than the connect limit: one handshake given up, not one an attempt.
        QTest::newRow("greeting later than the connect limit") << (kConnectLimitSeconds + 2) * 1000 << false << 1;
    }

    // A server that greets late is waited for within the connect limit rather than dropped and tried again:
    // each handshake given up counts against the counter's machine (max_connect_errors, then error 1129).
    void slowGreeting() {
        QFETCH(int, delayMs);
        QFETCH(bool, served);
        QFETCH(int, givenUp);
        FaultProxy proxy(faultsDb().port, FaultProxy::Mode::SlowGreeting);
        proxy.setGreetingDelay(delayMs);
        std::optional<LoadError> error;
        QElapsedTimer clock;
        clock.start();
        const QByteArrayList brands = toList(loadBrands(viaHosts(proxy.hostPort()), ComponentCategory::Nc, &error));
        const qint64 ms = clock.elapsed();
        QCOMPARE(brands, served ? QByteArrayList{gbk("金士顿")} : QByteArrayList{});
        QCOMPARE(error.has_value(), !served);
        if (!served)
            QCOMPARE(error->code, 2013u); // no greeting within the limit
        QCOMPARE(proxy.accepted(), 1);
        // The proxy sees the client's close on its next round.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.givenUpBeforeGreeting(), givenUp, 2000);
        QVERIFY2(ms >= std::min(delayMs, kConnectLimitSeconds * 1000) - 100, QByteArray::number(ms));
        QVERIFY2(ms < kConnectLimitSeconds * 1000 + kSlackMs, QByteArray::number(ms));
    }

    // The server is killed while 10,000 rows of some 10 MB are on their way: the load ends at once with no
    // rows and says so; once the server is back, the same load gives every row.
    void killedDuringLargeLoad() {
        FaultProxy proxy(faultsDb().port, FaultProxy::Mode::PauseInResult, 256 * 1024);
        Outcome cut;
        QElapsedTimer sinceKill;
        std::thread load([&] {
            cut = timed([&](auto e) {
                return loadModels(viaHosts(proxy.hostPort()), ComponentCategory::Yp, "Big10k", e).size();
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(proxy.paused() == 1, 30000);
        const bool killed = faultsServer("kill");
        sinceKill.start();
        proxy.resume();
        load.join();
        const qint64 afterKill = sinceKill.elapsed();
        const bool back = faultsServer("up");
        QVERIFY(killed);
        QVERIFY(back);

        QCOMPARE(cut.rows, size_t(0));
        QVERIFY(cut.error.has_value());
        QCOMPARE(cut.error->code, 2013u);
        QVERIFY2(afterKill < kSlackMs, QByteArray::number(afterKill));

        const auto rows = loadModels(faultsDb(), ComponentCategory::Yp, "Big10k");
        QCOMPARE(rows.size(), size_t(10000));
        QCOMPARE(rows.front().price, QByteArray("00001"));
        QCOMPARE(rows.back().model.left(7), QByteArray("M10000 "));
        QCOMPARE(rows.back().model.size(), qsizetype(7 + 1000));
    }

    // A server stopped before the load, then started again: the next load works in the same process.
    void stoppedThenStartedAgain() {
        QVERIFY(faultsServer("stop"));
        std::optional<LoadError> error;
        QElapsedTimer clock;
        clock.start();
        const bool empty = loadBrands(faultsDb(), ComponentCategory::Nc, &error).empty();
        const qint64 ms = clock.elapsed();
        const bool back = faultsServer("up");
        QVERIFY(back);
        QVERIFY(empty);
        QVERIFY(error.has_value());
        QCOMPARE(error->code, 2002u); // refused: not a transient error, no retries
        QVERIFY2(ms < 1000, QByteArray::number(ms));

        error = LoadError{};
        QCOMPARE(toList(loadBrands(faultsDb(), ComponentCategory::Nc, &error)), QByteArrayList{gbk("金士顿")});
        QVERIFY(!error);
    }

    // A statement naming a table that is not there: no rows and the server's words; other loads carry on.
    void missingTable() {
        RenamedTable gone("zel_access_b", "zel_access_b_away");
        QVERIFY(gone.done);
        std::optional<LoadError> error;
        QVERIFY(loadModels(faultsDb(), ComponentCategory::Yp, gbk("希捷"), &error).empty());
        QVERIFY(error.has_value());
        QCOMPARE(error->code, 1146u); // ER_NO_SUCH_TABLE
        QVERIFY(error->message.contains("zel_access_b"));
        error.reset();
        bool brandsHanded = false;
        QVERIFY(loadPlatformParts(
                    faultsDb(), "AM5", [&](std::vector<QByteArray> b) { brandsHanded = b.size() == 2; }, &error)
                    .empty());
        QVERIFY(brandsHanded); // the brand table is still there
        QCOMPARE(error->code, 1146u);
        QCOMPARE(loadBrands(faultsDb(), ComponentCategory::Nc).size(), size_t(1));
    }

    // Four counters start at once against a server that allows ten connections: 44 loads together. Every
    // one gets its rows.
    void busyServerServesEveryLoad() {
        const auto& categories = startupBrandOrder();
        QByteArrayList expected;
        for (ComponentCategory c : categories)
            expected << toList(loadBrands(busyDb(), c)).join(',');
        const auto platforms = loadPlatforms(busyDb());
        QVERIFY(!platforms.empty());

        constexpr int kCounters = 4;
        const int perCounter = int(categories.size()) + 1;
        std::vector<QByteArray> got(size_t(kCounters * perCounter));
        std::vector<std::optional<LoadError>> errors(got.size());
        std::latch ready(std::ptrdiff_t(got.size()));
        std::vector<std::thread> loads;
        for (int i = 0; i < int(got.size()); ++i) {
            loads.emplace_back([&, i] {
                CatalogueThreadScope scope;
                const int kind = i % perCounter;
                ready.arrive_and_wait();
                if (kind == 0)
                    got[size_t(i)] = QByteArray::number(loadPlatforms(busyDb(), &errors[size_t(i)]).size());
                else
                    got[size_t(i)] =
                        toList(loadBrands(busyDb(), categories[size_t(kind - 1)], &errors[size_t(i)])).join(',');
            });
        }
        for (std::thread& t : loads)
            t.join();
        int failed = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const int kind = int(i) % perCounter;
            const QByteArray want = kind == 0 ? QByteArray::number(platforms.size()) : expected[kind - 1];
            if (got[i] != want || errors[i]) {
                ++failed;
                qWarning("load %d failed: %s", int(i), errors[i] ? errors[i]->message.constData() : "wrong rows");
            }
        }
        QCOMPARE(failed, 0);
    }

    // Contents a legacy catalogue may hold reach the lists byte for byte.
    void awkwardContents() {
        // Brands: bytes that are not GBK and a NULL brand, in the catalogue's order.
        QCOMPARE(toList(loadBrands(faultsDb(), ComponentCategory::Yp)),
                 (QByteArrayList{gbk("希捷"), "Big10k", "Big100k", QByteArray("\x81 AB\xff"), QByteArray()}));
        // A brand that is not GBK goes back to the server unchanged and finds its part.
        const auto odd = loadModels(faultsDb(), ComponentCategory::Yp, QByteArray("\x81 AB\xff"));
        QCOMPARE(odd.size(), size_t(1));
        QCOMPARE(odd[0].model, QByteArray("M\x81\xff \xc4\x41"));
        QCOMPARE(odd[0].price, QByteArray("10"));
        QVERIFY(odd[0].warranty.isEmpty() && odd[0].picture.isEmpty());

        // NULL in every column a model load reads.
        const auto nulls = loadModels(faultsDb(), ComponentCategory::Xk, "Nulls");
        QCOMPARE(nulls, std::vector<ModelRow>{ModelRow{}});

        // A model text of a megabyte, and one ending in half a character.
        const auto huge = loadModels(faultsDb(), ComponentCategory::Xk, "Huge");
        QCOMPARE(huge.size(), size_t(2));
        QCOMPARE(huge[0].model.size(), qsizetype(104857 * 10 + 3));
        QVERIFY(huge[0].model.startsWith(gbk("很长的型号很长的型号")));
        QVERIFY(huge[0].model.endsWith(gbk("很长的型号") + "end"));
        QCOMPARE(huge[1].model, gbk("半个字") + QByteArray("\xb0"));

        // 100,000 parts of one brand, in the server's order.
        const auto many = loadModels(faultsDb(), ComponentCategory::Yp, "Big100k");
        QCOMPARE(many.size(), size_t(100000));
        for (size_t i = 0; i < many.size(); i += 9973) {
            QCOMPARE(many[i].price, QByteArray::number(qulonglong(i + 1)).rightJustified(6, '0'));
            QCOMPARE(many[i].model, "M" + QByteArray::number(qulonglong(i + 1)));
        }
        QCOMPARE(many.back().model, QByteArray("M100000"));

        // A platform name of 1,000 characters, and a platform row of NULLs.
        const QByteArray longName = gbk("超长平台") + QByteArray(gbk("名")).repeated(992) + gbk("结尾四字");
        const auto platforms = loadPlatforms(faultsDb());
        QCOMPARE(platforms.size(), size_t(3));
        QCOMPARE(platforms[1].platform, longName);
        QCOMPARE(fromGbk(platforms[1].platform).size(), 1000);
        QCOMPARE(platforms[2], PlatformRow{});
        // The long name goes whole into the CPU and motherboard statements.
        QByteArrayList cpus;
        for (const ModelRow& r : loadPlatformParts(faultsDb(), longName, {}))
            cpus << r.model + '|' + r.mark1;
        QCOMPARE(cpus, (QByteArrayList{"LONG CPU 1|a", "LONG CPU 2|"}));
        const auto boards = loadBoards(faultsDb(), gbk("华硕"), longName);
        QCOMPARE(boards.size(), size_t(1));
        QCOMPARE(boards[0].model, QByteArray("LONG X1"));
        // The NULL platform's empty name matches nothing.
        std::optional<LoadError> error;
        QVERIFY(loadPlatformParts(faultsDb(), QByteArray(), {}, &error).empty());
        QVERIFY(!error);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueFaults)
#include "tst_catalogue_faults.moc"
