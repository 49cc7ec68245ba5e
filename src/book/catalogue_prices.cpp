/*
 * Checks a kept quote's lines against the catalogue as it is now. The three statement builders
 * turn the lines that name a model into queries on the parts, brands and platforms tables, and
 * loadCatalogueFacts runs them in that order on one session to collect CatalogueFacts.
 * compareWithCatalogue then judges each line against those facts alone, with no database.
 * checkAgainstCatalogue chains the load and the comparison, and lineCheckText turns one line's
 * result into its GBK mark for the editor.
 */
#include "book/catalogue_prices.h"

#include "model/gbk.h"

#include <algorithm>

namespace velnor {

namespace {

// A line counts only when it names a model: every statement and the comparison skip the others.
bool hasPart(const QuoteRecordLine& line) {
    return !line.model.isEmpty();
}

// Only these two categories are matched by platform, in both the platform statement and the
// comparison.
bool hasPlatform(ComponentCategory c) {
    return c == ComponentCategory::Zb || c == ComponentCategory::Cpu;
}

// CPUs are listed by platform, not brand: their brand is never asked for.
bool checksBrand(ComponentCategory c, const QuoteRecordLine& line) {
    return c != ComponentCategory::Cpu && !line.brand.isEmpty();
}

// The session escapes the value before it is put between single quotes, so model, brand and
// platform text go into the statement as string literals.
QByteArray quoted(const CatalogueSession& session, const QByteArray& value) {
    return '\'' + session.escape(value) + '\'';
}

QByteArray readColumn(RecordSet& records, const char* column) {
    QByteArray text;
    records.readText(column, text);
    return text;
}

} // namespace

// One OR'd condition per line with a model, in canonical category order, for example "select *
// from zel_access_b where (sort='<code>' and model='<model>') or (…)". The result is empty when no
// line has a model, and the load then runs nothing for this table.
QByteArray quotedPartsStatement(const QuoteRecordLines& lines, const CatalogueSession& session) {
    QByteArray where;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = lines[categoryIndex(c)];
        if (!hasPart(line))
            continue;
        if (!where.isEmpty())
            where += " or ";
        where += "(sort='";
        where += categoryInfo(c).code;
        where += "' and model=" + quoted(session, line.model) + ')';
    }
    return where.isEmpty() ? QByteArray() : "select * from zel_access_b where " + where;
}

// Same shape as the parts statement, but CPU lines and lines with an empty brand are left out,
// because their brand is never checked.
QByteArray quotedBrandsStatement(const QuoteRecordLines& lines, const CatalogueSession& session) {
    QByteArray where;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = lines[categoryIndex(c)];
        if (!hasPart(line) || !checksBrand(c, line))
            continue;
        if (!where.isEmpty())
            where += " or ";
        where += "(sort='";
        where += categoryInfo(c).code;
        where += "' and brand=" + quoted(session, line.brand) + ')';
    }
    return where.isEmpty() ? QByteArray() : "select sort, brand from zel_brand_b where " + where;
}

// Names are deduplicated after quoting, so two lines on the same platform put it into the IN list
// only once.
QByteArray quotedPlatformsStatement(const QuoteRecordLines& lines, const CatalogueSession& session) {
    QByteArrayList names;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = lines[categoryIndex(c)];
        if (hasPart(line) && hasPlatform(c) && !line.platform.isEmpty()) {
            const QByteArray name = quoted(session, line.platform);
            if (!names.contains(name))
                names << name;
        }
    }
    return names.isEmpty()
               ? QByteArray()
               : "select Platform, Platform_ID from zel_platform_b where Platform in (" + names.join(',') + ')';
}

QuoteCheck compareWithCatalogue(const QuoteRecordLines& lines, const CatalogueFacts& facts) {
    QuoteCheck check;
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = lines[categoryIndex(c)];
        if (!hasPart(line))
            continue;
        const QByteArray code = categoryInfo(c).code;
        LineCheck result;
        result.quotedPrice = line.costPrice;
        std::vector<QByteArray> platformIds;
        // A Zb or Cpu line with an empty platform is matched on sort, model and brand alone.
        const bool byPlatform = hasPlatform(c) && !line.platform.isEmpty();
        if (byPlatform) {
            // One platform name may map to several ids; all are kept, and a part matches when its
            // platformId equals any of them.
            for (const auto& [name, id] : facts.platforms) {
                if (name == line.platform)
                    platformIds.push_back(id);
            }
        }
        const bool brandThere = !checksBrand(c, line) ||
                                std::any_of(facts.brands.begin(), facts.brands.end(),
                                            [&](const auto& b) { return b.first == code && b.second == line.brand; });
        // The first part in query order that matches on sort, model, checked brand and platform
        // ids is taken.
        const auto part = std::find_if(facts.parts.begin(), facts.parts.end(), [&](const CataloguePart& p) {
            return p.sort == code && p.row.model == line.model && (!checksBrand(c, line) || p.brand == line.brand) &&
                   (!byPlatform ||
                    std::find(platformIds.begin(), platformIds.end(), p.platformId) != platformIds.end());
        });
        // Precedence is platform, then brand, then part: a line whose platform and model are both
        // missing reports PlatformGone.
        if (byPlatform && platformIds.empty()) {
            result.change = PartChange::PlatformGone;
        } else if (!brandThere) {
            result.change = PartChange::BrandGone;
        } else if (part == facts.parts.end()) {
            result.change = PartChange::PartGone;
        } else {
            result.current = part->row;
            result.currentPrice = part->row.price;
            // Prices are compared as byte strings, so "599" against "599.00" counts as
            // PriceChanged.
            result.change = part->row.price == line.costPrice ? PartChange::Unchanged : PartChange::PriceChanged;
        }
        // Stored at the category's index; a line without a model keeps an empty optional.
        check[size_t(categoryIndex(c))] = result;
    }
    return check;
}

std::optional<CatalogueFacts> loadCatalogueFacts(const ConnectionSettings& settings, const QuoteRecordLines& lines,
                                                 LoadErrorOut error) {
    CatalogueFacts facts;
    CatalogueSession session = CatalogueSession::open(settings);
    bool ok = session.isConnected();
    // Runs one statement and reads every row; it does nothing once an earlier step failed or when
    // the statement is empty. ok turns false when the run fails or the record set is invalid, and
    // the record set is freed in either case.
    auto each = [&](const QByteArray& statement, auto readRow) {
        if (!ok || statement.isEmpty())
            return;
        ok = session.run(statement);
        RecordSet records = session.takeRecordSet();
        ok = ok && records.isValid();
        records.first();
        const uint64_t count = records.rowCount();
        for (uint64_t i = 0; ok && i < count; ++i) {
            readRow(records);
            records.next();
        }
        records.free();
    };
    each(quotedPartsStatement(lines, session), [&](RecordSet& records) {
        CataloguePart part;
        part.sort = readColumn(records, "sort");
        part.brand = readColumn(records, "brand");
        part.platformId = readColumn(records, "Platform_ID");
        // An unknown sort code still yields a row, read with ComponentCategory::Yp's layout.
        const std::optional<ComponentCategory> category = categoryFromCode(part.sort);
        part.row = readModelRow(records, category.value_or(ComponentCategory::Yp));
        facts.parts.push_back(std::move(part));
    });
    each(quotedBrandsStatement(lines, session), [&](RecordSet& records) {
        facts.brands.emplace_back(readColumn(records, "sort"), readColumn(records, "brand"));
    });
    each(quotedPlatformsStatement(lines, session), [&](RecordSet& records) {
        facts.platforms.emplace_back(readColumn(records, "Platform"), readColumn(records, "Platform_ID"));
    });
    // A session error fails the load even when every statement ran. Whenever the caller passes
    // `error`, the session's error is written to it, on success as well.
    ok = ok && !session.error();
    if (error)
        *error = session.error();
    session.close();
    if (!ok)
        return std::nullopt;
    return facts;
}

std::optional<QuoteCheck> checkAgainstCatalogue(const ConnectionSettings& settings, const QuoteRecordLines& lines,
                                                LoadErrorOut error) {
    const std::optional<CatalogueFacts> facts = loadCatalogueFacts(settings, lines, error);
    if (!facts)
        return std::nullopt;
    return compareWithCatalogue(lines, *facts);
}

// Unchanged gives empty text, so the line gets no mark. PriceChanged joins the two price texts:
// quoted "599" and current "649" give the cost-price mark ending "599 → 649".
QByteArray lineCheckText(const LineCheck& check) {
    switch (check.change) {
    case PartChange::Unchanged:
        return {};
    case PartChange::PriceChanged:
        return gbk("成本价 ") + check.quotedPrice + gbk(" → ") + check.currentPrice;
    case PartChange::PartGone:
        return gbk("目录中已没有此型号");
    case PartChange::BrandGone:
        return gbk("目录中已没有此品牌");
    case PartChange::PlatformGone:
        return gbk("目录中已没有此平台");
    }
    return {};
}

} // namespace velnor
