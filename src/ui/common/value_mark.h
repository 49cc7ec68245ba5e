#pragma once

// The mark of a value that counts otherwise than it looks, or asks for a second look: a colour, and a tooltip
// that says how the value is read. GUI thread.

#include <QColor>
#include <QString>

class QWidget;

namespace velnor {

// Boxes get a background of this colour; labels show their text in kMarkText.
inline const QColor kMarkBackground(255, 222, 160);
inline const QColor kMarkText(190, 0, 0);

// Marks `widget` (a box or a label) with `mark` as its tooltip, or takes the mark away when `mark` is empty.
void showValueMark(QWidget* widget, const QString& mark);

} // namespace velnor
