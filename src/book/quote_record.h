#pragma once

// A quote as the book keeps it: one revision of one quote number, with a line per category. Plain data,
// usable on any thread; texts are GBK byte strings exactly as they were quoted.

#include "model/categories.h"
#include "model/selection_state.h"
#include "quote/quote_sheet.h"

#include <QByteArray>
#include <QDate>

#include <array>
#include <cstdint>
#include <optional>

namespace velnor {

// What the book keeps of a revision's state (the numbers are stored; never renumber them).
enum class QuoteStatus : int { Draft = 0, Sent = 1, Accepted = 2, Declined = 3 };

// How a revision is shown. Superseded and expired follow from the book, not from the revision alone: every
// revision but the latest of its number is superseded; a latest draft or sent quote past its valid-until
// date is expired.
enum class ShownStatus : int { Draft, Sent, Accepted, Declined, Superseded, Expired };
inline constexpr int kShownStatusCount = 6;

// Where a revision stands with a shared book (stored numbers). The local book alone keeps LocalOnly.
enum class SyncState : int { LocalOnly = 0, Waiting = 1, Sent = 2 };

// One category's line: the part's identity in the catalogue and the texts as quoted.
struct QuoteRecordLine {
    QByteArray brand; // empty for CPUs
    QByteArray model;
    QByteArray platform; // motherboards and CPUs
    QByteArray picture;  // the catalogue's picture name
    QByteArray costPrice;
    QByteArray warranty;
    QByteArray quantity = "1";
    QByteArray retailPrice;

    // No part and nothing typed beyond the editor's default quantity.
    bool isEmpty() const;
    friend bool operator==(const QuoteRecordLine&, const QuoteRecordLine&) = default;
};

using QuoteRecordLines = std::array<QuoteRecordLine, kCategoryCount>; // by categoryIndex

struct QuoteRecord {
    // Identity. `id` is made by the counter that made the revision and never changes; the base number
    // (counter, day, serial) never changes either; the revision may change once, when a shared book already
    // holds it from another counter.
    QByteArray id;      // UUID, 36 lower-case characters
    QByteArray counter; // counter code (model/counter_code.h)
    QDate day;          // the base number's date
    int serial = 0;     // per counter and day, from 1
    int revision = 1;   // 1: the base number alone; 2, 3, …: "-2", "-3", …

    qint64 createdMs = 0; // UTC milliseconds since the epoch
    qint64 changedMs = 0;
    QDate validUntil;

    QByteArray customerName;
    QByteArray customerPhone;
    QByteArray note;
    QuoteStatus status = QuoteStatus::Draft;
    QByteArray declineReason; // with Declined only
    SyncState sync = SyncState::LocalOnly;

    QuoteRecordLines lines;

    // Computed from the lines by computeTotals (the editor's arithmetic); kept as the customer saw them.
    QByteArray costTotal;
    QByteArray retailTotal;
    QByteArray profit;
    QByteArray retailCapitals; // the retail total in capital-money words

    // Filled by the book when it loads a revision; not part of what a save writes.
    bool latest = true;
    // A deleted draft's mark, kept so that its number is never given again and a shared book learns of the
    // deletion: no customer fields, no lines. Never shown.
    bool deleted = false;

    QByteArray baseNumber() const;
    QByteArray number() const;
    friend bool operator==(const QuoteRecord&, const QuoteRecord&) = default;
};

// Totals, profit and capital-money words from the lines, with the editor's own functions.
void computeTotals(QuoteRecord& record);

// The editor's sheet for these lines (totals recalculated), and back: the lines of a sheet and a selection
// (model, cost price and warranty from the sheet as shown, the identity from the selection where it is the
// same model).
QuoteSheet sheetOf(const QuoteRecordLines& lines);
QuoteRecordLines linesOf(const QuoteSheet& sheet, const SelectionState& selection);

// Integer fen for sorting and summing: the amount text's value (model/amount.h) times 100, rounded half away
// from zero, clamped to ±9e15 (a text that is no number counts as 0, as everywhere).
qint64 amountInFen(QByteArrayView amountText);

// The status a revision shows on `today` (local date), `latest` being whether it is the newest revision
// of its number.
ShownStatus shownStatus(QuoteStatus status, bool latest, const QDate& validUntil, const QDate& today);
ShownStatus shownStatus(const QuoteRecord& record, const QDate& today);

// 草稿, 已发出, 已成交, 未成交, 已作废, 已过期 (GBK).
QByteArray shownStatusText(ShownStatus status);

// The rules of a quote's life. A revision that is not the latest of its number is read-only. Only a latest
// draft is changed in place or deleted; an accepted quote is never changed, deleted or declined: changes go
// into a new revision. Declining needs a reason.
enum class StatusChange { MarkSent, MarkAccepted, MarkDeclined };
bool canChangeStatus(const QuoteRecord& record, StatusChange change);
bool canEditInPlace(const QuoteRecord& record);
bool canDelete(const QuoteRecord& record);
QuoteStatus statusAfter(StatusChange change);

// A new UUID for a revision.
QByteArray newRevisionId();

} // namespace velnor
