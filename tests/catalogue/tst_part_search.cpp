// The quick find's statement and load against the tests' own MariaDB (fixture catalogue_db).
#include "catalogue/catalogue_client.h"
#include "catalogue/part_search.h"
#include "model/gbk.h"

#include "catalogue_db.h"
#include "local_server.h"

#include <QTest>

using namespace velnor;

namespace {

// Flattens found parts into "brand|model" strings in result order, so a whole search compares
// against one expected list; the brand comes from the part itself, not from its row.
QByteArrayList modelsOf(const std::vector<FoundPart>& parts) {
    QByteArrayList list;
    for (const FoundPart& part : parts)
        list << part.brand + '|' + part.row.model;
    return list;
}

// Every session opened meanwhile runs under sql_mode NO_BACKSLASH_ESCAPES, as a server configured so would
// have it; the client library then quotes without backslashes.
namespace strict {
// Copy of the client function table taken before realConnect is swapped; the wrapper connects
// through it so it never calls itself, and the guard's destructor restores the whole table from
// it.
CatalogueClient real;
// True only when the latest connection made through the wrapper ran the mode statement and the
// server's status flags then report NO_BACKSLASH_ESCAPES, so a test can tell the mode really took
// hold.
bool inForce = false;
// Same signature as mysql_real_connect. It appends the flag to the session's own sql_mode, keeping
// the modes already set; a failed connect returns null and leaves inForce as it was.
MYSQL* realConnect(MYSQL* m, const char* host, const char* user, const char* pw, const char* db, unsigned int port,
                   const char* socket, unsigned long flags) {
    MYSQL* connected = real.realConnect(m, host, user, pw, db, port, socket, flags);
    if (connected) {
        const QByteArray set = "set session sql_mode=concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')";
        inForce = real.realQuery(m, set.constData(), static_cast<unsigned long>(set.size())) == 0 &&
                  (m->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
    }
    return connected;
}
} // namespace strict

// Scope guard for the strict mode. It keeps its state in the namespace globals above, so two
// guards must not be alive at once: a second would save the already wrapped table as the real one.
class NoBackslashEscapes {
public:
    NoBackslashEscapes() {
        // Save first, then swap; inForce is reset so a value left by an earlier test cannot pass
        // the check.
        strict::real = catalogueClient();
        strict::inForce = false;
        catalogueClient().realConnect = strict::realConnect;
    }
    ~NoBackslashEscapes() { catalogueClient() = strict::real; }
    bool inForce() const { return strict::inForce; }
};

// Turns UTF-8 literals into GBK bytes so expected rows compare byte for byte with what the
// catalogue returns.
QByteArrayList gbkList(std::initializer_list<const char*> utf8) {
    QByteArrayList list;
    for (const char* s : utf8)
        list << gbk(s);
    return list;
}

} // namespace

class TestPartSearch : public QObject {
    Q_OBJECT

    QScopedPointer<testing::QueryLog> m_log;

private slots:
    void initTestCase() {
        if (testing::env("CATALOGUE_DB_PORT").isEmpty())
            QSKIP("needs the catalogue_db fixture (run through ctest)");
        initCatalogueLibrary();
        // The server's general query log; search() marks it before each call and reads back only
        // the statements run since.
        m_log.reset(new testing::QueryLog(QString::fromLocal8Bit(testing::env("CATALOGUE_DB_LOG"))));
    }

    // likeAnywhere wraps the text in '%' and puts '!' before '%', '_' and '!', e.g. "100%_"
    // becomes "%100!%!_%". Backslash and quote are left as typed, since quoting belongs to the
    // connection.
    void pattern_data() {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("plain") << QByteArray("GX") << QByteArray("%GX%");
        QTest::newRow("empty") << QByteArray() << QByteArray("%%");
        QTest::newRow("wildcards") << QByteArray("100%_") << QByteArray("%100!%!_%");
        QTest::newRow("the escape itself") << QByteArray("Wow!") << QByteArray("%Wow!!%");
        QTest::newRow("backslash is no escape") << QByteArray("A\\B") << QByteArray("%A\\B%");
        QTest::newRow("quote is left to the connection") << QByteArray("O'N") << QByteArray("%O'N%");
        // Second bytes of two-byte characters are no wildcards.
        QTest::newRow("GBK trail 0x5C") << gbk("誠") << QByteArray("%") + gbk("誠") + "%";
        QTest::newRow("GBK trail 0x5F") << gbk("乢") << QByteArray("%") + gbk("乢") + "%";
        // A lead byte at the very end has nothing to pair with and is copied as it is.
        QTest::newRow("lead byte cut off") << QByteArray("A\x81") << QByteArray("%A\x81%");
        // Bytes the server does not take for the start of a two-byte character leave the next byte alone.
        QTest::newRow("0x80 is no lead byte") << QByteArray("\x80_") << QByteArray("%\x80!_%");
        QTest::newRow("0xFF is no lead byte") << QByteArray("\xFF_") << QByteArray("%\xFF!_%");
        // '%' cannot be the second byte of a two-byte character, so after 0x81 it is still
        // escaped; the '!' in the next row is treated the same way.
        QTest::newRow("lead byte before no trail byte") << QByteArray("\x81%") << QByteArray("%\x81!%%");
        QTest::newRow("lead byte before the escape") << QByteArray("\x81!") << QByteArray("%\x81!!%");
    }
    void pattern() {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, pattern);
        QCOMPARE(likeAnywhere(typed), pattern);
    }

    // Each row names the one statement the query log must show and the parts expected, as
    // "brand|model" in price order.
    void search_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QByteArrayList>("found"); // brand|model, in price order
        // The pattern as the connection quotes it (default sql_mode), then what follows it.
        const auto jx = [](const QByteArray& quotedPattern) {
            // Only parts whose brand is listed for 'jx' in the brand table are returned.
            return "select * from zel_access_b where sort='jx' and model like '" + quotedPattern +
                   "' escape '!' and brand in (select brand from zel_brand_b where sort='jx') order by jg, brand, "
                   "model limit 200";
        };
        // Only 'zb' adds the brand filter. The platform is found by a subselect; when the platform
        // name is held twice, that subselect yields two rows, and the rows below expect no parts
        // and a reported error.
        const auto onPlatform = [](const char* sort, const QByteArray& quotedPattern, const QByteArray& platform) {
            QByteArray s = QByteArray("select * from zel_access_b where sort='") + sort + "' and model like '" +
                           quotedPattern + "' escape '!'";
            if (QByteArray(sort) == "zb")
                s += " and brand in (select brand from zel_brand_b where sort='zb')";
            return s + " and Platform_ID=(select Platform_ID from zel_platform_b where Platform='" + platform +
                   "') order by jg, brand, model limit 200";
        };
        // The column holds an int, so the category is passed as its number and cast back in
        // search().
        const int Jx = int(ComponentCategory::Jx);

        // Not the parts whose brand the brand list lacks ("GX 无牌机箱", "GX 别类品牌"): they cannot be chosen.
        QTest::newRow("every brand that can be chosen")
            << Jx << QByteArray("GX") << QByteArray() << jx("%GX%") << gbkList({"航嘉|GX_500 静音", "先马|GX500 黑"});
        QTest::newRow("underscore is no wildcard")
            << Jx << QByteArray("_") << QByteArray() << jx("%!_%") << gbkList({"航嘉|GX_500 静音"});
        QTest::newRow("percent is no wildcard")
            << Jx << QByteArray("0%") << QByteArray() << jx("%0!%%") << gbkList({"航嘉|MVP 100%全侧透"});
        QTest::newRow("exclamation mark")
            << Jx << QByteArray("w!") << QByteArray() << jx("%w!!%") << gbkList({"先马|Wow! 机箱"});
        // The pattern keeps the backslash, and the connection then doubles it, so the statement
        // carries two backslashes.
        QTest::newRow("backslash") << Jx << QByteArray("\\") << QByteArray() << jx("%\\\\%")
                                   << gbkList({"先马|A\\B 机箱"});
        QTest::newRow("GBK trail 0x5C") << Jx << gbk("誠") << QByteArray() << jx("%" + gbk("誠") + "%")
                                        << gbkList({"先马|誠意 机箱"});
        QTest::newRow("GBK trail 0x5F") << Jx << gbk("乢") << QByteArray() << jx("%" + gbk("乢") + "%")
                                        << gbkList({"先马|乢 机箱"});
        // In the default mode the connection escapes each quote with a backslash, so the whole
        // input stays one string value and matches nothing.
        QTest::newRow("quote stays a value")
            << Jx << QByteArray("' or '1'='1") << QByteArray() << jx("%\\' or \\'1\\'=\\'1%") << QByteArrayList{};
        QTest::newRow("nothing matches") << Jx << QByteArray("RTX") << QByteArray() << jx("%RTX%") << QByteArrayList{};
        // CPUs and motherboards of the chosen platform only; CPUs of any brand, since no brand list shows them.
        QTest::newRow("CPUs of AM5, a brand not in the brand table")
            << int(ComponentCategory::Cpu) << gbk("锐龙") << QByteArray("AM5")
            << onPlatform("cpu", "%" + gbk("锐龙") + "%", "AM5") << gbkList({"AMD|锐龙 5 7600"});
        QTest::newRow("CPUs of LGA1700") << int(ComponentCategory::Cpu) << QByteArray("i") << QByteArray("LGA1700")
                                         << onPlatform("cpu", "%i%", "LGA1700")
                                         << gbkList({"英特尔|i5-12400F", "英特尔|i3-12100"});
        QTest::newRow("boards of AM5, both brands")
            << int(ComponentCategory::Zb) << QByteArray("B") << QByteArray("AM5") << onPlatform("zb", "%B%", "AM5")
            << gbkList({"华硕|TUF B650", "微星|B650M 迫击炮"});
        QTest::newRow("platform held twice")
            << int(ComponentCategory::Cpu) << gbk("锐龙") << gbk("双平台")
            << onPlatform("cpu", "%" + gbk("锐龙") + "%", gbk("双平台")) << QByteArrayList{};
    }
    void search() {
        QFETCH(int, category);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, statement);
        QFETCH(QByteArrayList, found);
        // Marked just before the call, so newQueries() holds only this search's statements;
        // exactly one is expected.
        m_log->mark();
        std::optional<LoadError> error;
        const auto parts = findParts(testing::serverSettings(), ComponentCategory(category), typed, platform, &error);
        QCOMPARE(m_log->newQueries(), QByteArrayList{statement});
        QCOMPARE(modelsOf(parts), found);

        // The same parts where a backslash escapes nothing in string literals (and, on a MySQL server, nothing in
        // LIKE either unless the statement names an escape; MariaDB keeps backslash there).
        NoBackslashEscapes mode;
        std::optional<LoadError> strictError;
        const auto strict =
            findParts(testing::serverSettings(), ComponentCategory(category), typed, platform, &strictError);
        // Checked after the search because the flag is set by the connection that findParts opens.
        QVERIFY(mode.inForce());
        QCOMPARE(modelsOf(strict), found);
        // Only the presence of an error is compared; the text of the statement differs between the
        // two modes, so it is not checked again.
        QCOMPARE(strictError.has_value(), error.has_value()); // a platform held twice: rejected either way
    }

    // The rows carry what the model list needs: price, warranty, picture and the category's marks.
    void rowsAsTheListsHoldThem() {
        const auto boards =
            findParts(testing::serverSettings(), ComponentCategory::Zb, QByteArray("TUF"), QByteArray("AM5"));
        QCOMPARE(boards.size(), size_t(1));
        const ModelRow expected{"1099", "TUF B650", gbk("三年"), "b650.jpg", "a", "a"};
        QCOMPARE(boards[0].row, expected);
        QCOMPARE(boards[0].brand, gbk("华硕"));
        const auto cpus =
            findParts(testing::serverSettings(), ComponentCategory::Cpu, QByteArray("i3"), QByteArray("LGA1700"));
        QCOMPARE(cpus.size(), size_t(1));
        QCOMPARE(cpus[0].row.mark1, QByteArray("a"));
        QCOMPARE(cpus[0].row.mark2, QByteArray());
    }

    void atMostTheLimit() {
        // The error starts filled in, so the check below shows that a successful search clears it
        // rather than merely leaving it alone.
        std::optional<LoadError> error = LoadError{};
        const auto parts =
            findParts(testing::serverSettings(), ComponentCategory::Gq, QByteArray("DVD"), QByteArray(), &error);
        QVERIFY(!error);
        // With at least kPartSearchLimit matches, exactly that many come back, in the statement's
        // order by price, brand and model.
        QCOMPARE(int(parts.size()), kPartSearchLimit);
        QCOMPARE(parts.front().row.model, QByteArray("DVD-1"));
        QCOMPARE(parts.back().row.model, QByteArray("DVD-200"));
    }

    void failureSaysWhy() {
        ConnectionSettings settings = testing::serverSettings();
        // A port where nothing listens, so the connect fails and the error reports the port it
        // tried.
        settings.port = testing::closedPort();
        std::optional<LoadError> error;
        QVERIFY(findParts(settings, ComponentCategory::Jx, QByteArray("GX"), QByteArray(), &error).empty());
        QVERIFY(error.has_value());
        QCOMPARE(error->port, settings.port);
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestPartSearch)
#include "tst_part_search.moc"
