// Prices are read on every recalculation: reading an ASCII price must not touch the heap.
#include "model/amount.h"
#include "model/gbk.h"

#include <QTest>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VELNOR_COUNTS_ALLOCATIONS 0
#else
#define VELNOR_COUNTS_ALLOCATIONS 1
// Every malloc of this process passes here (operator new and Qt's containers included); free stays glibc's,
// which takes what __libc_malloc gave.
extern "C" void* __libc_malloc(size_t size);
namespace {
thread_local int g_allocations = 0;
}
extern "C" void* malloc(size_t size) {
    ++g_allocations;
    return __libc_malloc(size);
}
#endif

class TestAmountAllocations : public QObject {
    Q_OBJECT
private slots:
    void noHeapForAsciiText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("integer price") << QByteArray("3588");
        QTest::newRow("decimal price") << QByteArray("1234.50");
        QTest::newRow("signed, spaced") << QByteArray("  -12.5");
        QTest::newRow("exponent") << QByteArray("1.5e3");
        QTest::newRow("exponent letter without digits") << QByteArray("12e+");
        QTest::newRow("long exponent") << QByteArray("1e0000000000000000005");
        QTest::newRow("trailing text") << QByteArray("599 yuan");
        QTest::newRow("no number") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("forty digits") << QByteArray("1234567890123456789012345678901234567890");
        QTest::newRow("full-width digits") << velnor::gbk("１２３．５");
    }
    void noHeapForAsciiText() {
#if !VELNOR_COUNTS_ALLOCATIONS
        QSKIP("the sanitizer owns malloc in this build");
#else
        QFETCH(QByteArray, text);
        volatile double number = 0;
        volatile int32_t integer = 0;
        const int before = g_allocations;
        number = velnor::TextToNumber(text);
        integer = velnor::TextToInteger(text);
        const int allocations = g_allocations - before;
        (void)number;
        (void)integer;
        QCOMPARE(allocations, 0);
#endif
    }

    // The counter itself must see what it is meant to see, or the test above proves nothing.
    void counterSeesAllocations() {
#if !VELNOR_COUNTS_ALLOCATIONS
        QSKIP("the sanitizer owns malloc in this build");
#else
        const int before = g_allocations;
        QByteArray folded = velnor::FoldFullWidth(QByteArray("3588"));
        QVERIFY(g_allocations > before);
        QCOMPARE(folded, QByteArray("3588"));
#endif
    }
};

QTEST_APPLESS_MAIN(TestAmountAllocations)
#include "tst_amount_allocations.moc"
