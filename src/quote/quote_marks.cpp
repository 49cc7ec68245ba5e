/*
 * Builds the tooltip texts that the quote editor shows beside a line's quantity, cost price and
 * retail price; an empty QString means no mark. quoteMarks walks every category in canonical order
 * and fills the slot at that category's index from three helpers. quantityMark judges the
 * quantity, priceMark judges the cost price only once a model is on the line, and retailMark
 * judges the retail price. The helpers share reading(), which quotes the typed text and says which
 * number it counts as, or 0 when it doesn't start with a number.
 */
#include "quote/quote_marks.h"

#include "model/amount.h"
#include "model/amount_reading.h"
#include "model/gbk.h"

#include <QStringList>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A count of one part in one PC that is this large is far more often a price typed into the wrong box.
constexpr double kLargeQuantity = 100;

// "“1,299”按 1 计算" or "“价格电询”不是数字，按 0 计算".
QString reading(const QByteArray& text) {
    const QString shown = u("“") + fromGbk(text) + u("”");
    if (!startsWithNumber(text)) {
        return shown + u("不是数字，按 0 计算");
    }
    return shown + u("按 ") + fromGbk(NumberToText(TextToNumber(text))) + u(" 计算");
}

QString quantityMark(const QByteArray& quantity) {
    if (isPlainQuantity(quantity)) {
        // Only a plain quantity can get the wrong-box warning: "120" is marked, "99" is not.
        if (TextToNumber(quantity) >= kLargeQuantity) {
            return u("数量 ") + fromGbk(quantity.trimmed()) + u(" 很大：是不是把价格输进了数量框？");
        }
        return {};
    }
    // The blank case is tested before the zero and fallback cases, so empty text gets its own
    // message instead of a generic reading.
    if (quantity.trimmed().isEmpty()) {
        return u("数量为空，按 0 计算：此行不计入合计");
    }
    if (isPlainAmount(quantity) && TextToNumber(quantity) == 0) {
        return u("数量为 0：此行不计入合计");
    }
    QString mark = u("数量") + reading(quantity);
    // Text that starts with a number but fails isPlainQuantity still counts as that number, so the
    // mark adds that it isn't a whole count of items.
    if (startsWithNumber(quantity)) {
        mark += u("，不是整数件数");
    }
    return mark;
}

QString retailMark(const QuoteLine& line, const QByteArray& typedFor) {
    // A blank retail price gets no mark at all, not even the one for a price typed beside another
    // part.
    if (line.retailPrice.trimmed().isEmpty()) {
        return {};
    }
    QStringList marks;
    if (!isPlainAmount(line.retailPrice)) {
        marks << u("零售价") + reading(line.retailPrice);
    } else if (!line.model.isEmpty() && isPlainAmount(line.costPrice) &&
               TextToNumber(line.retailPrice) < TextToNumber(line.costPrice)) {
        marks << u("零售价低于成本价 ") + fromGbk(line.costPrice.trimmed());
    }
    // An empty typedFor means the price was typed on an empty line, so it is never marked as left
    // over. When both marks apply, they are joined with a newline into one tooltip.
    if (!typedFor.isEmpty() && typedFor != line.model) {
        marks << u("零售价是为上一个配件“") + fromGbk(typedFor) + u("”填的，请核对");
    }
    return marks.join(QLatin1Char('\n'));
}

} // namespace

QString priceMark(const QByteArray& price) {
    if (isPlainAmount(price)) {
        return {};
    }
    return u("价格") + reading(price);
}

std::array<LineMarks, kCategoryCount> quoteMarks(const QuoteSheet& sheet,
                                                 const std::array<QByteArray, kCategoryCount>& retailTypedFor) {
    std::array<LineMarks, kCategoryCount> marks;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteLine& line = sheet.line(c);
        const size_t i = size_t(categoryIndex(c));
        marks[i].quantity = quantityMark(line.quantity);
        if (!line.model.isEmpty()) {
            marks[i].costPrice = priceMark(line.costPrice);
        }
        marks[i].retailPrice = retailMark(line, retailTypedFor[i]);
    }
    return marks;
}

} // namespace velnor
