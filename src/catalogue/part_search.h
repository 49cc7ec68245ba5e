#pragma once

// The quick find: models of one category whose name holds a typed text, from every brand at once.

#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "model/categories.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace velnor {

// A part the quick find found: its brand (for the brand list to select) and its row as the model list holds it.
struct FoundPart {
    QByteArray brand;
    ModelRow row;
    friend bool operator==(const FoundPart&, const FoundPart&) = default;
};

// A search lists no more than this: enough to pick from, small enough to load while the user types.
inline constexpr int kPartSearchLimit = 200;

// The statement names its LIKE escape: a MySQL server under NO_BACKSLASH_ESCAPES takes none by default (MariaDB
// keeps backslash). '!' is no string escape in any mode, and no byte of a two-byte GBK character.
inline constexpr char kLikeEscape = '!';

// A LIKE pattern (with kLikeEscape) that matches `typed` anywhere in a value, the typed %, _ and ! taken as
// themselves. GBK-aware: a two-byte character whose second byte is '_' stays whole. Still to be quoted for the
// connection.
QByteArray likeAnywhere(QByteArrayView typed);

// One statement, at most kPartSearchLimit rows in price order (then brand and model): only parts that can be
// chosen, that is whose brand the category's brand list holds (CPUs: any brand), and for motherboards and CPUs
// only the platform's parts. Both values quoted already (CatalogueSession::escape).
QByteArray partSearchStatement(ComponentCategory category, QByteArrayView quotedPattern, QByteArrayView quotedPlatform);

// One session, like every load: callable from any thread that holds a CatalogueThreadScope; no rows on failure.
std::vector<FoundPart> findParts(const ConnectionSettings& settings, ComponentCategory category, QByteArrayView typed,
                                 QByteArrayView platform, LoadErrorOut error = nullptr);

} // namespace velnor
