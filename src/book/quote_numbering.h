#pragma once

// Quote numbers: <counter>-<yyyymmdd>-<nnnn>, nnnn counting per counter and day from 0001 (more digits past
// 9999), and "-2", "-3", … for later revisions. Unique between counters without asking any server, as the
// counter code is part of them.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>

#include <optional>

namespace velnor {

inline constexpr int kLargestRevision = 999;

QByteArray baseQuoteNumber(QByteArrayView counter, const QDate& day, int serial);
// The base number alone for revision 1, with "-<revision>" after it for the others.
QByteArray quoteNumber(QByteArrayView baseNumber, int revision);

struct QuoteNumberParts {
    QByteArray counter;
    QDate day;
    int serial = 0;
    int revision = 1;
    friend bool operator==(const QuoteNumberParts&, const QuoteNumberParts&) = default;
};
// Reads a number back (read from the right, as counter codes may hold '-'); nothing when it is not one.
std::optional<QuoteNumberParts> parseQuoteNumber(QByteArrayView number);

// The serial after the largest one a counter has given that day (0 when none): 1 for the first quote.
inline int nextSerial(int largestGiven) {
    return largestGiven + 1;
}

} // namespace velnor
