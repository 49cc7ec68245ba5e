/*
 * Builds test data for the book's tests: quote lines and a sample quote whose text fields all pass
 * through gbk, plus a clock that tests move by hand. storeOptions gives a store that clock's
 * now(), so the store reads the test's time, and the clock must outlive every store built from
 * those options.
 */
#pragma once
// Quotes and a clock for the book's tests.

#include "book/quote_record.h"
#include "book/quote_store.h"
#include "model/gbk.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace testing {

inline QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A clock the test moves by hand; stores and books read it through now().
struct TestClock {
    QDateTime time = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
    std::function<QDateTime()> now() {
        // The lambda captures this and reads time when called, so advanceMs or advanceDays after a
        // store is built change what it sees.
        return [this] { return time; };
    }
    void advanceMs(qint64 ms) { time = time.addMSecs(ms); }
    void advanceDays(int days) { time = time.addDays(days); }
};

// Omitted fields default to quantity "1" and empty retail price, platform and picture, each passed
// through gbk like the rest.
inline velnor::QuoteRecordLine line(const char* brand, const char* model, const char* price, const char* warranty,
                                    const char* quantity = "1", const char* retail = "", const char* platform = "",
                                    const char* picture = "") {
    velnor::QuoteRecordLine l;
    l.brand = velnor::gbk(brand);
    l.model = velnor::gbk(model);
    l.costPrice = velnor::gbk(price);
    l.warranty = velnor::gbk(warranty);
    l.quantity = velnor::gbk(quantity);
    l.retailPrice = velnor::gbk(retail);
    l.platform = velnor::gbk(platform);
    l.picture = velnor::gbk(picture);
    return l;
}

// A quote with a board, a CPU, memory and a monitor, customer fields as given.
inline velnor::QuoteRecord sampleQuote(const char* counter, const char* name = "", const char* phone = "",
                                       const char* note = "") {
    using velnor::ComponentCategory;
    velnor::QuoteRecord r;
    r.counter = counter;
    r.customerName = velnor::gbk(name);
    r.customerPhone = velnor::gbk(phone);
    r.note = velnor::gbk(note);
    // Writes the line for category c at categoryIndex(c); lines of categories not set here keep
    // their defaults.
    auto at = [&](ComponentCategory c) -> velnor::QuoteRecordLine& { return r.lines[velnor::categoryIndex(c)]; };
    at(ComponentCategory::Zb) = line("华硕", "TUF B760M-PLUS", "1099", "3年", "1", "1199", "Intel 1700", "zb1.jpg");
    at(ComponentCategory::Cpu) = line("", "i5-12400F", "899", "3年", "1", "950", "Intel 1700", "cpu1.jpg");
    at(ComponentCategory::Nc) = line("金士顿", "DDR4 16G 3200", "299", "终身", "2", "320", "", "nc1.jpg");
    at(ComponentCategory::Xsq) = line("AOC", "24G2 24寸", "899", "3年", "1", "999", "", "xsq1.jpg");
    return r;
}

// Only now is set; every other option keeps its default.
inline velnor::StoreOptions storeOptions(TestClock& clock) {
    velnor::StoreOptions o;
    o.now = clock.now();
    return o;
}

} // namespace testing
