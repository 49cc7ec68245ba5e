#pragma once

// How an amount text is read beside how it looks. TextToNumber reads the longest number at the start of a text
// and counts anything else as 0, so "1,299" counts as 1 and "价格电询" as 0; these say when that reading is not
// what the text shows, so that the windows can mark it. The conversions themselves stay as they are. Pure.

#include <QByteArrayView>

namespace velnor {

// Digits with at most one decimal point, ASCII or full-width, white space around allowed, and nothing else:
// TextToNumber reads such a text whole.
bool isPlainAmount(QByteArrayView text);

// A plain amount that is a whole number from 1 up: a count of pieces.
bool isPlainQuantity(QByteArrayView text);

// Whether TextToNumber finds a number at all (digits after white space and a sign); without one it reads 0.
bool startsWithNumber(QByteArrayView text);

} // namespace velnor
