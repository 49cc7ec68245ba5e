#pragma once

#include "quote/quote_sheet.h"

#include <QByteArray>

namespace velnor {

// 利润率: the profit as a share of the retail total, both as the editor shows them, in percent with one
// decimal ("6.0%", "-3.5%"). Empty while the retail total is 0 (or no number). For the staff only: no
// document, printout or picture for a customer carries it.
QByteArray marginText(const QuoteSheet& sheet);

} // namespace velnor
