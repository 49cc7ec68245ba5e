/*
 * Turns stored quote lines into a recalculated QuoteSheet and back, derives totals, and decides
 * which status a revision shows and which changes it allows. A revision's shown status depends on
 * whether it is the latest and on today's date against its validity.
 */
#include "book/quote_record.h"

#include "book/quote_numbering.h"
#include "model/amount.h"
#include "model/gbk.h"

#include <QUuid>

#include <cmath>

namespace velnor {

bool QuoteRecordLine::isEmpty() const {
    // A quantity of "1" with every other field empty counts as empty; an empty quantity does not.
    return brand.isEmpty() && model.isEmpty() && platform.isEmpty() && picture.isEmpty() && costPrice.isEmpty() &&
           warranty.isEmpty() && quantity == "1" && retailPrice.isEmpty();
}

QByteArray QuoteRecord::baseNumber() const {
    return baseQuoteNumber(counter, day, serial);
}

QByteArray QuoteRecord::number() const {
    return quoteNumber(baseNumber(), revision);
}

// Brand, platform and picture are not carried to the sheet. recalculateQuote derives the totals
// from the copied lines.
QuoteSheet sheetOf(const QuoteRecordLines& lines) {
    QuoteSheet sheet;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& from = lines[categoryIndex(c)];
        QuoteLine& line = sheet.line(c);
        line.model = from.model;
        line.costPrice = from.costPrice;
        line.warranty = from.warranty;
        line.quantity = from.quantity;
        line.retailPrice = from.retailPrice;
    }
    recalculateQuote(sheet);
    return sheet;
}

QuoteRecordLines linesOf(const QuoteSheet& sheet, const SelectionState& selection) {
    QuoteRecordLines lines;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteLine& from = sheet.line(c);
        QuoteRecordLine& line = lines[categoryIndex(c)];
        line.model = from.model;
        line.costPrice = from.costPrice;
        line.warranty = from.warranty;
        line.quantity = from.quantity;
        line.retailPrice = from.retailPrice;
        // The editor follows the selection once a second: a model it does not show yet has no identity here.
        const PartChoice& choice = selection.get(c);
        // The identity is copied only when the selection shows the same model text, so a line the
        // editor has not yet followed keeps these fields empty.
        if (!from.model.isEmpty() && choice.modelText == from.model) {
            line.brand = choice.identity.brand;
            line.platform = choice.identity.platform;
            line.picture = choice.identity.picture;
        }
    }
    return lines;
}

void computeTotals(QuoteRecord& record) {
    const QuoteSheet sheet = sheetOf(record.lines);
    record.costTotal = sheet.costTotal;
    record.retailTotal = sheet.retailTotal;
    record.profit = sheet.profit;
    // The capitals are worked out from the recalculated retail total, so they match the stored
    // retailTotal.
    record.retailCapitals = AmountInCapitals(TextToNumber(sheet.retailTotal));
}

qint64 amountInFen(QByteArrayView amountText) {
    // 9e15 fits in qint64 and is exact as a double, so the clamp keeps the cast defined.
    constexpr double kLimit = 9e15;
    // For example, 12.345 gives 1234.5, which rounds to 1235 fen.
    const double fen = std::round(TextToNumber(amountText) * 100.0);
    if (std::isnan(fen))
        return 0;
    if (fen > kLimit)
        return qint64(kLimit);
    if (fen < -kLimit)
        return -qint64(kLimit);
    return qint64(fen);
}

ShownStatus shownStatus(QuoteStatus status, bool latest, const QDate& validUntil, const QDate& today) {
    // A revision that is not the latest shows as superseded, whatever its status or date.
    if (!latest)
        return ShownStatus::Superseded;
    const bool open = status == QuoteStatus::Draft || status == QuoteStatus::Sent;
    // Only drafts and sent quotes expire, and only from the day after validUntil: on that day
    // itself they still show as open.
    if (open && validUntil.isValid() && today.isValid() && validUntil < today)
        return ShownStatus::Expired;
    switch (status) {
    case QuoteStatus::Draft:
        return ShownStatus::Draft;
    case QuoteStatus::Sent:
        return ShownStatus::Sent;
    case QuoteStatus::Accepted:
        return ShownStatus::Accepted;
    case QuoteStatus::Declined:
        return ShownStatus::Declined;
    }
    return ShownStatus::Draft;
}

ShownStatus shownStatus(const QuoteRecord& record, const QDate& today) {
    return shownStatus(record.status, record.latest, record.validUntil, today);
}

QByteArray shownStatusText(ShownStatus status) {
    switch (status) {
    case ShownStatus::Draft:
        return gbk("草稿");
    case ShownStatus::Sent:
        return gbk("已发出");
    case ShownStatus::Accepted:
        return gbk("已成交");
    case ShownStatus::Declined:
        return gbk("未成交");
    case ShownStatus::Superseded:
        return gbk("已作废");
    case ShownStatus::Expired:
        return gbk("已过期");
    }
    return {};
}

// Only the latest revision changes status. Accepted can follow a draft, a sent or a declined
// quote, while declined follows only a draft or a sent one.
bool canChangeStatus(const QuoteRecord& record, StatusChange change) {
    if (!record.latest)
        return false;
    switch (change) {
    case StatusChange::MarkSent:
        return record.status == QuoteStatus::Draft;
    case StatusChange::MarkAccepted:
        return record.status != QuoteStatus::Accepted;
    case StatusChange::MarkDeclined:
        return record.status == QuoteStatus::Draft || record.status == QuoteStatus::Sent;
    }
    return false;
}

bool canEditInPlace(const QuoteRecord& record) {
    return record.latest && record.status == QuoteStatus::Draft;
}

bool canDelete(const QuoteRecord& record) {
    return record.latest && record.status == QuoteStatus::Draft;
}

QuoteStatus statusAfter(StatusChange change) {
    switch (change) {
    case StatusChange::MarkSent:
        return QuoteStatus::Sent;
    case StatusChange::MarkAccepted:
        return QuoteStatus::Accepted;
    case StatusChange::MarkDeclined:
        return QuoteStatus::Declined;
    }
    return QuoteStatus::Draft;
}

QByteArray newRevisionId() {
    // A random UUID in its text form without braces, so ids do not depend on the counter or the
    // day.
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

} // namespace velnor
