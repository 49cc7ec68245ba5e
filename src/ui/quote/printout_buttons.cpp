/*
 * Adds two split buttons, for preview and for PDF export. Each one's arrow opens a menu of the
 * three kinds from kKinds, and a plain click runs the same action with kQuickPrintout. The
 * tooltips name that quick kind with the same text as its menu entry, looked up through textOf.
 */
#include "ui/quote/printout_buttons.h"

#include "ui/quote/quick_printout.h"

#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct Kind {
    const char* text;
    PrintoutKind kind;
};
// As the print buttons name them.
constexpr Kind kKinds[] = {
    {"全部（成本价和零售价）", PrintoutKind::Full}, {"成本价", PrintoutKind::Cost}, {"零售价", PrintoutKind::Retail}};

// Linear lookup in kKinds. A kind that is not in the table gives an empty string, so the tooltip's
// name would be blank.
QString textOf(PrintoutKind kind) {
    for (const Kind& k : kKinds) {
        if (k.kind == kind) {
            return u(k.text);
        }
    }
    return QString();
}

QToolButton* addButton(QWidget* form, const char* name, const QRect& place,
                       const std::function<void(PrintoutKind)>& action) {
    auto* button = new QToolButton(form);
    button->setObjectName(u(name));
    button->setText(u(name));
    button->setGeometry(place);
    // MenuButtonPopup splits the button: its body emits clicked and its arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(button);
    for (const Kind& k : kKinds) {
        const PrintoutKind kind = k.kind;
        // The kind is copied into each lambda, so every entry keeps its own kind. The button is
        // the context object, so the connections go with it.
        menu->addAction(u(k.text), button, [action, kind] { action(kind); });
    }
    button->setMenu(menu);
    // The shortcut set later on the preview button goes through clicked as well, so Ctrl+F2 also
    // gives the quick printout.
    QObject::connect(button, &QToolButton::clicked, button, [action] { action(kQuickPrintout); });
    return button;
}

} // namespace

void addPrintoutButtons(QWidget* form, int x, int y, const std::function<void(PrintoutKind)>& preview,
                        const std::function<void(PrintoutKind)>& exportPdf) {
    const QString quick = textOf(kQuickPrintout);
    QToolButton* previewButton = addButton(form, "打印预览", QRect(x, y, 88, 24), preview);
    // Ctrl+F2 is put in the tooltip in the platform's own notation.
    const QKeySequence key(Qt::CTRL | Qt::Key_F2);
    previewButton->setShortcut(key);
    previewButton->setToolTip(
        u("打印预览 (%1)：预览%2打印；箭头处可选其他").arg(key.toString(QKeySequence::NativeText), quick));
    QToolButton* pdfButton = addButton(form, "导出PDF", QRect(x + 92, y, 88, 24), exportPdf);
    pdfButton->setToolTip(u("导出PDF：%1打印存为 PDF 文件；箭头处可选其他").arg(quick));
}

} // namespace velnor
