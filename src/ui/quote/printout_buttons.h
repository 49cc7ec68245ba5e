#pragma once

#include "quote/print_layout.h"

#include <functional>

class QWidget;

namespace velnor {

// The form's 打印预览 and 导出PDF buttons, side by side at (x, y): a click (and Ctrl+F2 for the preview) does
// the quick printout, the arrow beside each offers the three printouts.
void addPrintoutButtons(QWidget* form, int x, int y, const std::function<void(PrintoutKind)>& preview,
                        const std::function<void(PrintoutKind)>& exportPdf);

} // namespace velnor
