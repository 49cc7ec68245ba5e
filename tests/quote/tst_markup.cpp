// Retail prices at one stroke: cost plus the markup, rounded up to the unit; typed prices stay.
#include "model/gbk.h"
#include "quote/markup.h"

#include <QTest>

using namespace velnor;
using C = ComponentCategory;

class TestMarkup : public QObject {
    Q_OBJECT
private slots:
    void price_data();
    void price();
    void ruleFromSettings_data();
    void ruleFromSettings();
    void fillsOnlyEmptyPricesOfPricedParts();
};

void TestMarkup::price_data() {
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("unit");
    QTest::addColumn<double>("expected");
    // 999 × 1.1 = 1098.9, which the rule lifts to the next ten, 1100.
    QTest::newRow("up to the next ten") << 999.0 << 10.0 << 10.0 << 1100.0;
    // In double arithmetic 1000 × 1.1 lands a hair above 1100, so this row checks that such
    // floating error is not rounded up to 1110.
    QTest::newRow("a whole ten stays (1000 × 1.1 is not 1110)") << 1000.0 << 10.0 << 10.0 << 1100.0;
    QTest::newRow("a hair above a ten goes up") << 1000.1 << 10.0 << 10.0 << 1110.0;
    QTest::newRow("small part") << 5.0 << 10.0 << 10.0 << 10.0;
    QTest::newRow("to the yuan") << 1299.0 << 10.0 << 1.0 << 1429.0;
    // 999 × 1.125 = 1123.875, which rounds up to the yuan as 1124.
    QTest::newRow("decimal markup") << 999.0 << 12.5 << 1.0 << 1124.0;
    QTest::newRow("no markup, rounding only") << 1234.0 << 0.0 << 50.0 << 1250.0;
    // 19.9 × 1.1 = 21.89, which rounds up to 22.
    QTest::newRow("cost in fen") << 19.9 << 10.0 << 1.0 << 22.0;
    QTest::newRow("free part") << 0.0 << 10.0 << 10.0 << 0.0;
    // 123456700 × 1.3 = 160493710 is already a multiple of ten, so this checks that large costs
    // keep their exact value.
    QTest::newRow("large cost, exact") << 123456700.0 << 30.0 << 10.0 << 160493710.0;
}

void TestMarkup::price() {
    QFETCH(double, cost);
    QFETCH(double, percent);
    QFETCH(double, unit);
    QFETCH(double, expected);
    // MarkupRule is built positionally with the percent first and the rounding unit second.
    QCOMPARE(markedUpPrice(cost, MarkupRule{percent, unit}), expected);
}

void TestMarkup::ruleFromSettings_data() {
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<QByteArray>("roundTo");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("unit");
    QTest::newRow("defaults") << QByteArray("10") << QByteArray("10") << 10.0 << 10.0;
    QTest::newRow("from a file") << QByteArray("12.5") << QByteArray("50") << 12.5 << 50.0;
    // Values that never come from the settings file (its rules refuse them), still handled soundly.
    QTest::newRow("no unit counts as one yuan") << QByteArray("10") << QByteArray("") << 10.0 << 1.0;
    // A unit of zero gives no step to round to, so the rule falls back to one yuan, the same as an
    // empty value.
    QTest::newRow("a zero unit counts as one yuan") << QByteArray("10") << QByteArray("0") << 10.0 << 1.0;
}

void TestMarkup::ruleFromSettings() {
    QFETCH(QByteArray, markup);
    QFETCH(QByteArray, roundTo);
    QFETCH(double, percent);
    QFETCH(double, unit);
    Deployment d;
    // A fresh Deployment must already give 10 percent and a unit of 10 before any setting is
    // assigned.
    QCOMPARE(markupRuleFrom(d).percent, 10.0); // the built-in values
    QCOMPARE(markupRuleFrom(d).unit, 10.0);
    d.quoteMarkup = markup;
    d.quoteRoundTo = roundTo;
    const MarkupRule rule = markupRuleFrom(d);
    QCOMPARE(rule.percent, percent);
    QCOMPARE(rule.unit, unit);
}

void TestMarkup::fillsOnlyEmptyPricesOfPricedParts() {
    QuoteSheet sheet;
    auto set = [&](C c, const char* model, const char* cost, const char* retail, const char* quantity = "1") {
        QuoteLine& line = sheet.line(c);
        line.model = gbk(model);
        line.costPrice = gbk(cost);
        line.retailPrice = gbk(retail);
        line.quantity = quantity;
    };
    set(C::Zb, "B760M", "899", "");
    set(C::Cpu, "i5-14400F", "1099", "1199"); // typed: stays
    set(C::Yp, "SN770", "329", "  ");         // blank counts as empty
    set(C::Nc, "DDR5", "价格电询", "");       // no number: left for the salesperson
    set(C::Xk, "RTX", "1,299", "");           // read as 1: left too
    set(C::Jx, "", "", "");                   // no part
    set(C::Dy, "550W", "299", "", "2");
    // The fill runs on a sheet whose totals have been calculated once already, as they would be in
    // use.
    recalculateQuote(sheet);
    const std::vector<C> filled = fillRetailPrices(sheet, MarkupRule{10, 10});
    // Only lines that received a price are named: the typed CPU and the lines without a readable
    // cost or without a part are left out.
    QCOMPARE(filled, (std::vector<C>{C::Zb, C::Yp, C::Dy}));
    // 899 × 1.1 = 988.9, which rounds up to the next ten, 990.
    QCOMPARE(sheet.line(C::Zb).retailPrice, QByteArray("990"));
    QCOMPARE(sheet.line(C::Cpu).retailPrice, QByteArray("1199"));
    QCOMPARE(sheet.line(C::Yp).retailPrice, QByteArray("370"));
    QCOMPARE(sheet.line(C::Nc).retailPrice, QByteArray());
    QCOMPARE(sheet.line(C::Xk).retailPrice, QByteArray());
    QCOMPARE(sheet.line(C::Jx).retailPrice, QByteArray());
    // 299 × 1.1 = 328.9 becomes 330 per unit; the quantity of 2 counts only in the total.
    QCOMPARE(sheet.line(C::Dy).retailPrice, QByteArray("330"));
    // The totals follow at once: 990 + 1199 + 370 + 2 × 330.
    QCOMPARE(sheet.retailTotal, QByteArray("3219"));
    // A second stroke finds nothing more to fill.
    QVERIFY(fillRetailPrices(sheet, MarkupRule{10, 10}).empty());
}

// The test runs without a Qt application object, since it needs no event loop.
QTEST_APPLESS_MAIN(TestMarkup)
#include "tst_markup.moc"
