// The brand and part counts an installation check reads, and the check's catalogue lines, against the tests'
// own MariaDB (fixture catalogue_db).
#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/installation_check.h"

#include "fault_proxy.h"
#include "local_server.h"

#include <QMap>
#include <QTest>

#include <array>

using namespace velnor;

namespace {

ConnectionSettings serverSettings() {
    ConnectionSettings s;
    s.host = "127.0.0.1";
    s.port = qEnvironmentVariableIntValue("CATALOGUE_DB_PORT");
    s.account = qgetenv("CATALOGUE_DB_ACCOUNT");
    s.password = qgetenv("CATALOGUE_DB_PASSWORD");
    return s;
}

// One column of a whole table, read with a plain statement: the oracle the counts are held against.
QByteArrayList columnOf(const char* column, const char* table) {
    CatalogueSession session = CatalogueSession::open(serverSettings());
    session.run(QByteArray("select ") + column + " from " + table);
    RecordSet records = session.takeRecordSet();
    records.first();
    QByteArrayList values;
    for (uint64_t i = 0; i < records.rowCount(); ++i) {
        QByteArray v;
        records.readText(column, v);
        values << v;
        records.next();
    }
    records.free();
    session.close();
    return values;
}

Deployment deploymentOf(const ConnectionSettings& settings) {
    Deployment d;
    d.dbHost = settings.host;
    d.dbAccount = settings.account;
    d.dbPassword = settings.password;
    d.dbPort = QByteArray::number(settings.port);
    // No web server: the checks here are the catalogue's.
    d.pictureServer = "http://127.0.0.1:" + QByteArray::number(testing::closedPort());
    return d;
}

// The check's lines by what they check.
QMap<QString, QString> checkLines(const Deployment& deployment, const CheckLimits& limits = {}) {
    QMap<QString, QString> lines;
    checkInstallation(
        deployment, [&](const CheckOutcome& outcome) { lines.insert(outcome.what, checkLine(outcome)); }, limits);
    return lines;
}

// Sends every statement that reads zel_access_b to a table that does not exist, so the server rejects it.
namespace broken {
CatalogueClient real;
int realQuery(MYSQL* m, const char* q, unsigned long n) {
    QByteArray statement(q, qsizetype(n));
    statement.replace("from zel_access_b", "from zel_no_such_b");
    return real.realQuery(m, statement.constData(), static_cast<unsigned long>(statement.size()));
}
} // namespace broken

} // namespace

class TestCatalogueCounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCatalogueLibrary(); }

    void statementsCountEveryCategoryByItsCode() {
        // The same comparison on `sort` as the brand statement, so a count is what a brand list would show.
        const QByteArray brands = brandCountStatement();
        QVERIFY(brands.startsWith("select sum(sort='zb') as zb, sum(sort='cpu') as cpu, "));
        QVERIFY(brands.endsWith(", sum(sort='yx') as yx from zel_brand_b"));
        QCOMPARE(brands.count("sum(sort='"), kCategoryCount);
        QCOMPARE(partCountStatement(), QByteArray(brands).replace("zel_brand_b", "zel_access_b"));
    }

    void countsMatchWhatTheListsHold() {
        std::optional<LoadError> error = LoadError{"stale", 1, 1, "stale"};
        const std::optional<CatalogueCounts> counts = loadCatalogueCounts(serverSettings(), &error);
        QVERIFY(counts.has_value());
        QVERIFY(!error.has_value());
        const QByteArrayList partSorts = columnOf("sort", "zel_access_b");
        int partsWithNone = 0;
        for (ComponentCategory category : canonicalOrder()) {
            const size_t i = size_t(categoryIndex(category));
            const QByteArray code = categoryInfo(category).code;
            QCOMPARE(counts->brands[i], int(loadBrands(serverSettings(), category).size()));
            QCOMPARE(counts->parts[i], int(partSorts.count(code)));
            partsWithNone += counts->parts[i] == 0;
        }
        // The catalogue has categories with parts and categories without: both kinds are counted.
        QVERIFY(partsWithNone > 0 && partsWithNone < kCategoryCount);
        // Motherboards and CPUs whose Platform_ID no platform row holds (NULL included), and nothing else.
        const QByteArrayList platformIds = columnOf("Platform_ID", "zel_Platform_b");
        const QByteArrayList partPlatforms = columnOf("Platform_ID", "zel_access_b");
        std::array<int, kCategoryCount> offPlatform{};
        for (qsizetype i = 0; i < partSorts.size(); ++i) {
            for (ComponentCategory category : {ComponentCategory::Zb, ComponentCategory::Cpu}) {
                if (partSorts[i] == categoryInfo(category).code && !platformIds.contains(partPlatforms[i]))
                    ++offPlatform[size_t(categoryIndex(category))];
            }
        }
        QCOMPARE(counts->offPlatform, offPlatform);
        QVERIFY(offPlatform[size_t(categoryIndex(ComponentCategory::Zb))] > 0);
        QVERIFY(offPlatform[size_t(categoryIndex(ComponentCategory::Cpu))] > 0);
        QVERIFY(!counts->samplePicture.isEmpty());
        QVERIFY(columnOf("tp", "zel_access_b").contains(counts->samplePicture));
    }

    // The check's lines for the categories: motherboards and CPUs that no platform choice can list fail it,
    // and say why.
    void checkNamesPartsOnNoPlatform() {
        const QMap<QString, QString> lines = checkLines(deploymentOf(serverSettings()));
        const QString zb = lines.value(QStringLiteral("主板 (zb)"));
        const QString cpu = lines.value(QStringLiteral("CPU (cpu)"));
        QVERIFY2(zb.startsWith(QStringLiteral("FAILED: ")) && zb.contains(QStringLiteral(": 1 of them on no platform")),
                 qPrintable(zb));
        QVERIFY2(cpu.startsWith(QStringLiteral("FAILED: ")) &&
                     cpu.contains(QStringLiteral(": 1 of them on no platform")),
                 qPrintable(cpu));
        const QString disks = lines.value(QStringLiteral("硬盘 (yp)"));
        QVERIFY2(disks.startsWith(QStringLiteral("passed: ")), qPrintable(disks));
    }

    void noAnswerNamesEachServer_data() {
        QTest::addColumn<QByteArray>("hosts"); // MUTE: a server that accepts and never answers
        QTest::addColumn<QString>("named");    // MUTE and BOX: its port and the port box's
        QTest::newRow("one server") << QByteArray("127.0.0.1") << QStringLiteral("127.0.0.1:BOX");
        QTest::newRow("several, own ports and the box's")
            << QByteArray("127.0.0.1:MUTE, 127.0.0.2,[::1]:3307")
            << QStringLiteral("127.0.0.1:MUTE, 127.0.0.2:BOX, [::1]:3307");
    }

    // A catalogue step given up names each server the host setting lists, each with the port it is tried at,
    // not the setting's text followed by the port box.
    void noAnswerNamesEachServer() {
        QFETCH(QByteArray, hosts);
        QFETCH(QString, named);
        QMap<QString, QString> lines;
        QByteArray port;
        {
            testing::FaultProxy mute(serverSettings().port, testing::FaultProxy::Mode::NeverAnswer);
            port = QByteArray::number(mute.port());
            ConnectionSettings settings = serverSettings();
            settings.host = QByteArray(hosts).replace("MUTE", port);
            settings.port = mute.port();
            CheckLimits limits;
            limits.catalogueStepMs = 1000;
            limits.webRequestMs = 1000;
            lines = checkLines(deploymentOf(settings), limits);
        }
        // The step given up ends once the mute server is gone (the others refuse at once); let it, before a
        // later test changes the client-call table it reads.
        QTest::qWait(1000);
        named.replace(QStringLiteral("MUTE"), QString::fromLatin1(port));
        named.replace(QStringLiteral("BOX"), QString::fromLatin1(port));
        QCOMPARE(lines.value(QStringLiteral("catalogue connection")),
                 QStringLiteral("FAILED: catalogue connection: no answer from ") + named +
                     QStringLiteral(" within 1 s"));
    }

    void nothingWhenTheServerIsUnreachable() {
        ConnectionSettings settings = serverSettings();
        settings.port = testing::closedPort();
        std::optional<LoadError> error;
        QVERIFY(!loadCatalogueCounts(settings, &error).has_value());
        QVERIFY(error.has_value());
        QCOMPARE(error->port, settings.port);
        QVERIFY(error->code != 0);
    }

    void nothingWhenAStatementFails() {
        broken::real = catalogueClient();
        catalogueClient().realQuery = broken::realQuery;
        std::optional<LoadError> error;
        const std::optional<CatalogueCounts> counts = loadCatalogueCounts(serverSettings(), &error);
        catalogueClient() = broken::real;
        QVERIFY(!counts.has_value());
        QVERIFY(error.has_value());
        QCOMPARE(error->code, 1146u); // no such table
        QVERIFY2(error->message.contains("zel_no_such_b"), error->message.constData());
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCounts)
#include "tst_catalogue_counts.moc"
