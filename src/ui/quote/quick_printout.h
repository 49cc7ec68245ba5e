#pragma once

#include "ui/quote/quote_keys.h"

namespace velnor {

// The printout of the editor's quick keys: Ctrl+P prints it and Ctrl+F2 previews it, the one a customer
// takes home. Both keys take it from the key table, so they cannot drift apart.
inline constexpr PrintoutKind kQuickPrintout = kEverydayPrint;

} // namespace velnor
