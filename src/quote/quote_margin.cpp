#include "quote/quote_margin.h"

#include "model/amount.h"

#include <cmath>

namespace velnor {

QByteArray marginText(const QuoteSheet& sheet) {
    const double retail = TextToNumber(sheet.retailTotal);
    if (retail == 0.0) {
        return QByteArray();
    }
    const double percent = TextToNumber(sheet.profit) / retail * 100.0;
    if (!std::isfinite(percent)) {
        return QByteArray();
    }
    QByteArray text = QByteArray::number(percent, 'f', 1);
    if (text == "-0.0") { // a loss too small to show is no loss
        text = "0.0";
    }
    return text + '%';
}

} // namespace velnor
