/*
 * Carries out the editor's export commands: a printout saved as a PDF file, and the retail quote
 * as a PNG picture, either copied to the clipboard or saved to a file. Each save first asks for a
 * path and returns quietly if the dialog is cancelled. Only then is the content built, through the
 * callback the caller passed, so it shows the form as it is at that moment. Files are written
 * through saveTextFile, and any false result shows the same write-permission message.
 */
#include "ui/quote/quote_exports.h"

#include "model/gbk.h"
#include "quote/output/printout_painter.h"
#include "quote/quote_documents.h"
#include "ui/common/dialogs.h"
#include "ui/quote/quote_printing.h"
#include "ui/quote/save_text_file.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

namespace velnor {

namespace {

// Turns this file's UTF-8 literals into QStrings for dialog titles and messages.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

void saveFailed(QWidget* parent) {
    Dialogs::information(parent, u("信息："), u("文件保存失败,请检查是否对目标磁盘的写权限!"));
}

// The picture is laid out from retailQuoteOf(sheet), not from the sheet as given, and is then
// painted into an image.
QImage pictureOf(const QuoteSheet& sheet, const QuotePictureHeader& header) {
    return paintQuotePicture(quotePictureLayout(retailQuoteOf(sheet), header));
}

} // namespace

void exportPrintoutPdf(QWidget* parent, const std::function<std::vector<PrintItem>()>& items,
                       const QString& defaultName) {
    // An empty defaultName falls back to the name suggested for a quote that has no reference.
    const Dialogs::SaveFileRequest request{u("导出PDF"),
                                           {u("PDF 文件(*.pdf)"), u("所有文件(*.*)")},
                                           QStringLiteral("pdf"),
                                           defaultName.isEmpty() ? suggestedFileName(std::nullopt) : defaultName};
    const std::optional<QString> path = Dialogs::saveFileName(parent, request);
    if (!path) {
        return;
    }
    // The page a PDF printer gives a printout, so the file is what printing to a PDF file makes.
    QPrinter pdfPrinter(QPrinter::HighResolution);
    pdfPrinter.setOutputFormat(QPrinter::PdfFormat);
    pdfPrinter.setPageSize(QPageSize(QPageSize::A4));
    pdfPrinter.setPageOrientation(QPageLayout::Portrait);
    pdfPrinter.setFullPage(false);
    // items() is called only here, after a path was chosen, so the printout shows the form as it
    // is now. The job name is the same one preparedPrinter gives real printers.
    const QByteArray pdf =
        printoutPdf(items(), quotePrintFont(), pdfPrinter.pageLayout(), pdfPrinter.resolution(), u("未命名打印作业"));
    if (!saveTextFile(*path, pdf)) {
        saveFailed(parent);
    }
}

void copyQuotePicture(QWidget* parent, const QuoteSheet& sheet, const QuotePictureHeader& header) {
    const QImage picture = pictureOf(sheet, header);
    // Allocated with new and not deleted here, because the clipboard takes ownership of the
    // QMimeData passed to setMimeData.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngBytes(picture));
    // Programs that read only text get the retail list, converted from GBK into a QString.
    data->setText(fromGbk(renderCopyLayout(DocumentKind::RetailList, sheet)));
    QGuiApplication::clipboard()->setMimeData(data);
    Dialogs::information(parent, u("复制成功"),
                         u("报价图片（%1×%2 像素）已复制，可粘贴到聊天窗口；只收文字的程序得到零售清单。")
                             .arg(picture.width())
                             .arg(picture.height()));
}

void saveQuotePicture(QWidget* parent, const std::function<QuoteSheet()>& sheet, const QuotePictureHeader& header) {
    const Dialogs::SaveFileRequest request{u("保存为图片"),
                                           {u("PNG 图片(*.png)"), u("所有文件(*.*)")},
                                           QStringLiteral("png"),
                                           suggestedFileName(header.reference)};
    const std::optional<QString> path = Dialogs::saveFileName(parent, request);
    if (!path) {
        return;
    }
    // sheet() is evaluated only after the dialog closes, so the picture shows the quote as it
    // stands then, not as it was when the dialog opened.
    if (!saveTextFile(*path, pngBytes(pictureOf(sheet(), header)))) {
        saveFailed(parent);
    }
}

} // namespace velnor
