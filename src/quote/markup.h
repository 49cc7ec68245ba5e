#pragma once

// Retail prices at one stroke: cost plus a markup, rounded up to a unit. Pure.

#include "model/deployment.h"
#include "quote/quote_sheet.h"

#include <vector>

namespace velnor {

struct MarkupRule {
    double percent = 10; // added to the cost
    double unit = 10;    // yuan; the price is rounded up to a multiple of it
};

// The rule of `[quotes] markup` and `[quotes] round_to`.
MarkupRule markupRuleFrom(const Deployment& deployment);

// Cost plus the markup, rounded up to the rule's unit; a cost that is a whole multiple after the markup stays as
// it is (1000 plus 10 % is 1100, not 1110).
double markedUpPrice(double cost, const MarkupRule& rule);

// Fills every empty retail price of a line whose cost price is a plain amount (see amount_reading.h) with
// markedUpPrice; prices already there stay, and so do lines whose cost is no number. Recalculates the totals.
// Returns the categories filled.
std::vector<ComponentCategory> fillRetailPrices(QuoteSheet& sheet, const MarkupRule& rule);

} // namespace velnor
