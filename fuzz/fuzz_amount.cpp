// The five amount conversions over any bytes.
//
// The input is read two ways: as a typed amount text (FoldFullWidth, TextToNumber, TextToInteger), and, its
// first eight bytes, as a double. For the number read from the text and for that double:
// - NumberToText and TextToNumber round trip: the text read back agrees with the number to 13 significant
//   digits, and writing it again gives the same text;
// - AmountInCapitals is well formed, and read back with a parser of capital-money words of our own it gives
//   the amount to the fen, with 负 and 整 where they belong.
// TextToNumber itself is checked against strtod on the prefix that a separate scanner accepts.

#include "model/amount.h"
#include "model/gbk.h"

#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace velnor;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail) {
    std::fprintf(stderr, "fuzz_amount: %s: [%s]\n", what, detail.toHex(' ').constData());
    std::abort();
}

// ---- TextToNumber against strtod

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number an amount text means: after folding and leading white space, an optional sign, digits with at
// most one point and at least one digit, and an exponent letter (e, E, d, D) only when digits follow it.
double referenceNumber(const QByteArray& folded) {
    std::string text(folded.constData(), size_t(folded.size()));
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    std::string prefix;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        prefix += text[i++];
    }
    size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        prefix += c;
    }
    if (digits == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponent += text[j++];
        }
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                exponent += text[j++];
            }
            prefix += exponent;
        }
    }
    errno = 0;
    return std::strtod(prefix.c_str(), nullptr);
}

// ---- NumberToText round trip

void checkNumberText(double x) {
    const QByteArray text = NumberToText(x);
    if (!std::isfinite(x)) {
        if (text != gbk("溢出")) {
            fail("NumberToText of an infinite or NaN value is not 溢出", text);
        }
        return;
    }
    const double back = TextToNumber(text);
    // 13 significant digits: within half a unit of the 13th digit, at most 5e-13 of the value, plus a few
    // units in the last place for rounding to 17 digits first and for reading the text back, plus the
    // spacing of subnormal numbers.
    const double allowed = std::fabs(x) * 5.005e-13 + 4.9406564584124654e-324;
    if (!(std::fabs(back - x) <= allowed)) {
        fail("TextToNumber(NumberToText(x)) is not x to 13 digits", text);
    }
    if (NumberToText(back) != text) {
        fail("NumberToText(TextToNumber(text)) is not the text", text);
    }
}

// ---- AmountInCapitals read back

const QString kDigits = QStringLiteral(u"零壹贰叁肆伍陆柒捌玖");

int digitOf(QChar c) {
    return int(kDigits.indexOf(c));
}

// A run of digits and 拾佰仟 below 万: each digit but the last carries a unit, units fall from left to
// right, 零 stands only between two digits. nullopt when malformed.
std::optional<int64_t> section(QStringView s) {
    int64_t value = 0;
    int lastUnit = 10000;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'零') {
            if (i + 1 >= s.size() || digitOf(s[i + 1]) <= 0) {
                return std::nullopt;
            }
            continue;
        }
        const int d = digitOf(s[i]);
        if (d <= 0) {
            return std::nullopt;
        }
        int unit = 1;
        if (i + 1 < s.size() && digitOf(s[i + 1]) < 0) {
            const QChar u = s[++i];
            unit = u == u'拾' ? 10 : u == u'佰' ? 100 : u == u'仟' ? 1000 : 0;
            if (unit == 0) {
                return std::nullopt;
            }
        } else if (i + 1 < s.size()) {
            return std::nullopt; // a digit followed by a digit
        }
        if (unit >= lastUnit) {
            return std::nullopt;
        }
        lastUnit = unit;
        value += d * unit;
    }
    return value;
}

// Yuan digits: groups closed by 亿 (10^8) and 万 (10^4), split at the last marker, as the words are read.
std::optional<int64_t> yuanValue(QStringView s) {
    for (const auto& [marker, factor] : {std::pair{u'亿', int64_t(100000000)}, std::pair{u'万', int64_t(10000)}}) {
        const qsizetype at = s.lastIndexOf(QChar(marker));
        if (at < 0) {
            continue;
        }
        // Below a 万 there is no other 万 or 亿; 万 may stand above 亿 (万亿).
        if (s.left(at).contains(u'亿') || (marker == u'万' && s.left(at).contains(u'万'))) {
            return std::nullopt;
        }
        const auto high = yuanValue(s.left(at));
        const auto low = yuanValue(s.mid(at + 1));
        if (!high || !low || *high == 0 || *low >= factor) {
            return std::nullopt;
        }
        return *high * factor + *low;
    }
    return section(s);
}

// The amount in fen that capital-money words say, or nullopt when they are not well formed.
std::optional<int64_t> readCapitals(const QString& words, bool& negative, bool& whole) {
    QStringView s(words);
    negative = s.startsWith(u'负');
    if (negative) {
        s = s.mid(1);
    }
    whole = s.endsWith(u'整');
    if (whole) {
        s.chop(1);
    }
    if (s.isEmpty() || s.contains(u"零零") || s.endsWith(u'零') || s.startsWith(u'零')) {
        return std::nullopt;
    }
    int64_t yuan = 0;
    const qsizetype yuanAt = s.indexOf(u'元');
    if (yuanAt >= 0) {
        const auto value = yuanValue(s.left(yuanAt));
        if (!value || *value == 0) {
            return std::nullopt;
        }
        yuan = *value;
        s = s.mid(yuanAt + 1);
        if (s.startsWith(u'零')) {
            s = s.mid(1); // zero yuan digits below the lowest one, or no jiao
            if (s.isEmpty()) {
                return std::nullopt;
            }
        }
    }
    // Then 角 and 分, each after one nonzero digit, 零 between them only after a yuan part.
    int64_t fen = 0;
    for (const auto& [unit, factor] : {std::pair{u'角', 10}, std::pair{u'分', 1}}) {
        if (s.size() >= 2 && s[1] == QChar(unit)) {
            const int d = digitOf(s[0]);
            if (d <= 0) {
                return std::nullopt;
            }
            fen += d * factor;
            s = s.mid(2);
        }
    }
    if (!s.isEmpty() || (yuanAt < 0 && fen == 0)) {
        return std::nullopt;
    }
    return yuan * 100 + fen;
}

void checkCapitals(double amount) {
    const QByteArray bytes = AmountInCapitals(amount);
    const QString words = fromGbk(bytes);
    if (std::isnan(amount)) {
        if (bytes != gbk("溢出")) {
            fail("AmountInCapitals of NaN is not 溢出", bytes);
        }
        return;
    }
    // The fen as the conversion defines them: rounded half up after adding 10^-12.
    const double y = std::fabs(amount) * 100 + 1e-12;
    double n = std::floor(y);
    if (y - n >= 0.5) {
        n += 1;
    }
    if (!(n <= 999999999999999.0)) {
        if (bytes != gbk("溢出")) {
            fail("AmountInCapitals of 10^13 yuan or more is not 溢出", bytes);
        }
        return;
    }
    if (n == 0) {
        if (bytes != gbk("零")) {
            fail("AmountInCapitals of less than half a fen is not 零", bytes);
        }
        return;
    }
    bool negative = false;
    bool whole = false;
    const auto fen = readCapitals(words, negative, whole);
    if (!fen) {
        fail("AmountInCapitals is not well formed", bytes);
    }
    if (*fen != int64_t(n)) {
        fail("AmountInCapitals reads back as another amount", bytes);
    }
    if (negative != (amount < 0)) {
        fail("负 where the amount is not negative, or missing", bytes);
    }
    if (whole != (int64_t(n) % 10 == 0)) {
        fail("整 where there are fen, or missing", bytes);
    }
    // One 零 for each run of zero digits between two nonzero digits of the amount in fen, and no other.
    int zeroRuns = 0;
    bool seenNonzero = false;
    bool inZeros = false;
    for (int64_t rest = int64_t(n); rest > 0; rest /= 10) {
        if (rest % 10 == 0) {
            inZeros = seenNonzero;
        } else {
            zeroRuns += inZeros ? 1 : 0;
            inZeros = false;
            seenNonzero = true;
        }
    }
    if (words.count(u'零') != zeroRuns) {
        fail("零 does not stand for each run of zero digits between two others", bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    const QByteArray folded = FoldFullWidth(text);
    if (folded.size() > text.size()) {
        fail("FoldFullWidth made the text longer", text);
    }
    const double number = TextToNumber(text);
    const double reference = referenceNumber(folded);
    if (!(number == reference || (std::isnan(number) && std::isnan(reference)))) {
        fail("TextToNumber disagrees with strtod", text);
    }
    (void)TextToInteger(text);

    checkNumberText(number);
    checkCapitals(number);
    if (size >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        checkNumberText(raw);
        checkCapitals(raw);
    }
    return 0;
}
