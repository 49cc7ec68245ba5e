#pragma once

// The local quote book (quote_store.h) as a shared book's copy and outbox: what a sync round (book_sync.h) reads
// and writes, over a QuoteStore of the round's own thread, and the record as the two books keep it.

#include "book/book_sync.h"
#include "book/quote_record.h"
#include "book/quote_store.h"

#include <memory>

namespace velnor {

// A revision as the shared book keeps it, and back. A record whose base number cannot be read back (a shared
// book written by hand) comes back with no serial, which the local book refuses.
SharedRevision sharedRevisionOf(const QuoteRecord& record);
QuoteRecord quoteRecordOf(const SharedRevision& revision);

class QuoteStoreCopy : public LocalCopy {
public:
    // The copy's WAL is checkpointed by the round itself at this ceiling when another thread checkpoints it
    // (StoreOptions::autoCheckpoint off).
    static constexpr qint64 kCopyWalCeiling = qint64(1) << 30;

    explicit QuoteStoreCopy(std::unique_ptr<QuoteStore> store) : m_store(std::move(store)) {}

    // Opens the book at `path` for a round: its own connection, no check of the whole file (the window's book
    // checks it when it opens), changes marked waiting. Null when it cannot; `error` says why.
    static std::unique_ptr<QuoteStoreCopy> open(const QString& path, const StoreOptions& options, QString* error);

    QuoteStore& store() { return *m_store; }

    std::vector<Waiting> waitingRevisions(int limit, QString* error) override;
    QString markSent(const QByteArray& id, qint64 changeSeq) override;
    QString changeSuffix(const QByteArray& id, int revision) override;
    qint64 waitingCount(QString* error) override;
    // The record and its search words, made on the fetching thread.
    std::shared_ptr<const Prepared> prepareFetched(const SharedRevision& revision) const override;
    QString storeFetched(std::span<const SharedRevision> revisions,
                         std::span<const std::shared_ptr<const Prepared>> prepared = {}) override;
    std::optional<SharedRevision> held(const QByteArray& id) override;
    std::optional<qint64> note(const QByteArray& name) override;
    QString setNote(const QByteArray& name, qint64 value) override;

private:
    QString failure() const;

    std::unique_ptr<QuoteStore> m_store;
};

} // namespace velnor
