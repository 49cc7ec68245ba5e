#pragma once

// The book as CSV for a spreadsheet: UTF-8 with a byte order mark, CR LF, one row per quote line (a revision
// without lines gets one row of its own), every revision's fields repeated on each of its rows.

#include "book/quote_record.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace velnor {

// The byte order mark and the header row.
QByteArray csvStart();
// The rows of one revision, as shown on `today`.
QByteArray csvRows(const QuoteRecord& record, const QDate& today);

// One field: quoted when it holds a comma, a quote, CR or LF (quotes doubled). A text field that starts
// like a formula (=, +, -, @, tab, CR) gets a leading apostrophe, so that a spreadsheet shows the text
// instead of running it; amounts are written as they are.
QByteArray csvField(const QString& text, bool freeText);

} // namespace velnor
