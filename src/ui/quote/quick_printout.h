#pragma once

#include "quote/print_layout.h"

namespace velnor {

// The printout of the editor's quick keys: Ctrl+P prints it and Ctrl+F2 previews it, the one a customer
// takes home. Both keys take it from here, so they cannot drift apart.
inline constexpr PrintoutKind kQuickPrintout = PrintoutKind::Retail;

} // namespace velnor
