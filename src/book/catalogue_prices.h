#pragma once

// A kept quote against the catalogue as it is now, line by line: price changed, part gone, brand gone,
// platform gone. Nothing is re-priced here; the salesperson decides. Like the catalogue's own loads: plain
// statements, a load over one CatalogueSession (any thread that holds a CatalogueThreadScope), and the
// comparison as a pure function.

#include "book/quote_record.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <vector>

namespace velnor {

// The worst that happened to a line's part, in this order of precedence.
enum class PartChange {
    Unchanged,
    PriceChanged, // found, its price text differs from the quoted cost price
    PartGone,     // its brand (and platform) are there, the model is not
    BrandGone,    // the category no longer lists its brand
    PlatformGone, // boards and CPUs: the platform is no longer in the platform table
};

struct LineCheck {
    PartChange change = PartChange::Unchanged;
    QByteArray quotedPrice;
    QByteArray currentPrice; // when the part was found
    ModelRow current;        // the catalogue's row when found (the main window's model list holds it so)
    friend bool operator==(const LineCheck&, const LineCheck&) = default;
};

// One per category; nothing for a line without a model.
using QuoteCheck = std::array<std::optional<LineCheck>, kCategoryCount>;

// What the catalogue holds of a quote's parts, as the statements below read it.
struct CataloguePart {
    QByteArray sort;
    QByteArray brand;
    QByteArray platformId; // as text; empty for parts of no platform
    ModelRow row;
};
struct CatalogueFacts {
    std::vector<CataloguePart> parts;
    std::vector<std::pair<QByteArray, QByteArray>> brands;    // (sort, brand)
    std::vector<std::pair<QByteArray, QByteArray>> platforms; // (Platform, Platform_ID)
};

// Statements over the lines with a model, their values escaped by the session. Empty when the lines ask
// nothing of that table.
QByteArray quotedPartsStatement(const QuoteRecordLines& lines, const CatalogueSession& session);
QByteArray quotedBrandsStatement(const QuoteRecordLines& lines, const CatalogueSession& session);
QByteArray quotedPlatformsStatement(const QuoteRecordLines& lines, const CatalogueSession& session);

// The comparison, byte for byte like the rest of the system.
QuoteCheck compareWithCatalogue(const QuoteRecordLines& lines, const CatalogueFacts& facts);

// The three statements on one session; nothing when any of them fails (`error` says why).
std::optional<CatalogueFacts> loadCatalogueFacts(const ConnectionSettings& settings, const QuoteRecordLines& lines,
                                                 LoadErrorOut error = nullptr);
std::optional<QuoteCheck> checkAgainstCatalogue(const ConnectionSettings& settings, const QuoteRecordLines& lines,
                                                LoadErrorOut error = nullptr);

// "成本价 599 → 649", "目录里已没有这个型号", … for the editor's marks (GBK).
QByteArray lineCheckText(const LineCheck& check);

} // namespace velnor
