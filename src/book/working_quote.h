#pragma once

// The working quote: what the windows hold right now (the choices and the editor's typed values), kept by the
// book at most a second behind the typing so that a crash or a window closed by mistake loses nothing more.

#include "book/quote_record.h"
#include "model/selection_state.h"
#include "quote/quote_sheet.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace velnor {

struct WorkingQuote {
    QuoteRecordLines lines;
    QByteArray originId; // the book's revision it was opened from; empty for a quote not yet in the book

    bool isEmpty() const;
    friend bool operator==(const WorkingQuote&, const WorkingQuote&) = default;
};

// The choices of the selection (texts and identity), with the quantities and retail prices of the editor's
// sheet when the editor is open (null: the editor's defaults).
WorkingQuote workingQuoteFrom(const SelectionState& selection, const QuoteSheet* editorSheet,
                              const QByteArray& originId = {});

// A revision from the book as the working quote: its lines, and it as the origin (so that the next save
// changes that draft in place or gives a new revision).
WorkingQuote workingQuoteOf(const QuoteRecord& record);

// Back into the windows' state: the selection's twelve entries, and the editor's sheet (recalculated).
void restoreSelection(const WorkingQuote& quote, SelectionState& selection);
QuoteSheet editorSheetOf(const WorkingQuote& quote);

// A compact, versioned byte form for the book; decode gives nothing for bytes it cannot read whole.
QByteArray encodeWorkingQuote(const WorkingQuote& quote);
std::optional<WorkingQuote> decodeWorkingQuote(QByteArrayView bytes);

} // namespace velnor
