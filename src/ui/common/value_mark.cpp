#include "ui/common/value_mark.h"

#include "ui/common/gbk_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace velnor {

namespace {
constexpr const char* kMarkedProperty = "velnorMarked";
}

void showValueMark(QWidget* widget, const QString& mark) {
    // Escaped: a mark quotes what was typed, which may look like markup. A label's tooltip carries its whole text
    // (gbk_label.h); the mark follows it.
    QString tip = labelTextTip(mark);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        tip.prepend(labelTextTip(label->text()));
    }
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
    const bool marked = !mark.isEmpty();
    if (widget->property(kMarkedProperty).toBool() == marked) {
        return;
    }
    widget->setProperty(kMarkedProperty, marked);
    if (!marked) {
        widget->setPalette(QPalette()); // back to the window's colours
        return;
    }
    QPalette palette = widget->palette();
    if (qobject_cast<QLineEdit*>(widget) != nullptr) {
        palette.setColor(QPalette::Base, kMarkBackground);
    } else {
        palette.setColor(QPalette::WindowText, kMarkText);
    }
    widget->setPalette(palette);
}

} // namespace velnor
