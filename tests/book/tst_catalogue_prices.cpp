// A kept quote against the catalogue as it is now: the comparison on its own, the statements, and the load
// against the catalogue tests' server (fixture catalogue_db), whose parts the quoted lines differ from.
#include "book_fixture.h"

#include "book/catalogue_prices.h"
#include "catalogue_db.h"

#include <QTest>

using namespace velnor;
using namespace testing;

// Registers both types with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// them as data-row values.
Q_DECLARE_METATYPE(velnor::PartChange)
Q_DECLARE_METATYPE(velnor::QuoteRecordLine)

namespace {

// Both fields go through gbk, so a catalogue row holds bytes in the same form as the test rows.
// The byte-for-byte model comparison depends on that.
ModelRow row(const char* price, const char* model) {
    ModelRow r;
    r.price = gbk(price);
    r.model = gbk(model);
    return r;
}

// This fixed catalogue is what every compare row is checked against. DDR4 16G is listed under 金士顿,
// but that brand is missing from brands. That is why the "model now under another brand" row
// expects BrandGone. The disk model appears twice, at 459 and 479, and the rows expect 459.
CatalogueFacts facts() {
    CatalogueFacts f;
    f.parts = {{"zb", gbk("华硕"), "1", row("899", "B760")},     {"zb", gbk("华硕"), "2", row("1099", "B650")},
               {"cpu", gbk("英特尔"), "1", row("1299", "i5")},   {"yp", gbk("希捷"), "", row("459", "酷鱼 2TB")},
               {"yp", gbk("希捷"), "", row("479", "酷鱼 2TB")}, // the same model twice: the first counts
               {"xk", gbk("影驰"), "", row("1999", "RTX 4060")}, {"nc", gbk("金士顿"), "", row("299", "DDR4 16G")}};
    // No cpu entry and no nc entry appear here. The gq brand 先锋 has no parts. So a Gq line with
    // another brand, such as 索尼, fails on its brand before any model is looked up.
    f.brands = {{"zb", gbk("华硕")}, {"yp", gbk("希捷")}, {"xk", gbk("影驰")}, {"gq", gbk("先锋")}};
    // Maps each platform name to the id the parts carry. B760 sits on "1" (LGA1700) and B650 on
    // "2" (AM5). A name not listed here, such as LGA1151, gives PlatformGone.
    f.platforms = {{"LGA1700", "1"}, {"AM5", "2"}};
    return f;
}

} // namespace

class TestCataloguePrices : public QObject {
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void linesWithoutModelAreNotAsked();
    void statements();
    void againstTheServer_data();
    void againstTheServer();
    void serverUnreachable();
};

// The category goes in as an int. compare() casts it straight to a size_t index into the quote's
// lines.
void TestCataloguePrices::compare_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QuoteRecordLine>("line");
    QTest::addColumn<PartChange>("change");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QString>("text");
    // The current price is compared as GBK bytes. The expected text is a display string, so it
    // goes through u.
    auto add = [](const char* name, ComponentCategory c, QuoteRecordLine l, PartChange change, const char* current,
                  const char* text) { QTest::newRow(name) << int(c) << l << change << gbk(current) << u(text); };
    add("same price", ComponentCategory::Xk, line("影驰", "RTX 4060", "1999", ""), PartChange::Unchanged, "1999", "");
    add("price went up", ComponentCategory::Yp, line("希捷", "酷鱼 2TB", "399", ""), PartChange::PriceChanged, "459",
        "成本价 399 → 459");
    // Prices are compared as text, not as numbers. "1999.00" and "1999" therefore count as a
    // change.
    add("price text differs only in form", ComponentCategory::Xk, line("影驰", "RTX 4060", "1999.00", ""),
        PartChange::PriceChanged, "1999", "成本价 1999.00 → 1999");
    add("model gone", ComponentCategory::Xk, line("影驰", "RTX 3060", "1499", ""), PartChange::PartGone, "",
        "目录中已没有此型号");
    add("model now under another brand", ComponentCategory::Nc, line("金士顿", "DDR4 16G", "299", ""),
        PartChange::BrandGone, "", "目录中已没有此品牌");
    add("brand gone", ComponentCategory::Gq, line("索尼", "DVD", "99", ""), PartChange::BrandGone, "",
        "目录中已没有此品牌");
    // The line's platform name LGA1700 resolves through facts().platforms to id "1". That is the
    // id the B760 part carries, so the part is found unchanged at 899.
    add("board on its platform", ComponentCategory::Zb, line("华硕", "B760", "899", "", "1", "", "LGA1700"),
        PartChange::Unchanged, "899", "");
    // AM5 resolves to "2". Only B650 carries that id, so B760 is not found and the line is
    // PartGone, not PlatformGone.
    add("board on another platform now", ComponentCategory::Zb, line("华硕", "B760", "899", "", "1", "", "AM5"),
        PartChange::PartGone, "", "目录中已没有此型号");
    add("platform gone", ComponentCategory::Zb, line("华硕", "B760", "899", "", "1", "", "LGA1151"),
        PartChange::PlatformGone, "", "目录中已没有此平台");
    // 技嘉 is not a listed brand either, yet the expected change is PlatformGone. So an unknown
    // platform is reported ahead of an unknown brand.
    add("platform gone wins over brand gone", ComponentCategory::Zb,
        line("技嘉", "B760", "899", "", "1", "", "LGA1151"), PartChange::PlatformGone, "", "目录中已没有此平台");
    // No cpu brand is listed and the line's brand is empty, but the part is still found at 1299.
    // So the brand plays no part for this category.
    add("CPU: no brand asked", ComponentCategory::Cpu, line("", "i5", "1199", "", "1", "", "LGA1700"),
        PartChange::PriceChanged, "1299", "成本价 1199 → 1299");
    // The empty brand does not stop the match. Of the two 酷鱼 2TB entries, the first, at 459, is
    // the one that counts.
    add("a line kept without identity: found by model", ComponentCategory::Yp, line("", "酷鱼 2TB", "459", ""),
        PartChange::Unchanged, "459", "");
    add("model compared byte for byte", ComponentCategory::Xk, line("影驰", "rtx 4060", "1999", ""),
        PartChange::PartGone, "", "目录中已没有此型号");
}

// Puts the single row's line into an otherwise empty quote, so the result can only come from that
// line.
void TestCataloguePrices::compare() {
    QFETCH(int, category);
    QFETCH(QuoteRecordLine, line);
    QFETCH(PartChange, change);
    QFETCH(QByteArray, current);
    QFETCH(QString, text);
    QuoteRecordLines lines;
    lines[size_t(category)] = line;
    const QuoteCheck check = compareWithCatalogue(lines, facts());
    // Every category left empty must come back with no check at all. Only the filled one has a
    // value.
    for (int c = 0; c < kCategoryCount; ++c)
        QCOMPARE(check[size_t(c)].has_value(), c == category);
    const LineCheck& result = *check[size_t(category)];
    QCOMPARE(result.change, change);
    QCOMPARE(result.quotedPrice, line.costPrice);
    QCOMPARE(result.currentPrice, current);
    // The matched part's model is expected only when a current part was found. A gone line leaves
    // it empty.
    QCOMPARE(result.current.model, current.isEmpty() ? QByteArray() : line.model);
    QCOMPARE(fromGbk(lineCheckText(result)), text);
}

// A line with a retail price but no model is neither compared nor turned into any of the three
// statements.
void TestCataloguePrices::linesWithoutModelAreNotAsked() {
    QuoteRecordLines lines;
    lines[categoryIndex(ComponentCategory::Js)].retailPrice = "30"; // typed on a line with no part
    const QuoteCheck check = compareWithCatalogue(lines, facts());
    for (const auto& c : check)
        QVERIFY(!c);
    const CatalogueSession none;
    QVERIFY(quotedPartsStatement(lines, none).isEmpty());
    QVERIFY(quotedBrandsStatement(lines, none).isEmpty());
    QVERIFY(quotedPlatformsStatement(lines, none).isEmpty());
}

// Each statement has one OR clause per quoted line, in category order. The platforms statement
// lists the quoted platform names.
void TestCataloguePrices::statements() {
    const QuoteRecord r = sampleQuote("PC1");
    const CatalogueSession none; // not connected: values pass unescaped
    QCOMPARE(fromGbk(quotedPartsStatement(r.lines, none)),
             u("select * from zel_access_b where (sort='zb' and model='TUF B760M-PLUS') or (sort='cpu' and "
               "model='i5-12400F') or (sort='nc' and model='DDR4 16G 3200') or (sort='xsq' and model='24G2 24寸')"));
    QCOMPARE(fromGbk(quotedBrandsStatement(r.lines, none)),
             u("select sort, brand from zel_brand_b where (sort='zb' and brand='华硕') or (sort='nc' and "
               "brand='金士顿') or (sort='xsq' and brand='AOC')"));
    QCOMPARE(fromGbk(quotedPlatformsStatement(r.lines, none)),
             u("select Platform, Platform_ID from zel_platform_b where Platform in ('Intel 1700')"));
}

void TestCataloguePrices::againstTheServer_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QuoteRecordLine>("line");
    QTest::addColumn<PartChange>("change");
    QTest::addColumn<QByteArray>("current");
    auto add = [](const char* name, ComponentCategory c, QuoteRecordLine l, PartChange change, const char* current) {
        QTest::newRow(name) << int(c) << l << change << gbk(current);
    };
    add("disk, price changed", ComponentCategory::Yp, line("希捷", "酷鱼 2TB", "399", "三年"), PartChange::PriceChanged,
        "459");
    add("card, unchanged", ComponentCategory::Xk, line("影驰", "RTX 4060", "1999", "三年"), PartChange::Unchanged,
        "1999");
    // The brand's single quote has to survive the escaping done by the connected session.
    // Otherwise the statement breaks and no part is found.
    add("a brand with a quote in it", ComponentCategory::Yp, line("O'Neil", "ON-1", "88", ""), PartChange::Unchanged,
        "88");
    // The row name gives the case: the escaping must not split this GBK text, or the brand and
    // model would stop matching the server's rows.
    add("GBK whose second byte is a backslash", ComponentCategory::Yp, line("誠牌", "誠 500G", "60", ""),
        PartChange::PriceChanged, "66");
    add("CPU on its platform", ComponentCategory::Cpu, line("", "i5-12400F", "1299", "", "1", "", "LGA1700"),
        PartChange::Unchanged, "1299");
    add("CPU now only on another platform", ComponentCategory::Cpu,
        line("", "锐龙 5 7600", "1499", "", "1", "", "LGA1700"), PartChange::PartGone, "");
    add("board on its platform", ComponentCategory::Zb, line("华硕", "PRIME B760", "850", "", "1", "", "LGA1700"),
        PartChange::PriceChanged, "899");
    add("board's platform gone", ComponentCategory::Zb, line("华硕", "PRIME B760", "899", "", "1", "", "LGA1151"),
        PartChange::PlatformGone, "");
    add("memory model gone", ComponentCategory::Nc, line("金士顿", "DDR3 4G", "99", ""), PartChange::PartGone, "");
    add("optical brand gone", ComponentCategory::Gq, line("索尼", "DVD-1", "1001", ""), PartChange::BrandGone, "");
}

// Runs only when CATALOGUE_DB_PORT is set by the test server fixture. It checks the same kinds of
// changes as compare(), but through the real load.
void TestCataloguePrices::againstTheServer() {
    QFETCH(int, category);
    QFETCH(QuoteRecordLine, line);
    QFETCH(PartChange, change);
    QFETCH(QByteArray, current);
    if (env("CATALOGUE_DB_PORT").isEmpty())
        QSKIP("needs the catalogue tests' server (CTest fixture catalogue_db)");
    // The library is initialised and a thread scope is held before any check, in the same order
    // serverUnreachable uses.
    initCatalogueLibrary();
    CatalogueThreadScope scope;
    QuoteRecordLines lines;
    lines[size_t(category)] = line;
    std::optional<LoadError> error;
    // On success it returns a check and leaves the error unset. On failure it returns nullopt with
    // the error filled in, whose message QVERIFY2 prints.
    const std::optional<QuoteCheck> check = checkAgainstCatalogue(serverSettings(), lines, &error);
    QVERIFY2(check, error ? error->message.constData() : "no error");
    QVERIFY(!error);
    QVERIFY((*check)[size_t(category)]);
    const LineCheck& result = *(*check)[size_t(category)];
    QCOMPARE(result.change, change);
    QCOMPARE(result.currentPrice, current);
    // As in compare(), the model is only meaningful when a current part was found.
    if (!current.isEmpty())
        QCOMPARE(result.current.model, line.model);
}

// Connecting to a port where nothing listens must fail with nullopt and a non-zero error code, not
// with an empty check.
void TestCataloguePrices::serverUnreachable() {
    initCatalogueLibrary();
    CatalogueThreadScope scope;
    ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = 9; // discard: nothing listens there
    std::optional<LoadError> error;
    QVERIFY(!checkAgainstCatalogue(settings, sampleQuote("PC1").lines, &error));
    QVERIFY(error);
    QVERIFY(error->code != 0);
}

QTEST_GUILESS_MAIN(TestCataloguePrices)
#include "tst_catalogue_prices.moc"
