#include "ui/quote/printout_preview.h"

#include "quote/output/printout_painter.h"
#include "ui/common/dialogs.h"
#include "ui/quote/quote_printing.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

namespace velnor {

namespace {

// The preview's own print action, found by the text Qt gives it (in the language Qt gives it).
QAction* printActionOf(QPrintPreviewDialog& dialog) {
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dialog.findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

void previewPrintout(QWidget* parent, QuotePrinter& quotePrinter, const std::vector<PrintItem>& items) {
    const std::unique_ptr<QPrinter> printer = quotePrinter.preparedPrinter();
    QPrintPreviewDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QString::fromUtf8("打印预览"));
    const QFont font = quotePrintFont();
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&items, &font](QPrinter* target) {
        QPainter painter(target);
        paintPrintout(painter, items, font);
    });
    // Qt's own print button would print through Qt's job, which keeps a queue's refusal to itself: it takes
    // the editor's print path instead, dialog and all.
    if (QAction* print = printActionOf(dialog)) {
        print->disconnect(&dialog);
        print->setObjectName(QString::fromLatin1(kPreviewPrintAction));
        QObject::connect(print, &QAction::triggered, &dialog, [&] {
            if (quotePrinter.choose(&dialog, *printer)) {
                quotePrinter.print(*printer, items);
                dialog.accept();
            }
        });
    }
    Dialogs::printPreview(dialog);
}

} // namespace velnor
