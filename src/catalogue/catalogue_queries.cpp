/*
 * Builds the catalogue's SQL statements as byte strings and runs them as loads, each on its own
 * session that the load function opens and closes. A load opens a CatalogueSession, hands a
 * statement and a row reader to readAll, which walks the stored result and frees it, and then
 * calls finish, which copies the session's first error out and closes the session. Values spliced
 * into statements pass through session.escape, so a statement with values is built only after the
 * session is open. The count load chains its statements: each runs only when the one before gave a
 * result.
 */
#include "catalogue/catalogue_queries.h"

#include <cstdint>
#include <initializer_list>

namespace velnor {

QByteArray platformStatement() {
    return QByteArrayLiteral("select * from zel_Platform_b order by sort");
}

QByteArray brandStatement(ComponentCategory category) {
    // The category code is spliced in from categoryInfo without escaping; only brand and platform
    // values pass through escape.
    return QByteArray("select brand from zel_brand_b where sort='") + categoryInfo(category).code + "' order by paixu";
}

QByteArray modelStatement(ComponentCategory category, QByteArrayView escapedBrand) {
    QByteArray s("select * from zel_access_b where sort='");
    s += categoryInfo(category).code;
    s += "' and brand='";
    s += escapedBrand;
    s += "' order by jg";
    return s;
}

QByteArray boardStatement(QByteArrayView escapedBrand, QByteArrayView escapedPlatform) {
    QByteArray s("select * from zel_access_b where sort='zb' and brand='");
    s += escapedBrand;
    // If no platform row has this name, the subselect yields NULL and the comparison matches no
    // part. If several rows share the name, MySQL rejects the statement.
    s += "' and Platform_ID=(select Platform_ID from zel_platform_b where Platform='";
    s += escapedPlatform;
    s += "') order by jg";
    return s;
}

QByteArray cpuStatement(QByteArrayView escapedPlatform) {
    QByteArray s("select * from zel_access_b where sort='cpu' and Platform_ID=(select Platform_ID from "
                 "zel_platform_b where Platform='");
    s += escapedPlatform;
    s += "') order by jg";
    return s;
}

namespace {

// Steps 2 to 7 of a load on an open session: run, take, walk rowCount rows, free. Rows from a failed
// statement or a session that is not connected: none.
template <typename Row, typename ReadRow>
std::vector<Row> readAll(CatalogueSession& session, const QByteArray& statement, ReadRow readRow) {
    std::vector<Row> rows;
    // The outcome of run is not checked here. After a failure the record set comes back absent,
    // rowCount reads 0 and no row is read, so the failure shows only in session.error().
    session.run(statement);
    RecordSet records = session.takeRecordSet();
    records.first();
    const auto count = static_cast<int32_t>(records.rowCount());
    if (count > 0)
        rows.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // readRow reads the current row without moving the cursor, and next then advances it. With
        // 3 rows, first, read, next three times reads rows 0, 1 and 2, and the loop ends on the
        // count.
        rows.push_back(readRow(records));
        records.next();
    }
    records.free();
    return rows;
}

// readText's result is ignored, so a missing column or an absent result gives empty text.
QByteArray readOne(RecordSet& records, const char* column) {
    QByteArray text;
    records.readText(column, text);
    return text;
}

QByteArray readBrand(RecordSet& records) {
    return readOne(records, "brand");
}

ModelRow readModel(RecordSet& records) {
    ModelRow row;
    row.price = readOne(records, "jg");
    row.model = readOne(records, "model");
    row.warranty = readOne(records, "repair");
    row.picture = readOne(records, "tp");
    return row;
}

ModelRow readCpu(RecordSet& records) {
    ModelRow row = readModel(records);
    row.mark1 = readOne(records, "cpujx");
    return row;
}

ModelRow readBoard(RecordSet& records) {
    ModelRow row = readModel(records);
    row.mark1 = readOne(records, "zbjx");
    row.mark2 = readOne(records, "xkjk");
    return row;
}

} // namespace

// Only motherboards (Zb) and CPUs carry marks. Every other category gets the four common fields,
// with mark1 and mark2 left empty.
ModelRow readModelRow(RecordSet& records, ComponentCategory category) {
    switch (category) {
    case ComponentCategory::Zb:
        return readBoard(records);
    case ComponentCategory::Cpu:
        return readCpu(records);
    default:
        return readModel(records);
    }
}

namespace {
// Closes the session, handing its first failure to the caller.
void finish(CatalogueSession& session, LoadErrorOut error) {
    // A load that went well copies an empty optional, which resets whatever the caller's error
    // held before.
    if (error)
        *error = session.error();
    session.close();
}
} // namespace

std::vector<PlatformRow> loadPlatforms(const ConnectionSettings& settings, LoadErrorOut error) {
    CatalogueSession session = CatalogueSession::open(settings);
    auto rows = readAll<PlatformRow>(session, platformStatement(), [](RecordSet& records) {
        PlatformRow row;
        row.platform = readOne(records, "Platform");
        row.brief = readOne(records, "Brief");
        return row;
    });
    finish(session, error);
    return rows;
}

std::vector<QByteArray> loadBrands(const ConnectionSettings& settings, ComponentCategory category, LoadErrorOut error) {
    CatalogueSession session = CatalogueSession::open(settings);
    auto rows = readAll<QByteArray>(session, brandStatement(category), readBrand);
    finish(session, error);
    return rows;
}

std::vector<ModelRow> loadModels(const ConnectionSettings& settings, ComponentCategory category, QByteArrayView brand,
                                 LoadErrorOut error) {
    CatalogueSession session = CatalogueSession::open(settings);
    // escape needs the open session for its GBK-aware quoting. Without a connection it returns the
    // brand unchanged, and run then fails anyway.
    auto rows = readAll<ModelRow>(session, modelStatement(category, session.escape(brand)), readModel);
    finish(session, error);
    return rows;
}

std::vector<ModelRow> loadPlatformParts(const ConnectionSettings& settings, QByteArrayView platform,
                                        const std::function<void(std::vector<QByteArray>)>& onBrands,
                                        LoadErrorOut error) {
    CatalogueSession session = CatalogueSession::open(settings);
    auto brands = readAll<QByteArray>(session, brandStatement(ComponentCategory::Zb), readBrand);
    // onBrands runs even when the brand statement failed, and then gets an empty list. The CPU
    // statement is still sent afterwards.
    if (onBrands)
        onBrands(std::move(brands));
    auto cpus = readAll<ModelRow>(session, cpuStatement(session.escape(platform)), readCpu);
    finish(session, error);
    return cpus;
}

std::vector<ModelRow> loadBoards(const ConnectionSettings& settings, QByteArrayView brand, QByteArrayView platform,
                                 LoadErrorOut error) {
    CatalogueSession session = CatalogueSession::open(settings);
    auto rows = readAll<ModelRow>(session, boardStatement(session.escape(brand), session.escape(platform)), readBoard);
    finish(session, error);
    return rows;
}

namespace {
QByteArray countStatement(const char* table) {
    QByteArray s("select ");
    for (ComponentCategory category : canonicalOrder()) {
        const char* code = categoryInfo(category).code;
        // Every category but the first is preceded by a comma. For an order of zb then cpu this
        // gives "select sum(sort='zb') as zb, sum(sort='cpu') as cpu from " plus the table name.
        if (category != canonicalOrder().front())
            s += ", ";
        s += QByteArray("sum(sort='") + code + "') as " + code;
    }
    return s + " from " + table;
}

// The one row of a count statement; nothing when the statement failed. A category the statement does not
// count reads 0.
std::optional<std::array<int, kCategoryCount>> readCounts(CatalogueSession& session, const QByteArray& statement) {
    // Unlike readAll, a failed statement is told apart from an empty one here, so the counts are
    // never taken from a failure.
    if (!session.run(statement))
        return std::nullopt;
    RecordSet records = session.takeRecordSet();
    if (!records.isValid())
        return std::nullopt;
    records.first();
    std::array<int, kCategoryCount> counts{};
    for (ComponentCategory category : canonicalOrder())
        counts[size_t(categoryIndex(category))] = readOne(records, categoryInfo(category).code).toInt();
    records.free();
    return counts;
}
} // namespace

QByteArray brandCountStatement() {
    return countStatement("zel_brand_b");
}

QByteArray partCountStatement() {
    return countStatement("zel_access_b");
}

QByteArray offPlatformCountStatement() {
    // NOT EXISTS, so that a NULL Platform_ID counts as the platform it fails to name.
    return QByteArrayLiteral(
        "select sum(sort='zb') as zb, sum(sort='cpu') as cpu from zel_access_b where not exists "
        "(select 1 from zel_platform_b where zel_platform_b.Platform_ID=zel_access_b.Platform_ID)");
}

QByteArray samplePictureStatement() {
    return QByteArrayLiteral("select tp from zel_access_b where tp<>'' limit 1");
}

std::optional<CatalogueCounts> loadCatalogueCounts(const ConnectionSettings& settings, LoadErrorOut error) {
    CatalogueSession session = CatalogueSession::open(settings);
    std::optional<CatalogueCounts> counts;
    const auto brands = readCounts(session, brandCountStatement());
    // Each statement runs only after the one before gave counts, so after a failure nothing more
    // is sent.
    const auto parts = brands ? readCounts(session, partCountStatement()) : std::nullopt;
    const auto offPlatform = parts ? readCounts(session, offPlatformCountStatement()) : std::nullopt;
    if (brands && parts && offPlatform) {
        const auto pictures = readAll<QByteArray>(session, samplePictureStatement(),
                                                  [](RecordSet& records) { return readOne(records, "tp"); });
        // readAll does not report failure, so the session's error is what tells a failed picture
        // statement from a catalogue where no part names a picture.
        if (!session.error()) {
            // The statement has limit 1, so at most one name comes back.
            counts = CatalogueCounts{*brands, *parts, *offPlatform, pictures.empty() ? QByteArray() : pictures.front()};
        }
    }
    finish(session, error);
    return counts;
}

} // namespace velnor
