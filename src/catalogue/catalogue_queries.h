#pragma once

#include "catalogue/catalogue_session.h"
#include "model/categories.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace velnor {

// Column 0 platform name (`Platform`), column 1 description (`Brief`).
struct PlatformRow {
    QByteArray platform;
    QByteArray brief;
    friend bool operator==(const PlatformRow&, const PlatformRow&) = default;
};

// jg, model, repair, tp, then cpujx for CPUs or zbjx and xkjk for motherboards (empty otherwise).
struct ModelRow {
    QByteArray price;
    QByteArray model;
    QByteArray warranty;
    QByteArray picture;
    QByteArray mark1; // cpujx (CPU) or zbjx (motherboard)
    QByteArray mark2; // xkjk (motherboard)
    friend bool operator==(const ModelRow&, const ModelRow&) = default;
};

// A mark is set only when it is exactly "a".
inline bool markIsSet(QByteArrayView mark) {
    return mark == QByteArrayView("a");
}

// Statements, byte for byte. Values are escaped already (CatalogueSession::escape).
QByteArray platformStatement();
QByteArray brandStatement(ComponentCategory category);
QByteArray modelStatement(ComponentCategory category, QByteArrayView escapedBrand);
QByteArray boardStatement(QByteArrayView escapedBrand, QByteArrayView escapedPlatform);
QByteArray cpuStatement(QByteArrayView escapedPlatform);

// The current row of a model result as the category's model list holds it (the marks of zb and cpu too).
ModelRow readModelRow(RecordSet& records, ComponentCategory category);

// Loads: one session each, opened and closed inside; callable from any thread that holds a
// CatalogueThreadScope. A failure of any kind gives no rows; `error`, when given, then tells why (and is
// reset when the load went well).
using LoadErrorOut = std::optional<LoadError>*;
std::vector<PlatformRow> loadPlatforms(const ConnectionSettings& settings, LoadErrorOut error = nullptr);
std::vector<QByteArray> loadBrands(const ConnectionSettings& settings, ComponentCategory category,
                                   LoadErrorOut error = nullptr);
std::vector<ModelRow> loadModels(const ConnectionSettings& settings, ComponentCategory category, QByteArrayView brand,
                                 LoadErrorOut error = nullptr);
// Motherboard brands then CPUs of the platform, on one connection. onBrands runs (on the loading thread)
// after the first statement, before the second is sent.
std::vector<ModelRow> loadPlatformParts(const ConnectionSettings& settings, QByteArrayView platform,
                                        const std::function<void(std::vector<QByteArray>)>& onBrands,
                                        LoadErrorOut error = nullptr);
std::vector<ModelRow> loadBoards(const ConnectionSettings& settings, QByteArrayView brand, QByteArrayView platform,
                                 LoadErrorOut error = nullptr);

// Checking an installation: how many brands and parts each category holds, counted by the server with
// the same comparison on `sort` as the lists' own statements, and one picture name to fetch. Read-only.
QByteArray brandCountStatement(); // select sum(sort='zb') as zb, … from zel_brand_b
QByteArray partCountStatement();  // the same over zel_access_b
// Motherboards and CPUs whose Platform_ID no platform row holds: no platform choice ever lists them.
QByteArray offPlatformCountStatement(); // select sum(sort='zb') as zb, sum(sort='cpu') as cpu from zel_access_b …
QByteArray samplePictureStatement();

struct CatalogueCounts {
    std::array<int, kCategoryCount> brands{}; // by categoryIndex
    std::array<int, kCategoryCount> parts{};
    std::array<int, kCategoryCount> offPlatform{}; // of the parts; zb and cpu only
    QByteArray samplePicture;                      // a part's `tp`; empty when no part names a picture
};
// The four statements on one connection; nothing when any of them fails (`error` says why).
std::optional<CatalogueCounts> loadCatalogueCounts(const ConnectionSettings& settings, LoadErrorOut error = nullptr);

} // namespace velnor
