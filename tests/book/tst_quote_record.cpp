// The quote book's plain core: the record and its totals, numbers, shown status, the working quote's form,
// the search's folding and tokens, and the CSV text.
#include "book_fixture.h"

#include "book/quote_csv.h"
#include "book/quote_numbering.h"
#include "book/search_text.h"
#include "book/working_quote.h"
#include "model/amount.h"
#include "model/counter_code.h"

#include <QTest>

using namespace velnor;
using namespace testing;

// Both enums are columns of the shownStatus data table, and QTest::addColumn and QFETCH can only
// carry types that are declared as metatypes.
Q_DECLARE_METATYPE(velnor::QuoteStatus)
Q_DECLARE_METATYPE(velnor::ShownStatus)

class TestQuoteRecord : public QObject {
    Q_OBJECT

private slots:
    void totalsAreTheEditors();
    // Each name_data slot fills a QTest table, and QtTest then runs the slot of the same name once
    // for each row, with QFETCH reading that row's columns.
    void amountInFen_data();
    void amountInFen();
    void numbers_data();
    void numbers();
    void notNumbers_data();
    void notNumbers();
    void counterCodeFromHostName_data();
    void counterCodeFromHostName();
    void shownStatus_data();
    void shownStatus();
    void workingQuoteFromTheWindows();
    void linesOfTheEditorKeepOnlyMatchingIdentity();
    void searchTokens();
    void searchWords();
    void csvField_data();
    void csvField();
    void csvRows();
};

// The record's own totals come from computeTotals and the sheet's from recalculateQuote, and all
// three totals must come out as the same byte text.
void TestQuoteRecord::totalsAreTheEditors() {
    QuoteRecord r = sampleQuote("PC1");
    // 0.1 and 0.2 on two lines make the expected "3788.3" check that the total prints as a short
    // decimal with no binary-fraction tail.
    r.lines[categoryIndex(ComponentCategory::Yx)].retailPrice = "0.1";
    r.lines[categoryIndex(ComponentCategory::Srq)].retailPrice = "0.2";
    computeTotals(r);
    // The same functions as the editor: its sheet over the same texts gives the same totals.
    QuoteSheet sheet;
    // The record line's fields go into QuoteLine's aggregate in the order model, cost, warranty,
    // quantity, retail, which is the order the later tests in this file also use.
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& l = r.lines[categoryIndex(c)];
        sheet.line(c) = QuoteLine{l.model, l.costPrice, l.warranty, l.quantity, l.retailPrice};
    }
    recalculateQuote(sheet);
    QCOMPARE(r.costTotal, sheet.costTotal);
    QCOMPARE(r.retailTotal, sheet.retailTotal);
    QCOMPARE(r.profit, sheet.profit);
    QCOMPARE(r.retailTotal, QByteArray("3788.3")); // 1199 + 950 + 640 + 999 + 0.2 + 0.1, in canonical order
    // The capitals text must be exactly what AmountInCapitals gives for the numeric total.
    QCOMPARE(r.retailCapitals, AmountInCapitals(3788.3));
    // sheetOf rebuilds a sheet from the stored lines, and that sheet must reach the same retail
    // total, so going from lines to sheet and back keeps the totals.
    QCOMPARE(sheetOf(r.lines).retailTotal, r.retailTotal);
}

// A fen is a hundredth of a yuan, so "2397" gives 239700 and "0.3" gives 30.
void TestQuoteRecord::amountInFen_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("fen");
    QTest::newRow("whole") << QByteArray("2397") << qint64(239700);
    QTest::newRow("cents") << QByteArray("0.3") << qint64(30);
    QTest::newRow("negative profit") << QByteArray("-12.05") << qint64(-1205);
    // 0.125 yuan is 12.5 fen, and the half is rounded away from zero to 13, not down to 12.
    QTest::newRow("half a fen rounds away from zero") << QByteArray("0.125") << qint64(13);
    // Text that cannot be read as a number gives 0 fen, not an error.
    QTest::newRow("not a number") << QByteArray("abc") << qint64(0);
    QTest::newRow("overflow text") << gbk("溢出") << qint64(0);
    // Full-width digits are read as their ASCII forms, so "１２" is 12 yuan, which is 1200 fen.
    QTest::newRow("full-width") << gbk("１２") << qint64(1200);
    // 9e13 yuan is 9e15 fen, and that is the clamp on both sides. 1e20 yuan would be 1e22 fen,
    // which is past qint64's limit of about 9.22e18.
    QTest::newRow("beyond 9e13 yuan is clamped") << QByteArray("1e20") << qint64(9000000000000000);
    QTest::newRow("and below") << QByteArray("-1e20") << qint64(-9000000000000000);
}

// The call is qualified with velnor:: because the slot itself has the name amountInFen.
void TestQuoteRecord::amountInFen() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, fen);
    QCOMPARE(velnor::amountInFen(text), fen);
}

// A number is counter, then the day as yyyyMMdd, then a zero-padded four-digit serial, and from
// revision 2 on a "-revision" suffix.
void TestQuoteRecord::numbers_data() {
    QTest::addColumn<QByteArray>("counter");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QByteArray>("number");
    auto row = [](const char* name, const char* counter, QDate day, int serial, int revision, const char* number) {
        QTest::newRow(name) << QByteArray(counter) << day << serial << revision << QByteArray(number);
    };
    row("first of the day", "PC1", QDate(2024, 3, 5), 1, 1, "PC1-20240305-0001");
    row("revision 2", "PC1", QDate(2024, 3, 5), 1, 2, "PC1-20240305-0001-2");
    row("revision 999", "PC1", QDate(2024, 12, 31), 12, 999, "PC1-20241231-0012-999");
    // A serial past 9999 is printed in full with five digits instead of wrapping round.
    row("past 9999 a day", "PC1", QDate(2024, 3, 5), 12345, 1, "PC1-20240305-12345");
    // The counter holds dashes of its own, yet parseQuoteNumber must still give back "shop-a-2"
    // whole.
    row("counter with dashes", "shop-a-2", QDate(2024, 3, 5), 7, 3, "shop-a-2-20240305-0007-3");
    // A counter made only of digits must not be read as part of the date.
    row("counter of digits", "2", QDate(2024, 3, 5), 7, 1, "2-20240305-0007");
}

void TestQuoteRecord::numbers() {
    QFETCH(QByteArray, counter);
    QFETCH(QDate, day);
    QFETCH(int, serial);
    QFETCH(int, revision);
    QFETCH(QByteArray, number);
    // All three paths must agree: building the number from its parts, QuoteRecord::number on the
    // record's fields, and parsing the number back into the same four parts.
    QCOMPARE(quoteNumber(baseQuoteNumber(counter, day, serial), revision), number);
    QuoteRecord r;
    r.counter = counter;
    r.day = day;
    r.serial = serial;
    r.revision = revision;
    QCOMPARE(r.number(), number);
    const std::optional<QuoteNumberParts> parts = parseQuoteNumber(number);
    QVERIFY(parts);
    QCOMPARE(*parts, (QuoteNumberParts{counter, day, serial, revision}));
}

void TestQuoteRecord::notNumbers_data() {
    QTest::addColumn<QByteArray>("text");
    // Each of these texts breaks one rule. Some lack parts, one has month 13, one a seven-digit
    // date, one a three-digit serial, one serial 0, one an empty counter, one a space in the
    // counter. Others have an explicit "-1" suffix, a leading zero, a non-digit suffix, or
    // revision 1000, which is past the 999 that is accepted.
    for (const char* text : {"", "PC1", "PC1-20240305", "PC1-20241305-0001", "PC1-2024035-0001", "PC1-20240305-001",
                             "PC1-20240305-0000", "-20240305-0001", "PC 1-20240305-0001", "PC1-20240305-0001-1",
                             "PC1-20240305-0001-02", "PC1-20240305-0001-x", "PC1-20240305-0001-1000"})
        QTest::newRow(text) << QByteArray(text);
}

void TestQuoteRecord::notNumbers() {
    QFETCH(QByteArray, text);
    // For every row parseQuoteNumber gives an empty optional.
    QVERIFY(!parseQuoteNumber(text));
}

// Only the first dot-separated label is kept, and any byte that is not allowed becomes a dash.
// Dashes at the ends are dropped and the result is cut to 24 bytes. If nothing is left, the code
// is "VELNOR".
void TestQuoteRecord::counterCodeFromHostName_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("plain") << QByteArray("counter1") << QByteArray("counter1");
    QTest::newRow("first label only") << QByteArray("pc-3.shop.example") << QByteArray("pc-3");
    QTest::newRow("other bytes become dashes") << QByteArray("pc 3+a") << QByteArray("pc-3-a");
    QTest::newRow("no dash at the ends") << QByteArray("-pc-") << QByteArray("pc");
    QTest::newRow("cut to 24") << QByteArray("abcdefghijklmnopqrstuvwxyz") << QByteArray("abcdefghijklmnopqrstuvwx");
    QTest::newRow("nothing usable") << QByteArray("---") << QByteArray("VELNOR");
    QTest::newRow("empty") << QByteArray() << QByteArray("VELNOR");
    // Every byte of the GBK host name is outside ASCII, so every byte becomes a dash. Trimming
    // then leaves nothing, and the result is the fallback.
    QTest::newRow("non-ASCII host") << gbk("收银台") << QByteArray("VELNOR");
}

void TestQuoteRecord::counterCodeFromHostName() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, code);
    QCOMPARE(velnor::counterCodeFromHostName(host), code);
    // Every expected code, the fallback included, must also pass isValidCounterCode, so whatever
    // the host name is, a usable code comes out.
    QVERIFY(isValidCounterCode(code));
}

void TestQuoteRecord::shownStatus_data() {
    QTest::addColumn<QuoteStatus>("status");
    QTest::addColumn<bool>("latest");
    QTest::addColumn<QDate>("validUntil");
    QTest::addColumn<ShownStatus>("shown");
    QTest::addColumn<QString>("text");
    // The paired slot passes this same day as today, so every validUntil below is set relative to
    // 15 March.
    const QDate today(2024, 3, 15);
    QTest::newRow("draft") << QuoteStatus::Draft << true << today << ShownStatus::Draft << u("草稿");
    // A validUntil equal to today still counts as valid, and expiry starts on the next day.
    QTest::newRow("valid through today") << QuoteStatus::Sent << true << today << ShownStatus::Sent << u("已发出");
    QTest::newRow("sent past its date") << QuoteStatus::Sent << true << today.addDays(-1) << ShownStatus::Expired
                                        << u("已过期");
    // Expiry applies to drafts as well as to sent quotes.
    QTest::newRow("draft past its date") << QuoteStatus::Draft << true << today.addDays(-30) << ShownStatus::Expired
                                         << u("已过期");
    QTest::newRow("accepted never expires")
        << QuoteStatus::Accepted << true << today.addDays(-1) << ShownStatus::Accepted << u("已成交");
    QTest::newRow("declined never expires")
        << QuoteStatus::Declined << true << today.addDays(-1) << ShownStatus::Declined << u("未成交");
    // Not being the latest revision outweighs every stored status, Accepted included.
    QTest::newRow("an earlier revision is superseded")
        << QuoteStatus::Accepted << false << today << ShownStatus::Superseded << u("已作废");
    // When a quote is both superseded and past its date, Superseded takes precedence over Expired.
    QTest::newRow("superseded before expired")
        << QuoteStatus::Sent << false << today.addDays(-9) << ShownStatus::Superseded << u("已作废");
}

void TestQuoteRecord::shownStatus() {
    QFETCH(QuoteStatus, status);
    QFETCH(bool, latest);
    QFETCH(QDate, validUntil);
    QFETCH(ShownStatus, shown);
    QFETCH(QString, text);
    QCOMPARE(velnor::shownStatus(status, latest, validUntil, QDate(2024, 3, 15)), shown);
    // shownStatusText gives GBK bytes, and fromGbk turns them into a QString so they can be
    // compared with the literal.
    QCOMPARE(fromGbk(shownStatusText(shown)), text);
}

// The working quote takes model, cost, warranty and identity from the selection. When a sheet is
// given, it also takes the sheet's typed quantity and retail price.
void TestQuoteRecord::workingQuoteFromTheWindows() {
    SelectionState selection;
    // The arguments are category, model, cost, warranty and an optional PartIdentity of brand,
    // platform and picture.
    selection.set(ComponentCategory::Zb, gbk("B760M"), "1099", gbk("3年"),
                  PartIdentity{gbk("华硕"), "LGA1700", "zb.jpg"});
    selection.set(ComponentCategory::Yx, gbk("小音箱"), "59", "1y");
    QuoteSheet sheet;
    sheet.line(ComponentCategory::Zb).quantity = "2";
    sheet.line(ComponentCategory::Zb).retailPrice = "1150";
    sheet.line(ComponentCategory::Js).retailPrice = "30";

    // With no sheet, the quantity falls back to "1", and identity still comes from the selection.
    const WorkingQuote closedEditor = workingQuoteFrom(selection, nullptr);
    QCOMPARE(closedEditor.lines[categoryIndex(ComponentCategory::Zb)].quantity, QByteArray("1"));
    QCOMPARE(closedEditor.lines[categoryIndex(ComponentCategory::Zb)].brand, gbk("华硕"));
    QCOMPARE(closedEditor.lines[categoryIndex(ComponentCategory::Zb)].platform, QByteArray("LGA1700"));
    // The category priced only on the sheet stays empty, because that sheet is not passed.
    QVERIFY(closedEditor.lines[categoryIndex(ComponentCategory::Js)].isEmpty());

    // The third argument becomes originId. The sheet's quantity and retail price override the
    // defaults, even on a category that has no selected part.
    const WorkingQuote w = workingQuoteFrom(selection, &sheet, "origin-id");
    QCOMPARE(w.originId, QByteArray("origin-id"));
    QCOMPARE(w.lines[categoryIndex(ComponentCategory::Zb)].quantity, QByteArray("2"));
    QCOMPARE(w.lines[categoryIndex(ComponentCategory::Zb)].retailPrice, QByteArray("1150"));
    QCOMPARE(w.lines[categoryIndex(ComponentCategory::Js)].retailPrice, QByteArray("30"));
    QVERIFY(!w.isEmpty());
    QVERIFY(WorkingQuote{}.isEmpty());

    // And back: the selection's entries with their identity, the editor's typed values.
    SelectionState restored;
    // The target selection already holds an entry that w does not have. restoreSelection must
    // clear it, since the loop needs every category to equal the original.
    restored.set(ComponentCategory::Nc, "old", "1", "1");
    restoreSelection(w, restored);
    for (ComponentCategory c : canonicalOrder())
        QCOMPARE(restored.get(c), selection.get(c));
    // editorSheetOf rebuilds the editor's sheet from w and recomputes its totals from the restored
    // quantities.
    const QuoteSheet back = editorSheetOf(w);
    QCOMPARE(back.line(ComponentCategory::Zb).quantity, QByteArray("2"));
    QCOMPARE(back.line(ComponentCategory::Js).retailPrice, QByteArray("30"));
    QCOMPARE(back.costTotal, QByteArray("2257")); // 2 × 1099 + 59
    // Encoding and then decoding must give back a working quote equal to w.
    QCOMPARE(decodeWorkingQuote(encodeWorkingQuote(w)), std::optional<WorkingQuote>(w));
}

void TestQuoteRecord::linesOfTheEditorKeepOnlyMatchingIdentity() {
    SelectionState selection;
    selection.set(ComponentCategory::Cpu, "i5", "899", "3y", PartIdentity{{}, "LGA1700", "cpu.jpg"});
    selection.set(ComponentCategory::Xk, "RTX 4060", "2399", "3y", PartIdentity{"brand", {}, "xk.jpg"});
    QuoteSheet sheet;
    sheet.line(ComponentCategory::Cpu) = QuoteLine{"i5", "899", "3y", "1", "950"};
    // The editor still shows the graphics card chosen before the last tick.
    sheet.line(ComponentCategory::Xk) = QuoteLine{"RTX 3060", "1999", "3y", "1", ""};
    // The first category's model is the same as the selected "i5", so it gets its platform. The
    // other category's sheet model "RTX 3060" differs from the selected "RTX 4060", so its brand
    // and picture are left empty, not put under the wrong part.
    const QuoteRecordLines lines = linesOf(sheet, selection);
    QCOMPARE(lines[categoryIndex(ComponentCategory::Cpu)].platform, QByteArray("LGA1700"));
    QCOMPARE(lines[categoryIndex(ComponentCategory::Cpu)].retailPrice, QByteArray("950"));
    QCOMPARE(lines[categoryIndex(ComponentCategory::Xk)].model, QByteArray("RTX 3060"));
    QVERIFY(lines[categoryIndex(ComponentCategory::Xk)].brand.isEmpty());
    QVERIFY(lines[categoryIndex(ComponentCategory::Xk)].picture.isEmpty());
}

void TestQuoteRecord::searchTokens() {
    // Each character becomes its code point in lowercase hex, and letters are lowered first, so
    // "Ab" gives 61 62. Pairs join two neighbours with "g" and quads join four. A "z" stands
    // between fields. The empty field and the one-character field give no pairs, and only "12345"
    // is long enough for quads.
    const SearchTokens t = velnor::searchTokens({u("王芳"), u(""), u("Ab"), u("x"), u("12345")});
    // Runs per field, kept apart by a break; single characters of every field.
    QCOMPARE(t.singles, QByteArray("738b 82b3 61 62 78 31 32 33 34 35"));
    QCOMPARE(t.pairs, QByteArray("738bg82b3 z 61g62 z 31g32 32g33 33g34 34g35"));
    QCOMPARE(t.quads, QByteArray("31g32g33g34 32g33g34g35"));
    // The query's length chooses the column: one character searches singles, three search pairs,
    // five search quads. An empty query gives an empty expression.
    QCOMPARE(searchMatchExpression(u("王")), QByteArray("singles : \"738b\""));
    QCOMPARE(searchMatchExpression(u("王芳x")), QByteArray("pairs : \"738bg82b3 82b3g78\""));
    // The typed "x" is folded the same way as stored text, giving 78 in the last quad.
    QCOMPARE(searchMatchExpression(u("1234x")), QByteArray("quads : \"31g32g33g34 32g33g34g78\""));
    QCOMPARE(searchMatchExpression(u("")), QByteArray());
    // A character beyond the basic plane is one character, not two halves.
    QCOMPARE(velnor::searchTokens({u("𠀀a")}).singles, QByteArray("20000 61"));
}

void TestQuoteRecord::searchWords() {
    // Words are split on ASCII and ideographic spaces, and full-width Latin letters are folded to
    // lowercase ASCII.
    QCOMPARE(velnor::searchWords(u("  ＲＴＸ　4060  王 ")), (QStringList{u("rtx"), u("4060"), u("王")}));
    // Text made only of whitespace gives no words at all.
    QCOMPARE(velnor::searchWords(u(" \t ")), QStringList());
    // Full-width letters and digits become lowercase ASCII, and the space between them stays.
    QCOMPARE(foldForSearch(u("ＡＢ１２ ｉ５")), u("ab12 i5"));
}

// A field is quoted when it holds a comma, a quote or a line break, and quotes inside it are
// doubled. Free text that begins with =, +, @ or - gets a leading apostrophe, so a spreadsheet
// reads it as text.
void TestQuoteRecord::csvField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("freeText");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << u("王芳") << true << QByteArray("王芳");
    QTest::newRow("comma quoted") << u("a,b") << true << QByteArray("\"a,b\"");
    QTest::newRow("quotes doubled") << u("24\"显示器") << true << QByteArray("\"24\"\"显示器\"");
    QTest::newRow("line break quoted") << u("一\r\n二") << true << QByteArray("\"一\r\n二\"");
    // Both rules apply at once: the apostrophe goes inside the quotes, and the formula's own
    // quotes are doubled.
    QTest::newRow("formula kept as text") << u("=HYPERLINK(\"x\")") << true << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
    QTest::newRow("plus") << u("+86 138") << true << QByteArray("'+86 138");
    QTest::newRow("at") << u("@SUM(A1)") << true << QByteArray("'@SUM(A1)");
    QTest::newRow("minus in free text") << u("-5") << true << QByteArray("'-5");
    // With freeText false, a leading minus stays, so a computed amount such as a negative profit
    // is still a number.
    QTest::newRow("computed amount stays a number") << u("-5") << false << QByteArray("-5");
    // A null QString gives an empty field.
    QTest::newRow("empty") << QString() << true << QByteArray();
}

void TestQuoteRecord::csvField() {
    QFETCH(QString, text);
    QFETCH(bool, freeText);
    QFETCH(QByteArray, field);
    QCOMPARE(velnor::csvField(text, freeText), field);
}

void TestQuoteRecord::csvRows() {
    // The note holds a comma, so the row must quote it.
    QuoteRecord r = sampleQuote("PC1", "王芳", "138", "备注, 有逗号");
    r.day = QDate(2024, 3, 15);
    r.serial = 3;
    r.revision = 2;
    r.createdMs = QDateTime(QDate(2024, 3, 15), QTime(9, 30)).toMSecsSinceEpoch();
    r.changedMs = r.createdMs;
    r.validUntil = QDate(2024, 3, 22);
    computeTotals(r);
    const QByteArray start = csvStart();
    // csvStart begins with the UTF-8 byte order mark, followed by one header line that ends in CR
    // LF.
    QVERIFY(start.startsWith("\xEF\xBB\xBF"));
    QVERIFY(start.endsWith("\r\n"));
    // The three mark bytes are skipped and the CR LF is trimmed before the header's names are
    // counted.
    const int columns = int(start.mid(3).trimmed().split(',').size());
    QCOMPARE(columns, 24);

    // 16 March is within validUntil (22 March), so the rows show the draft status.
    const QByteArray rows = velnor::csvRows(r, QDate(2024, 3, 16));
    // Splitting on LF leaves a CR at the end of each row and an empty last piece.
    QList<QByteArray> lines = rows.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // ends with CR LF
    QCOMPARE(lines.size(), 4);                // one per line of the quote, in canonical order
    // The row begins with number, revision, shown status, counter, created and changed times,
    // valid-until, name, phone, the quoted note, an empty column, and then the cost, retail and
    // profit totals.
    QVERIFY(lines[0].startsWith("PC1-20240315-0003-2,2,草稿,PC1,2024-03-15 09:30:00,2024-03-15 09:30:00,2024-03-22,"
                                "王芳,138,\"备注, 有逗号\",,3495,3788,293,"));
    // It ends with the line's category, brand, model, platform, picture, cost, warranty, quantity
    // and retail price.
    QVERIFY(lines[0].endsWith(",主板,华硕,TUF B760M-PLUS,Intel 1700,zb1.jpg,1099,3年,1,1199\r"));
    QVERIFY(lines[1].contains(",CPU,,i5-12400F,"));
    QVERIFY(lines[3].contains(",显示器,AOC,"));
    for (const QByteArray& line : lines)
        QCOMPARE(line.count(',') - 1, columns - 1); // the one quoted comma of the note
    // Shown on a later day it is expired; a quote with no lines gets one row.
    QuoteRecord empty = r;
    empty.lines = {};
    // 23 March is the day after validUntil, so the shown status is expired. A quote with no lines
    // still gives exactly one row.
    const QByteArray emptyRows = velnor::csvRows(empty, QDate(2024, 3, 23));
    QCOMPARE(emptyRows.count("\r\n"), 1);
    QVERIFY(emptyRows.contains(",已过期,"));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestQuoteRecord)
#include "tst_quote_record.moc"
