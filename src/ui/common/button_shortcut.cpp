/*
 * Sets a button's shortcut and adds the key's platform-native name to its tooltip.
 */
#include "ui/common/button_shortcut.h"

#include <QAbstractButton>

namespace velnor {

void setButtonShortcut(QAbstractButton* button, const QKeySequence& key) {
    button->setShortcut(key);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), key.toString(QKeySequence::NativeText)));
}

} // namespace velnor
