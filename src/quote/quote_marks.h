#pragma once

// What the quote editor marks: each box or label whose value counts otherwise than it looks, and each retail
// price that asks for a second look. A mark is the text of the tooltip that says how the value is read or what
// to check; an empty text is no mark. The arithmetic itself is left as it is. Pure.

#include "quote/quote_sheet.h"

#include <QString>

#include <array>

namespace velnor {

struct LineMarks {
    QString quantity;
    QString costPrice;
    QString retailPrice;
    friend bool operator==(const LineMarks&, const LineMarks&) = default;
};

// `retailTypedFor` holds, per line, the model text that was on the line when its retail price was last typed
// or filled in (empty when it was typed on an empty line): a retail price kept beside another part is marked.
std::array<LineMarks, kCategoryCount> quoteMarks(const QuoteSheet& sheet,
                                                 const std::array<QByteArray, kCategoryCount>& retailTypedFor);

// The mark of a catalogue price of a chosen part (the editor's cost price, the main window's price): empty
// when the price reads as it looks.
QString priceMark(const QByteArray& price);

} // namespace velnor
