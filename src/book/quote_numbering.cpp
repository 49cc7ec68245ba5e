/*
 * Builds quote numbers from counter, day, serial and revision, and parses them back. Parsing reads
 * from the right and rejects anything that would not come out of baseQuoteNumber and quoteNumber.
 */
#include "book/quote_numbering.h"

#include "model/counter_code.h"

namespace velnor {

namespace {

// An empty group is not a number, so "" as a serial or day fails.
bool allDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

QByteArray baseQuoteNumber(QByteArrayView counter, const QDate& day, int serial) {
    QByteArray number = counter.toByteArray();
    number += '-';
    number += day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    number += '-';
    // The serial is padded to four digits but not cut: 7 gives 0007 and 12345 stays 12345.
    number += QByteArray::number(serial).rightJustified(4, '0');
    return number;
}

QByteArray quoteNumber(QByteArrayView baseNumber, int revision) {
    QByteArray number = baseNumber.toByteArray();
    if (revision > 1)
        number += '-' + QByteArray::number(revision);
    return number;
}

std::optional<QuoteNumberParts> parseQuoteNumber(QByteArrayView number) {
    QList<QByteArray> groups = number.toByteArray().split('-');
    if (groups.size() < 3)
        return std::nullopt;
    QuoteNumberParts parts;
    // A serial has at least four digits; a revision 2 to 999 has no leading zero and at most three. Counter
    // codes may hold '-', so the number is read from the right.
    const QByteArray& last = groups.back();
    // A final group of 1 to 3 digits without a leading zero can only be a revision, since serials
    // have at least four digits. The size check of 4 keeps "K-<day>-0012" from losing its serial.
    if (groups.size() >= 4 && allDigits(last) && last.size() <= 3 && last.front() != '0') {
        parts.revision = last.toInt();
        if (parts.revision < 2)
            return std::nullopt;
        groups.removeLast();
    }
    const QByteArray serial = groups.takeLast();
    const QByteArray day = groups.takeLast();
    const QByteArray counter = groups.join('-');
    // For example, "K-1-<day>-0012-3" gives revision 3, serial 12 and counter "K-1". Nine digits
    // at most keeps toInt within int.
    if (!isValidCounterCode(counter) || day.size() != 8 || !allDigits(day) || !allDigits(serial) || serial.size() < 4 ||
        serial.size() > 9)
        return std::nullopt;
    parts.counter = counter;
    parts.day = QDate::fromString(QString::fromLatin1(day), QStringLiteral("yyyyMMdd"));
    parts.serial = serial.toInt();
    if (!parts.day.isValid() || parts.serial < 1)
        return std::nullopt;
    return parts;
}

} // namespace velnor
