#pragma once

#include "quote/output/quote_picture.h"
#include "quote/print_layout.h"
#include "quote/quote_sheet.h"

#include <functional>
#include <vector>

class QWidget;

namespace velnor {

// 导出PDF: the printout written to a PDF file chosen in the save dialog, on A4 portrait as a PDF printer
// would print it. The file is replaced only when the user agreed, and only by the whole document. The
// editor keeps refreshing while the dialog is open: `items` is asked for once the file is chosen.
// `defaultName`: the name the dialog suggests (empty: "电脑配置单").
void exportPrintoutPdf(QWidget* parent, const std::function<std::vector<PrintItem>()>& items,
                       const QString& defaultName = {});

// 复制为图片: the retail quote as a picture on the clipboard (image/png), with the retail list as plain text
// beside it for programs that take only text. A message names the picture's size.
void copyQuotePicture(QWidget* parent, const QuoteSheet& sheet, const QuotePictureHeader& header);

// 保存为图片: the same picture written to a PNG file chosen in the save dialog, of the quote as it is once
// the file is chosen.
void saveQuotePicture(QWidget* parent, const std::function<QuoteSheet()>& sheet, const QuotePictureHeader& header);

} // namespace velnor
