/*
 * Checks, row by row, the margin text computed from a quote sheet's profit and retail total. The
 * margin is profit divided by retail total, shown as a percentage with one decimal, or an empty
 * text where no margin can be shown. The cost total gets the same fixed value in every row, so
 * only the two fields under test vary.
 */
#include "model/gbk.h"
#include "quote/quote_margin.h"

#include <QTest>

using namespace velnor;

class TestQuoteMargin : public QObject {
    Q_OBJECT
private slots:
    void marginOfDisplayedTotals_data();
    void marginOfDisplayedTotals();
};

void TestQuoteMargin::marginOfDisplayedTotals_data() {
    QTest::addColumn<QByteArray>("profit");
    QTest::addColumn<QByteArray>("retailTotal");
    QTest::addColumn<QByteArray>("margin");
    // Worked case: 153 / 2550 = 0.06, shown as 6.0%. In the rows below, 2 / 3 = 0.6667 rounds up
    // to 66.7%.
    QTest::newRow("example quote") << QByteArray("153") << QByteArray("2550") << QByteArray("6.0%");
    QTest::newRow("one decimal, rounded") << QByteArray("1") << QByteArray("3") << QByteArray("33.3%");
    QTest::newRow("rounded up") << QByteArray("2") << QByteArray("3") << QByteArray("66.7%");
    QTest::newRow("all profit") << QByteArray("99.5") << QByteArray("99.5") << QByteArray("100.0%");
    QTest::newRow("a loss") << QByteArray("-1095") << QByteArray("2500") << QByteArray("-43.8%");
    // -0.01 / 2500 is -0.0000004, which rounds to 0.0% with no minus sign.
    QTest::newRow("a loss too small to show") << QByteArray("-0.01") << QByteArray("2500") << QByteArray("0.0%");
    QTest::newRow("no profit") << QByteArray("0") << QByteArray("2500") << QByteArray("0.0%");
    // Full-width digits in GBK read as the same numbers as their ASCII forms.
    QTest::newRow("full-width digits, as typed") << gbk("１５３") << gbk("２５５０") << QByteArray("6.0%");
    // Without a retail total there is nothing to divide by.
    QTest::newRow("retail total 0") << QByteArray("-3595") << QByteArray("0") << QByteArray();
    QTest::newRow("retail total empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("retail total no number") << QByteArray("5") << QByteArray("abc") << QByteArray();
    QTest::newRow("overflowed totals") << gbk("溢出") << gbk("溢出") << QByteArray();
    // 1e300 / 1e-300 is 1e600, beyond what a double holds, and the row expects no margin rather
    // than an infinite one.
    QTest::newRow("tiny retail total") << QByteArray("1e300") << QByteArray("1e-300") << QByteArray();
}

void TestQuoteMargin::marginOfDisplayedTotals() {
    QFETCH(QByteArray, profit);
    QFETCH(QByteArray, retailTotal);
    QFETCH(QByteArray, margin);
    QuoteSheet sheet;
    sheet.profit = profit;
    sheet.retailTotal = retailTotal;
    sheet.costTotal = "12345"; // the cost total plays no part
    // An expected empty QByteArray fails against any shown text.
    QCOMPARE(marginText(sheet), margin);
}

QTEST_MAIN(TestQuoteMargin)
#include "tst_quote_margin.moc"
