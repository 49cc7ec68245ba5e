#pragma once

// The quote book's line in `velnor --check`, and `velnor --quotes-csv`: no window, no display.

#include "catalogue/installation_check.h"

#include <QString>

namespace velnor {

// Opens the book read-only (it changes nothing, not even a damaged file), runs quick_check and counts the
// revisions. A book not made yet passes: the first save makes it.
CheckOutcome checkQuoteBook(const QString& path);

// Writes every revision with its lines as CSV to `csvPath`. The book is opened as the program opens it.
// False with `message` (for standard error) when it could not; `message` also says what opening found.
bool exportQuoteBook(const QString& bookPath, const QString& csvPath, QString* message, qint64* revisions);

} // namespace velnor
