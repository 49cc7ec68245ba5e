/*
 * Turns the deployment's markup settings into a rule and applies it: a cost is raised by the
 * percentage and rounded up to a multiple of the unit, and fillRetailPrices writes such prices
 * into the sheet's empty retail cells.
 */
#include "quote/markup.h"

#include "model/amount.h"
#include "model/amount_reading.h"

#include <cmath>

namespace velnor {

MarkupRule markupRuleFrom(const Deployment& deployment) {
    MarkupRule rule;
    rule.percent = TextToNumber(deployment.quoteMarkup);
    rule.unit = TextToNumber(deployment.quoteRoundTo);
    // Written negated so that a NaN unit, which fails every comparison, falls back to 1, as zero
    // and negative units do.
    if (!(rule.unit > 0)) {
        rule.unit = 1;
    }
    return rule;
}

double markedUpPrice(double cost, const MarkupRule& rule) {
    const double units = cost * (100 + rule.percent) / 100 / rule.unit;
    // 1000 × 1.1 is 1100.0000000000002 in binary: a hair above a whole unit is that unit, not the next.
    const double nearest = std::round(units);
    // Only a near-whole count snaps to its nearest unit; any other rounds up: cost 1003 at 10 %
    // with unit 10 is 110.33 units, so 111, giving 1110.
    const double whole =
        std::fabs(units - nearest) <= 1e-9 * std::fmax(1.0, std::fabs(units)) ? nearest : std::ceil(units);
    return whole * rule.unit;
}

std::vector<ComponentCategory> fillRetailPrices(QuoteSheet& sheet, const MarkupRule& rule) {
    std::vector<ComponentCategory> filled;
    for (ComponentCategory c : canonicalOrder()) {
        QuoteLine& line = sheet.line(c);
        // Lines are skipped when a retail price is already there (blanks count as empty), when no
        // model is chosen, or when the cost is not a plain amount.
        if (!line.retailPrice.trimmed().isEmpty() || line.model.isEmpty() || !isPlainAmount(line.costPrice)) {
            continue;
        }
        line.retailPrice = NumberToText(markedUpPrice(TextToNumber(line.costPrice), rule));
        filled.push_back(c);
    }
    recalculateQuote(sheet);
    return filled;
}

} // namespace velnor
