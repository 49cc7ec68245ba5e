// The brand and part counts an installation check reads, against the tests' own MariaDB (fixture catalogue_db).
#include "catalogue/catalogue_client.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"

#include "local_server.h"

#include <QTest>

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
        QVERIFY(!counts->samplePicture.isEmpty());
        QVERIFY(columnOf("tp", "zel_access_b").contains(counts->samplePicture));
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
