#include "book/quote_store_copy.h"

#include "book/quote_numbering.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace velnor {

namespace {

// A line as quoted, between the book's record and the shared book's row, which name its texts alike.
template <typename Lines, typename OtherLines> void copyLines(const Lines& from, OtherLines& to) {
    static_assert(std::tuple_size_v<Lines> == std::tuple_size_v<OtherLines>);
    for (size_t i = 0; i < from.size(); ++i) {
        to[i].brand = from[i].brand;
        to[i].model = from[i].model;
        to[i].platform = from[i].platform;
        to[i].picture = from[i].picture;
        to[i].costPrice = from[i].costPrice;
        to[i].warranty = from[i].warranty;
        to[i].quantity = from[i].quantity;
        to[i].retailPrice = from[i].retailPrice;
    }
}

} // namespace

SharedRevision sharedRevisionOf(const QuoteRecord& record) {
    SharedRevision r;
    r.id = record.id;
    r.baseNumber = record.baseNumber();
    r.revision = record.revision;
    r.counter = record.counter;
    r.createdMs = record.createdMs;
    r.changedMs = record.changedMs;
    r.validUntil = record.validUntil;
    r.customerName = record.customerName;
    r.customerPhone = record.customerPhone;
    r.note = record.note;
    r.status = int(record.status);
    r.declineReason = record.declineReason;
    r.costTotal = record.costTotal;
    r.retailTotal = record.retailTotal;
    r.profit = record.profit;
    r.capitals = record.retailCapitals;
    copyLines(record.lines, r.lines);
    r.deleted = record.deleted;
    return r;
}

QuoteRecord quoteRecordOf(const SharedRevision& r) {
    QuoteRecord record;
    record.id = r.id;
    record.counter = r.counter;
    if (const auto parts = parseQuoteNumber(r.baseNumber); parts && parts->revision == 1) {
        record.day = parts->day;
        record.serial = parts->serial;
        if (record.counter.isEmpty())
            record.counter = parts->counter;
    }
    record.revision = r.revision;
    record.createdMs = r.createdMs;
    record.changedMs = r.changedMs;
    record.validUntil = r.validUntil;
    record.customerName = r.customerName;
    record.customerPhone = r.customerPhone;
    record.note = r.note;
    record.status = QuoteStatus(std::clamp(r.status, int(QuoteStatus::Draft), int(QuoteStatus::Declined)));
    record.declineReason = r.declineReason;
    record.costTotal = r.costTotal;
    record.retailTotal = r.retailTotal;
    record.profit = r.profit;
    record.retailCapitals = r.capitals;
    copyLines(r.lines, record.lines);
    record.deleted = r.deleted;
    return record;
}

std::unique_ptr<QuoteStoreCopy> QuoteStoreCopy::open(const QString& path, const StoreOptions& options, QString* error) {
    StoreOptions own = options;
    own.quickCheck = false;
    own.syncOfChanges = SyncState::Waiting;
    BookProblem problem;
    std::unique_ptr<QuoteStore> store = QuoteStore::open(path, own, nullptr, &problem);
    if (!store) {
        if (error)
            *error = problem.message;
        return nullptr;
    }
    // A first fill writes the same index pages again in every transaction. Checkpointed by this connection, at
    // 64 MiB of WAL a page is copied once for many transactions. Where the window's book checkpoints off this
    // thread (its flusher, after each round), this connection does so only at a ceiling that keeps a very
    // large fill's WAL bounded: a fill of 100,000 quotes then never waits for a checkpoint (about a fifth of the
    // storing thread's time). The setting is this connection's alone, which serves the round; failing leaves
    // SQLite's own, only slower.
    sqlite3* db = store->handle();
    int pageSize = 4096;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        pageSize = std::max(sqlite3_column_int(stmt, 0), 512);
    sqlite3_finalize(stmt);
    const qint64 checkpointAt = own.autoCheckpoint ? qint64(64) << 20 : kCopyWalCeiling;
    sqlite3_wal_autocheckpoint(db, int(checkpointAt / pageSize));
    return std::make_unique<QuoteStoreCopy>(std::move(store));
}

QString QuoteStoreCopy::failure() const {
    const BookProblem& problem = m_store->problem();
    return problem.message.isEmpty() ? QStringLiteral("报价簿出错") : problem.message;
}

std::vector<LocalCopy::Waiting> QuoteStoreCopy::waitingRevisions(int limit, QString* error) {
    std::vector<Waiting> out;
    const std::vector<QuoteRecord> records = m_store->waitingToSend(limit);
    if (m_store->problem()) {
        if (error)
            *error = failure();
        return out;
    }
    out.reserve(records.size());
    for (const QuoteRecord& record : records)
        out.push_back({sharedRevisionOf(record), record.changedMs});
    return out;
}

QString QuoteStoreCopy::markSent(const QByteArray& id, qint64 changeSeq) {
    return m_store->markSent(id, changeSeq) ? QString() : failure();
}

QString QuoteStoreCopy::changeSuffix(const QByteArray& id, int revision) {
    return m_store->changeRevisionNumber(id, revision) ? QString() : failure();
}

qint64 QuoteStoreCopy::waitingCount(QString* error) {
    const qint64 count = m_store->waitingCount();
    if (count < 0) {
        if (error)
            *error = failure();
        return 0;
    }
    return count;
}

namespace {

struct PreparedQuote : LocalCopy::Prepared {
    explicit PreparedQuote(FetchedQuote q) : quote(std::move(q)) {}
    FetchedQuote quote;
};

} // namespace

std::shared_ptr<const LocalCopy::Prepared> QuoteStoreCopy::prepareFetched(const SharedRevision& revision) const {
    return std::make_shared<const PreparedQuote>(velnor::prepareFetched(quoteRecordOf(revision)));
}

QString QuoteStoreCopy::storeFetched(std::span<const SharedRevision> revisions,
                                     std::span<const std::shared_ptr<const Prepared>> prepared) {
    // What was not made ahead (or by another copy) is made here.
    std::vector<FetchedQuote> own;
    std::vector<const FetchedQuote*> quotes;
    quotes.reserve(revisions.size());
    for (size_t i = 0; i < revisions.size(); ++i) {
        const auto* made = i < prepared.size() ? dynamic_cast<const PreparedQuote*>(prepared[i].get()) : nullptr;
        if (!made && own.capacity() == 0)
            own.reserve(revisions.size()); // never grown after this: `quotes` points into it
        quotes.push_back(made ? &made->quote : &own.emplace_back(velnor::prepareFetched(quoteRecordOf(revisions[i]))));
    }
    return m_store->takeFetched(quotes) ? QString() : failure();
}

std::optional<SharedRevision> QuoteStoreCopy::held(const QByteArray& id) {
    const std::optional<QuoteRecord> record = m_store->load(id);
    if (!record)
        return std::nullopt;
    return sharedRevisionOf(*record);
}

std::optional<qint64> QuoteStoreCopy::note(const QByteArray& name) {
    return m_store->syncNote(name);
}

QString QuoteStoreCopy::setNote(const QByteArray& name, qint64 value) {
    return m_store->setSyncNote(name, value) ? QString() : failure();
}

} // namespace velnor
