/*
 * Classifies amount texts by how TextToNumber will read them. Each check first folds full-width
 * characters to ASCII and trims white space, then scans the bytes.
 */
#include "model/amount_reading.h"

#include "model/amount.h"

#include <QByteArray>

#include <cmath>

namespace velnor {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool isPlainAmount(QByteArrayView text) {
    const QByteArray folded = FoldFullWidth(text).trimmed();
    int digits = 0;
    int points = 0;
    for (const char c : folded) {
        if (isDigit(c)) {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    // A lone "." has no digits and fails, and "1.2.3" fails on its second point, while "12."
    // passes.
    return digits > 0 && points <= 1;
}

bool isPlainQuantity(QByteArrayView text) {
    if (!isPlainAmount(text)) {
        return false;
    }
    const double value = TextToNumber(text);
    // The value check runs only on texts already read whole, so "3.0" passes as 3, while "0" and
    // "2.5" fail.
    return value >= 1 && std::floor(value) == value;
}

bool startsWithNumber(QByteArrayView text) {
    const QByteArray folded = FoldFullWidth(text).trimmed();
    qsizetype i = 0;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) {
        ++i;
    }
    if (i < folded.size() && folded[i] == '.') {
        ++i;
    }
    // "+7", "-.5" and " 8x" pass, while "-", "." or "-." fail because the text ends before a
    // digit.
    return i < folded.size() && isDigit(folded[i]);
}

} // namespace velnor
