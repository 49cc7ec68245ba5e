#pragma once

#include "quote/print_layout.h"

#include <vector>

class QWidget;

namespace velnor {

class QuotePrinter;

// Qt's print preview of a printout, on the printer it would be printed with and drawn by the same painter
// path. Its print button opens the print dialog and prints this printout as the editor's print buttons do
// (failures reported); the preview closes once the job is out.
void previewPrintout(QWidget* parent, QuotePrinter& quotePrinter, const std::vector<PrintItem>& items);

// The object name of the preview's print action, for tests.
inline constexpr const char* kPreviewPrintAction = "previewPrintAction";

} // namespace velnor
