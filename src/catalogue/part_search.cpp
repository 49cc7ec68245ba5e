#include "catalogue/part_search.h"

namespace velnor {

namespace {

// A two-byte character as the server's gbk reads one: a lead byte 0x81-0xFE and a trail byte 0x40-0x7E or
// 0x80-0xFE. Any other byte stands alone, and a wildcard after it is a wildcard to the server.
bool startsGbkPair(QByteArrayView text, qsizetype i) {
    if (i + 1 >= text.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    return lead >= 0x81 && lead <= 0xFE && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE));
}

} // namespace

QByteArray likeAnywhere(QByteArrayView typed) {
    QByteArray pattern;
    pattern.reserve(typed.size() + 8);
    pattern += '%';
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (startsGbkPair(typed, i)) {
            pattern += c;
            pattern += typed[++i];
            continue;
        }
        if (c == '%' || c == '_' || c == kLikeEscape)
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

QByteArray partSearchStatement(ComponentCategory category, QByteArrayView quotedPattern,
                               QByteArrayView quotedPlatform) {
    QByteArray s("select * from zel_access_b where sort='");
    s += categoryInfo(category).code;
    s += "' and model like '";
    s += quotedPattern;
    s += "' escape '";
    s += kLikeEscape;
    s += '\'';
    // A part is chosen through its brand's list, so one whose brand that list lacks cannot be chosen. CPUs
    // have no brand list: the platform lists them whatever their brand.
    if (category != ComponentCategory::Cpu) {
        s += " and brand in (select brand from zel_brand_b where sort='";
        s += categoryInfo(category).code;
        s += "')";
    }
    if (category == ComponentCategory::Zb || category == ComponentCategory::Cpu) {
        s += " and Platform_ID=(select Platform_ID from zel_platform_b where Platform='";
        s += quotedPlatform;
        s += "')";
    }
    // Parts of one price in a fixed order, whatever plan the server picks for the brand condition: the
    // same text lists the same rows in the same order every time.
    s += " order by jg, brand, model limit ";
    s += QByteArray::number(kPartSearchLimit);
    return s;
}

std::vector<FoundPart> findParts(const ConnectionSettings& settings, ComponentCategory category, QByteArrayView typed,
                                 QByteArrayView platform, LoadErrorOut error) {
    std::vector<FoundPart> found;
    CatalogueSession session = CatalogueSession::open(settings);
    session.run(partSearchStatement(category, session.escape(likeAnywhere(typed)), session.escape(platform)));
    RecordSet records = session.takeRecordSet();
    records.first();
    const auto count = static_cast<int32_t>(records.rowCount());
    for (int32_t i = 0; i < count; ++i) {
        FoundPart part;
        records.readText("brand", part.brand);
        part.row = readModelRow(records, category);
        found.push_back(std::move(part));
        records.next();
    }
    records.free();
    if (error)
        *error = session.error();
    session.close();
    return found;
}

} // namespace velnor
