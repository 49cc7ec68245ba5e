// What the editor marks: values that count otherwise than they look, and retail prices that ask for a second look.
#include "model/amount_reading.h"
#include "model/gbk.h"
#include "quote/quote_marks.h"

#include <QTest>

using namespace velnor;
using C = ComponentCategory;

class TestQuoteMarks : public QObject {
    Q_OBJECT
private slots:
    void amountReading_data();
    void amountReading();
    void lineMarks_data();
    void lineMarks();
};

// The table expects three readings of each text. isPlainAmount takes digits with at most one
// point, including full-width forms and surrounding spaces. isPlainQuantity also needs a whole
// count above zero. startsWithNumber only needs a leading number, so "1,299", "-1", "1e3" and
// "12元" all pass it.
void TestQuoteMarks::amountReading_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("plainAmount");
    QTest::addColumn<bool>("plainQuantity");
    QTest::addColumn<bool>("number");
    // Columns in order: plain amount, plain quantity, starts with a number.
    auto row = [](const char* name, const QByteArray& text, bool amount, bool quantity, bool number) {
        QTest::newRow(name) << text << amount << quantity << number;
    };
    row("whole", "1299", true, true, true);
    row("decimal", "12.5", true, false, true);
    row("spaces around", " 12 ", true, true, true);
    row("full-width digits", gbk("１２"), true, true, true);
    row("full-width point", gbk("１２．５"), true, false, true);
    row("trailing point", "12.", true, true, true);
    row("leading point", ".5", true, false, true);
    // Zero is a plain amount but not a plain quantity.
    row("zero", "0", true, false, true);
    // A comma makes the text no plain amount, yet it still starts with a number. This matches the
    // marks below, which count "1,000" as 1.
    row("thousands comma", "1,299", false, false, true);
    row("two points", "1.2.3", false, false, true);
    row("negative", "-1", false, false, true);
    row("plus sign", "+5", false, false, true);
    row("exponent", "1e3", false, false, true);
    row("unit after", gbk("12元"), false, false, true);
    row("letters", "abc", false, false, false);
    row("price on request", gbk("价格电询"), false, false, false);
    row("empty", "", false, false, false);
    // A point or a sign alone starts no number.
    row("point alone", ".", false, false, false);
    row("sign alone", "-", false, false, false);
}

void TestQuoteMarks::amountReading() {
    QFETCH(QByteArray, text);
    QFETCH(bool, plainAmount);
    QFETCH(bool, plainQuantity);
    QFETCH(bool, number);
    QCOMPARE(isPlainAmount(text), plainAmount);
    QCOMPARE(isPlainQuantity(text), plainQuantity);
    QCOMPARE(startsWithNumber(text), number);
}

// Each row fills one line of the sheet and gives typedFor, the model the retail price was typed
// for. It then names a piece of text that each of the three marks must contain.
void TestQuoteMarks::lineMarks_data() {
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("cost");
    QTest::addColumn<QByteArray>("quantity");
    QTest::addColumn<QByteArray>("retail");
    QTest::addColumn<QByteArray>("typedFor");
    // What each mark must say (a part of its text), or empty for no mark.
    QTest::addColumn<QString>("quantityMark");
    QTest::addColumn<QString>("costMark");
    QTest::addColumn<QString>("retailMark");
    auto row = [](const char* name, const char* model, const char* cost, const char* quantity, const char* retail,
                  const char* typedFor, const char* q, const char* c, const char* r) {
        // Sheet fields go through gbk, as the sheet stores them. Expected marks stay UTF-8
        // QStrings, checked by containment.
        QTest::newRow(name) << gbk(model) << gbk(cost) << gbk(quantity) << gbk(retail) << gbk(typedFor)
                            << QString::fromUtf8(q) << QString::fromUtf8(c) << QString::fromUtf8(r);
    };
    row("a line as it should be", "B760M", "899", "1", "999", "B760M", "", "", "");
    row("an empty line", "", "", "1", "", "", "", "", "");
    // A quantity that is a number but not a whole count still counts by its value. The mark says
    // what it is counted as.
    row("quantity 2.5", "B760M", "899", "2.5", "", "", "“2.5”按 2.5 计算，不是整数件数", "", "");
    row("quantity -1", "B760M", "899", "-1", "", "", "“-1”按 -1 计算", "", "");
    row("quantity abc", "B760M", "899", "abc", "", "", "“abc”不是数字，按 0 计算", "", "");
    row("quantity 1,000", "B760M", "899", "1,000", "", "", "“1,000”按 1 计算", "", "");
    row("quantity empty", "B760M", "899", "", "", "", "数量为空，按 0 计算", "", "");
    row("quantity 0", "B760M", "899", "0", "", "", "数量为 0", "", "");
    // 1799 in the quantity box is marked as a likely price, while 99 in the next row passes.
    row("a price typed into the quantity box", "i5", "1099", "1799", "", "", "是不是把价格输进了数量框", "", "");
    row("quantity 99 is fine", "i5", "1099", "99", "", "", "", "", "");
    // A full-width 2 reads as 2, so no mark.
    row("full-width quantity", "i5", "1099", "２", "", "", "", "", "");
    row("price on request", "RTX", "价格电询", "1", "", "", "", "“价格电询”不是数字，按 0 计算", "");
    row("cost 1,299", "RTX", "1,299", "1", "", "", "", "“1,299”按 1 计算", "");
    // Without a model, the cost is not marked even when it is no number.
    row("no part, no cost mark", "", "价格电询", "1", "", "", "", "", "");
    row("retail 1,299", "RTX", "999", "1", "1,299", "RTX", "", "", "零售价“1,299”按 1 计算");
    row("retail abc", "RTX", "999", "1", "abc", "RTX", "", "", "零售价“abc”不是数字，按 0 计算");
    // Only the 不是数字 part of the mark is required.
    row("retail an emoji becomes in GBK", "RTX", "999", "1", "?", "RTX", "", "", "不是数字");
    // 899 below a cost of 999 is marked. 999 equal to the cost, in the next row, is not.
    row("retail below cost", "RTX", "999", "1", "899", "RTX", "", "", "零售价低于成本价 999");
    row("retail equal to cost is fine", "RTX", "999", "1", "999", "RTX", "", "", "");
    // typedFor names a different model than the line now holds, so the retail price is marked as
    // typed for the previous part.
    row("retail kept from the previous part", "RTX 4070", "3999", "1", "3599", "RTX 4060", "", "",
        "零售价是为上一个配件“RTX 4060”填的");
    row("kept and below the new cost", "RTX 4070", "3999", "1", "2599", "RTX 4060", "", "", "低于成本价 3999");
    // An empty typedFor gets no "previous part" mark, even though the line now has a model.
    row("typed on an empty line, part chosen after", "RTX", "999", "1", "1299", "", "", "", "");
    row("retail on a line without part", "", "", "1", "100", "", "", "", "");
    // With a cost that is no number, the cost box carries the mark and the retail price gets none.
    row("retail below a cost that is no number", "RTX", "价格电询", "1", "100", "RTX", "", "不是数字", "");
}

void TestQuoteMarks::lineMarks() {
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, cost);
    QFETCH(QByteArray, quantity);
    QFETCH(QByteArray, retail);
    QFETCH(QByteArray, typedFor);
    QFETCH(QString, quantityMark);
    QFETCH(QString, costMark);
    QFETCH(QString, retailMark);
    QuoteSheet sheet;
    // Only the Xk line is filled. Every other line stays as a new QuoteSheet leaves it, which the
    // closing loop depends on.
    QuoteLine& line = sheet.line(C::Xk);
    line.model = model;
    line.costPrice = cost;
    line.quantity = quantity;
    line.retailPrice = retail;
    // typed holds, by category index, the model each retail price was typed for. All entries
    // except Xk stay empty.
    std::array<QByteArray, kCategoryCount> typed;
    typed[size_t(categoryIndex(C::Xk))] = typedFor;
    const auto marks = quoteMarks(sheet, typed);
    const LineMarks& mark = marks[size_t(categoryIndex(C::Xk))];
    // An empty expectation demands no mark at all. Otherwise the mark need only contain the
    // expected piece, so its other wording may change.
    const auto check = [](const QString& actual, const QString& expected) {
        return expected.isEmpty() ? actual.isEmpty() : actual.contains(expected);
    };
    // On failure the actual mark is printed.
    QVERIFY2(check(mark.quantity, quantityMark), qPrintable(mark.quantity));
    QVERIFY2(check(mark.costPrice, costMark), qPrintable(mark.costPrice));
    QVERIFY2(check(mark.retailPrice, retailMark), qPrintable(mark.retailPrice));
    // The other lines, empty with quantity 1, have no mark.
    for (C c : canonicalOrder()) {
        if (c != C::Xk) {
            QCOMPARE(marks[size_t(categoryIndex(c))], LineMarks{});
        }
    }
}

QTEST_APPLESS_MAIN(TestQuoteMarks)
#include "tst_quote_marks.moc"
