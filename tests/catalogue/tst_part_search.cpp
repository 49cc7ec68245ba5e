// The quick find's statement and load against the tests' own MariaDB (fixture catalogue_db).
#include "catalogue/part_search.h"
#include "model/gbk.h"

#include "catalogue_db.h"
#include "local_server.h"

#include <QTest>

using namespace velnor;

namespace {

QByteArrayList modelsOf(const std::vector<FoundPart>& parts) {
    QByteArrayList list;
    for (const FoundPart& part : parts)
        list << part.brand + '|' + part.row.model;
    return list;
}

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
        m_log.reset(new testing::QueryLog(QString::fromLocal8Bit(testing::env("CATALOGUE_DB_LOG"))));
    }

    void pattern_data() {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("plain") << QByteArray("GX") << QByteArray("%GX%");
        QTest::newRow("empty") << QByteArray() << QByteArray("%%");
        QTest::newRow("wildcards") << QByteArray("100%_") << QByteArray("%100\\%\\_%");
        QTest::newRow("backslash") << QByteArray("A\\B") << QByteArray("%A\\\\B%");
        QTest::newRow("quote is left to the connection") << QByteArray("O'N") << QByteArray("%O'N%");
        // Second bytes of two-byte characters are no wildcards.
        QTest::newRow("GBK trail 0x5C") << gbk("誠") << QByteArray("%") + gbk("誠") + "%";
        QTest::newRow("GBK trail 0x5F") << gbk("乢") << QByteArray("%") + gbk("乢") + "%";
        QTest::newRow("lead byte cut off") << QByteArray("A\x81") << QByteArray("%A\x81%");
        // Bytes the server does not take for the start of a two-byte character leave the next byte alone.
        QTest::newRow("0x80 is no lead byte") << QByteArray("\x80_") << QByteArray("%\x80\\_%");
        QTest::newRow("0xFF is no lead byte") << QByteArray("\xFF_") << QByteArray("%\xFF\\_%");
        QTest::newRow("lead byte before no trail byte") << QByteArray("\x81%") << QByteArray("%\x81\\%%");
    }
    void pattern() {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, pattern);
        QCOMPARE(likeAnywhere(typed), pattern);
    }

    void search_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QByteArrayList>("found"); // brand|model, in price order
        const QByteArray jx = "select * from zel_access_b where sort='jx' and model like '";
        const QByteArray cpu = "select * from zel_access_b where sort='cpu' and model like '";
        const QByteArray zb = "select * from zel_access_b where sort='zb' and model like '";
        const QByteArray onPlatform = "' and Platform_ID=(select Platform_ID from zel_platform_b where Platform='";
        const QByteArray tail = " order by jg limit 200";
        const int Jx = int(ComponentCategory::Jx);

        QTest::newRow("every brand") << Jx << QByteArray("GX") << QByteArray() << jx + "%GX%'" + tail
                                     << gbkList({"航嘉|GX_500 静音", "先马|GX500 黑"});
        QTest::newRow("underscore is no wildcard")
            << Jx << QByteArray("_") << QByteArray() << jx + "%\\\\_%'" + tail << gbkList({"航嘉|GX_500 静音"});
        QTest::newRow("percent is no wildcard")
            << Jx << QByteArray("0%") << QByteArray() << jx + "%0\\\\%%'" + tail << gbkList({"航嘉|MVP 100%全侧透"});
        QTest::newRow("backslash") << Jx << QByteArray("\\") << QByteArray() << jx + "%\\\\\\\\%'" + tail
                                   << gbkList({"先马|A\\B 机箱"});
        QTest::newRow("GBK trail 0x5C") << Jx << gbk("誠") << QByteArray() << jx + "%" + gbk("誠") + "%'" + tail
                                        << gbkList({"先马|誠意 机箱"});
        QTest::newRow("GBK trail 0x5F") << Jx << gbk("乢") << QByteArray() << jx + "%" + gbk("乢") + "%'" + tail
                                        << gbkList({"先马|乢 机箱"});
        QTest::newRow("quote stays a value") << Jx << QByteArray("' or '1'='1") << QByteArray()
                                             << jx + "%\\' or \\'1\\'=\\'1%'" + tail << QByteArrayList{};
        QTest::newRow("nothing matches") << Jx << QByteArray("RTX") << QByteArray() << jx + "%RTX%'" + tail
                                         << QByteArrayList{};
        // CPUs and motherboards of the chosen platform only.
        QTest::newRow("CPUs of AM5") << int(ComponentCategory::Cpu) << gbk("锐龙") << QByteArray("AM5")
                                     << cpu + "%" + gbk("锐龙") + "%" + onPlatform + "AM5')" + tail
                                     << gbkList({"AMD|锐龙 5 7600"});
        QTest::newRow("CPUs of LGA1700") << int(ComponentCategory::Cpu) << QByteArray("i") << QByteArray("LGA1700")
                                         << cpu + "%i%" + onPlatform + "LGA1700')" + tail
                                         << gbkList({"英特尔|i5-12400F", "英特尔|i3-12100"});
        QTest::newRow("boards of AM5, both brands")
            << int(ComponentCategory::Zb) << QByteArray("B") << QByteArray("AM5")
            << zb + "%B%" + onPlatform + "AM5')" + tail << gbkList({"华硕|TUF B650", "微星|B650M 迫击炮"});
        QTest::newRow("platform held twice")
            << int(ComponentCategory::Cpu) << gbk("锐龙") << gbk("双平台")
            << cpu + "%" + gbk("锐龙") + "%" + onPlatform + gbk("双平台") + "')" + tail << QByteArrayList{};
    }
    void search() {
        QFETCH(int, category);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, statement);
        QFETCH(QByteArrayList, found);
        m_log->mark();
        const auto parts = findParts(testing::serverSettings(), ComponentCategory(category), typed, platform);
        QCOMPARE(m_log->newQueries(), QByteArrayList{statement});
        QCOMPARE(modelsOf(parts), found);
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
        std::optional<LoadError> error = LoadError{};
        const auto parts =
            findParts(testing::serverSettings(), ComponentCategory::Gq, QByteArray("DVD"), QByteArray(), &error);
        QVERIFY(!error);
        QCOMPARE(int(parts.size()), kPartSearchLimit);
        QCOMPARE(parts.front().row.model, QByteArray("DVD-1"));
        QCOMPARE(parts.back().row.model, QByteArray("DVD-200"));
    }

    void failureSaysWhy() {
        ConnectionSettings settings = testing::serverSettings();
        settings.port = testing::closedPort();
        std::optional<LoadError> error;
        QVERIFY(findParts(settings, ComponentCategory::Jx, QByteArray("GX"), QByteArray(), &error).empty());
        QVERIFY(error.has_value());
        QCOMPARE(error->port, settings.port);
    }
};

QTEST_APPLESS_MAIN(TestPartSearch)
#include "tst_part_search.moc"
