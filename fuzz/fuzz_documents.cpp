// The quote documents and the print layout over random sheets.
//
// Each text of the sheet is any bytes. A document or printout of that sheet must be the one of the same
// sheet with every text replaced by a marker, with each marker then replaced by its text: texts go in
// verbatim, in fixed places, and nothing else on the page depends on them. The marker document also says
// which texts each document takes (each once) and which it leaves out. Printouts stay on one A4 page.
// recalculateQuote on a random sheet: totals only, the profit agreeing with the two totals as shown.

#include "model/amount.h"
#include "quote/print_layout.h"
#include "quote/quote_documents.h"
#include "quote/quote_sheet.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace velnor;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "fuzz_documents: %s [%s]\n", what, detail.left(400).toHex(' ').constData());
    std::abort();
}

// The texts of a sheet and the five extra lines, by name, so that sheets can be built from names.
enum Field { Model, Cost, Warranty, Quantity, Retail };
constexpr int kLineFields = 5;
constexpr int kTotals = 3; // cost total, retail total, profit
constexpr int kExtra = 5;
constexpr int kTexts = kCategoryCount * kLineFields + kTotals + kExtra;

struct Texts {
    std::array<QByteArray, kTexts> text;
    QByteArray& line(int category, Field field) { return text[size_t(category * kLineFields + field)]; }
    QByteArray& total(int which) { return text[size_t(kCategoryCount * kLineFields + which)]; }
    QByteArray& extra(int which) { return text[size_t(kCategoryCount * kLineFields + kTotals + which)]; }

    QuoteSheet sheet() {
        QuoteSheet s;
        for (int c = 0; c < kCategoryCount; ++c) {
            QuoteLine& l = s.lines[size_t(c)];
            l.model = line(c, Model);
            l.costPrice = line(c, Cost);
            l.warranty = line(c, Warranty);
            l.quantity = line(c, Quantity);
            l.retailPrice = line(c, Retail);
        }
        s.costTotal = total(0);
        s.retailTotal = total(1);
        s.profit = total(2);
        return s;
    }
    std::array<QByteArray, 5> extras() {
        std::array<QByteArray, 5> e;
        for (int i = 0; i < kExtra; ++i) {
            e[size_t(i)] = extra(i);
        }
        return e;
    }
};

// Markers are bytes no text of the marker sheet holds otherwise: \x01, two digits, \x02.
Texts markerTexts() {
    Texts t;
    for (int i = 0; i < kTexts; ++i) {
        char marker[5] = {'\x01', char('0' + i / 10), char('0' + i % 10), '\x02', 0};
        t.text[size_t(i)] = QByteArray(marker, 4);
    }
    return t;
}

// Replaces each marker in `layout` by its text; counts how often each marker occurs.
QByteArray substitute(const QByteArray& layout, Texts& texts, std::map<int, int>* seen = nullptr) {
    QByteArray out;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        if (layout[i] == '\x01' && i + 3 < layout.size() && layout[i + 3] == '\x02') {
            const int index = (layout[i + 1] - '0') * 10 + (layout[i + 2] - '0');
            if (index < 0 || index >= kTexts) {
                fail("a marker out of range in the marker document", layout);
            }
            out += texts.text[size_t(index)];
            if (seen) {
                ++(*seen)[index];
            }
            i += 3;
        } else {
            out += layout[i];
        }
    }
    return out;
}

// The texts (by index) that a document or printout must show, each exactly once.
std::set<int> expectedTexts(const std::set<Field>& lineFields, const std::set<int>& totals, bool extras) {
    std::set<int> out;
    for (int c = 0; c < kCategoryCount; ++c) {
        for (Field f : lineFields) {
            out.insert(c * kLineFields + f);
        }
    }
    for (int t : totals) {
        out.insert(kCategoryCount * kLineFields + t);
    }
    if (extras) {
        for (int e = 0; e < kExtra; ++e) {
            out.insert(kCategoryCount * kLineFields + kTotals + e);
        }
    }
    return out;
}

void checkUses(const std::map<int, int>& seen, const std::set<int>& expected, const char* what) {
    for (const auto& [index, count] : seen) {
        if (count != 1 || expected.count(index) == 0) {
            fail(what);
        }
    }
    if (seen.size() != expected.size()) {
        fail(what);
    }
}

ShopFooter footer() {
    return ShopFooter{"Shop", "0571-1", "0571-2", "http://shop.example", "Street 1", "(near)"};
}

void checkDocuments(Texts& texts) {
    Texts markers = markerTexts();
    const QuoteSheet sheet = texts.sheet();
    const QuoteSheet markerSheet = markers.sheet();

    struct Doc {
        bool copy;
        DocumentKind kind;
        std::set<Field> fields;
        std::set<int> totals;
    };
    const Doc docs[] = {
        {true, DocumentKind::CostList, {Quantity, Cost, Model}, {0}},
        {true, DocumentKind::RetailList, {Quantity, Retail, Model}, {1}},
        {true, DocumentKind::FullList, {Quantity, Cost, Model}, {0}}, // the copy layout has no full list
        {false, DocumentKind::CostList, {Quantity, Cost, Warranty, Model}, {0}},
        {false, DocumentKind::RetailList, {Quantity, Retail, Warranty, Model}, {1}},
        {false, DocumentKind::FullList, {Quantity, Cost, Retail, Warranty, Model}, {0, 1, 2}},
    };
    for (const Doc& d : docs) {
        const QByteArray layout =
            d.copy ? renderCopyLayout(d.kind, markerSheet) : renderFileLayout(d.kind, markerSheet, footer());
        std::map<int, int> seen;
        const QByteArray expected = substitute(layout, texts, &seen);
        checkUses(seen, expectedTexts(d.fields, d.totals, false), "a document takes other texts than its own");
        const QByteArray actual = d.copy ? renderCopyLayout(d.kind, sheet) : renderFileLayout(d.kind, sheet, footer());
        if (actual != expected) {
            fail("a document does not hold its texts verbatim in fixed places", actual);
        }
    }

    const std::array<QByteArray, 5> extras = texts.extras();
    const std::array<QByteArray, 5> markerExtras = markers.extras();
    for (PrintoutKind kind : {PrintoutKind::Cost, PrintoutKind::Retail, PrintoutKind::Full}) {
        for (bool withExtra : {false, true}) {
            const std::vector<PrintItem> layout = printLayout(kind, markerSheet, withExtra, markerExtras);
            const std::vector<PrintItem> actual = printLayout(kind, sheet, withExtra, extras);
            if (actual.size() != layout.size()) {
                fail("a printout's items depend on its texts");
            }
            std::map<int, int> seen;
            for (size_t i = 0; i < layout.size(); ++i) {
                if (actual[i].x != layout[i].x || actual[i].y != layout[i].y) {
                    fail("a printout's positions depend on its texts");
                }
                if (actual[i].x < 0 || actual[i].x >= 2100 || actual[i].y < 0 || actual[i].y > 1260) {
                    fail("a printout item is off its one A4 page");
                }
                if (actual[i].text != substitute(layout[i].text, texts, &seen)) {
                    fail("a printout does not hold its texts verbatim", actual[i].text);
                }
            }
            std::set<Field> fields{Quantity, Warranty, Model};
            if (kind != PrintoutKind::Retail) {
                fields.insert(Cost);
            }
            if (kind != PrintoutKind::Cost) {
                fields.insert(Retail);
            }
            const std::set<int> totals = kind == PrintoutKind::Full   ? std::set<int>{0, 1, 2}
                                         : kind == PrintoutKind::Cost ? std::set<int>{0}
                                                                      : std::set<int>{1};
            checkUses(seen, expectedTexts(fields, totals, withExtra), "a printout takes other texts than its own");
        }
    }
}

void checkRecalculation(Texts& texts) {
    QuoteSheet sheet = texts.sheet();
    const QuoteSheet before = sheet;
    recalculateQuote(sheet);
    for (size_t c = 0; c < sheet.lines.size(); ++c) {
        if (!(sheet.lines[c] == before.lines[c])) {
            fail("recalculateQuote changed a line");
        }
    }
    const QByteArray profit = NumberToText(TextToNumber(sheet.retailTotal) - TextToNumber(sheet.costTotal));
    if (sheet.profit != profit) {
        fail("the profit does not follow the totals as shown", sheet.profit);
    }
    QuoteSheet again = sheet;
    recalculateQuote(again);
    if (!(again == sheet)) {
        fail("recalculateQuote is not stable");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Texts texts;
    // Most texts short and many empty, as on a real sheet; any of them may be any bytes.
    for (QByteArray& text : texts.text) {
        const std::string bytes = input.ConsumeRandomLengthString(64);
        text = QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    checkDocuments(texts);
    checkRecalculation(texts);
    return 0;
}
