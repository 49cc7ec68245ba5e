// A revision's lines in the one value the local book keeps them in, and back.
#include "book/packed_lines.h"
#include "book_fixture.h"

#include <QTest>

using namespace velnor;
using namespace testing;

// Lets a whole QuoteRecordLines array be a data column.
Q_DECLARE_METATYPE(velnor::QuoteRecordLines)

namespace {

// Fills two categories. The second has an empty quantity, which is the case the "emptied quantity"
// row names.
QuoteRecordLines someLines() {
    QuoteRecordLines lines;
    lines[categoryIndex(ComponentCategory::Zb)] =
        line("华硕", "TUF B760M-PLUS", "1099", "3年", "1", "1199", "Intel 1700", "zb1.jpg");
    lines[categoryIndex(ComponentCategory::Yx)] = line("漫步者", "R101V", "99", "1年", "", "129");
    return lines;
}

} // namespace

class TestPackedLines : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<QuoteRecordLines>("lines");
        QTest::newRow("none") << QuoteRecordLines();
        QTest::newRow("two, an emptied quantity") << someLines();
        QuoteRecordLines all;
        for (int c = 0; c < kCategoryCount; ++c)
            all[size_t(c)] = line("品牌", "型号", "100", "3年", "2", "120");
        QTest::newRow("all twelve") << all;
        QuoteRecordLines odd = someLines();
        // The explicit length of 6 keeps the NUL and the bytes after it. A C-string constructor
        // would stop at the NUL.
        odd[1].model = QByteArray("a\0b\n\t\\", 6);
        odd[2].picture = QByteArray(300, 'p');       // a length of two bytes
        odd[3].retailPrice = QByteArray(70000, '9'); // three
        odd[4].brand = "x";                          // only a brand, every other field empty
        odd[4].quantity.clear();
        QTest::newRow("NUL bytes, long fields, empty fields") << odd;
    }
    // Each category is compared separately, so a failure names that category's code.
    void roundTrip() {
        QFETCH(QuoteRecordLines, lines);
        const QByteArray packed = packLines(lines);
        QuoteRecordLines back;
        QVERIFY(unpackLines(packed, back));
        for (int c = 0; c < kCategoryCount; ++c)
            QVERIFY2(back[size_t(c)] == lines[size_t(c)], categoryInfo(ComponentCategory(c)).code);
        // A line with nothing in it takes no room.
        if (lines == QuoteRecordLines())
            QVERIFY(packed.isEmpty());
    }

    // Each row damages a good packing in one way, and unpacking must refuse it.
    void damagedBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = packLines(someLines());
        QTest::newRow("cut short in a field") << good.left(good.size() - 2);
        QTest::newRow("cut short in a length") << good.left(2);
        // Replaces the first byte, which is read as the first line's category, with
        // kCategoryCount. That is one past the last valid index.
        QTest::newRow("a category past the last") << QByteArray(1, char(kCategoryCount)) + good.mid(1);
        // Repeating the whole packing repeats each of its categories.
        QTest::newRow("a category twice") << good + good;
        QTest::newRow("a length past the end") << QByteArray("\x00\x7f", 2);
        QTest::newRow("a length of too many bytes") << QByteArray("\x00\xff\xff\xff\xff\xff\x01", 7);
    }
    // A refused unpack returns false; what it leaves in lines is not checked.
    void damagedBytes() {
        QFETCH(QByteArray, bytes);
        QuoteRecordLines lines;
        QVERIFY(!unpackLines(bytes, lines));
    }
};

// Nothing here needs an application object, so the appless main suffices.
QTEST_APPLESS_MAIN(TestPackedLines)
#include "tst_packed_lines.moc"
