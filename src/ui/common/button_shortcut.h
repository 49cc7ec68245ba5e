#pragma once

#include <QKeySequence>

class QAbstractButton;

namespace velnor {

// Gives a button a key that clicks it while its window is active, and names the key in the button's tooltip
// ("保存全部 (Ctrl+S)"), so the caption itself stays as the form has it.
void setButtonShortcut(QAbstractButton* button, const QKeySequence& key);

} // namespace velnor
