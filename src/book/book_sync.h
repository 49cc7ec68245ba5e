#pragma once

// Keeping a counter's local book in step with the shared book: the revisions and deletions waiting in the local
// book (its outbox) are sent, oldest first, and what the other counters changed is fetched into the local copy.
//
// Threads: a round (syncOnce) runs on one thread with a LocalCopy of that thread (its own connection to the
// local file) and sessions of its own to the server; it touches no window. While it fetches, a thread of the
// round's own fetches the next page on the round's session (the session is that thread's alone until it ends,
// within the round), and the round's thread stores the page before; the LocalCopy is never used there. A BookSync lives
// on the GUI thread and runs its rounds on a worker thread of its own, one at a time. It posts every outcome back
// through the event loop and never waits for the worker: at the end of the program a worker still waiting on a server
// is left to end with the process (what it had sent is kept on both sides, what it had not is sent next time).

#include "book/shared_book.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velnor {

// The counter's local book as a round uses it: its outbox (what waits to be sent) and its copy of the shared
// book. Belongs to the thread of the round. A failure is a sentence for the status bar; empty: it went well.
class LocalCopy {
public:
    virtual ~LocalCopy() = default;

    struct Waiting {
        SharedRevision revision; // a deleted draft's mark has `deleted` set
        qint64 changeSeq = 0;    // the local change it carries: a later change keeps it waiting
    };
    // Revisions and deletions waiting to be sent, oldest change first.
    virtual std::vector<Waiting> waitingRevisions(int limit, QString* error) = 0;
    // The shared book took the revision (or the deletion) as it was at `changeSeq`.
    virtual QString markSent(const QByteArray& id, qint64 changeSeq) = 0;
    // The shared book holds the revision under another suffix: the copy takes it.
    virtual QString changeSuffix(const QByteArray& id, int revision) = 0;
    // Revisions and deletions waiting to be sent.
    virtual qint64 waitingCount(QString* error) = 0;
    // What storing a fetched revision needs that asks nothing of the copy (conversions, search words), worked
    // out by the fetching thread while the round's thread stores the page before. Called on the fetching
    // thread, so it must not touch the copy; null when the copy has nothing to work out ahead.
    struct Prepared {
        virtual ~Prepared() = default;
    };
    virtual std::shared_ptr<const Prepared> prepareFetched(const SharedRevision& revision) const {
        (void)revision;
        return nullptr;
    }
    // Revisions from the shared book (deletion marks among them), kept as given, in one transaction; a local
    // change not yet sent wins. `prepared`: what prepareFetched made of each of them, in order (or nothing).
    virtual QString storeFetched(std::span<const SharedRevision> revisions,
                                 std::span<const std::shared_ptr<const Prepared>> prepared = {}) = 0;
    // The revision as the copy holds it, if it does.
    virtual std::optional<SharedRevision> held(const QByteArray& id) = 0;
    // The copy's notes on its shared book (where fetching goes on, when it was last in step), by name.
    virtual std::optional<qint64> note(const QByteArray& name) = 0;
    virtual QString setNote(const QByteArray& name, qint64 value) = 0;
};

// What the status bar says of the shared book.
struct SyncStatus {
    qint64 waiting = 0; // revisions and deletions the shared book has not taken yet
    QString reason;     // why the last round did not finish; empty when it did
    QDateTime inStepAt; // when the local copy last held everything the shared book held; invalid: never
    friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

// "报价簿未同步: N (why)" and how old the local copy is, when something waits or the last round failed;
// empty while the copy is in step.
QString syncStatusText(const SyncStatus& status, const QDateTime& now);
// How old a copy taken at `at` is, for the status bar: "刚刚同步", "3 分钟前同步", "从未同步", ….
QString copyAgeText(const QDateTime& at, const QDateTime& now);

// A revision the shared book holds under another suffix than the one its counter gave it.
struct Renumbered {
    QByteArray id;
    QByteArray from; // the number as the counter had it
    QByteArray to;   // as the shared book holds it
    friend bool operator==(const Renumbered&, const Renumbered&) = default;
};

struct SyncOptions {
    // A round stops between steps once this has passed (each step's own waits are bounded as well).
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Set from another thread to end the round early, between steps.
    const std::atomic<bool>* stop = nullptr;
    int sendBatch = 100;  // revisions read from the outbox at a time
    int fetchPage = 2000; // revisions fetched per statement
    // Fetched revisions are stored in transactions of about `storeChunkMs` each (the first of `storeChunk`
    // revisions, the next sized by how long that took, at most a page): a window saving meanwhile waits for one
    // such transaction at most, while a first fill of thousands is not slowed by a commit every few rows.
    int storeChunk = 250;
    int storeChunkMs = 100;
    // Fetching starts this far before the newest change already fetched: a change written on one server a
    // moment before another, or committed after a later one, is still found.
    qint64 overlapUs = 120'000'000;
    // Ids and digests of revisions this counter sent: fetched back unchanged, they are not stored again.
    std::shared_ptr<QHash<QByteArray, QByteArray>> sentDigests;
    // The wall clock of the local copy's "in step since" (tests set their own).
    std::function<QDateTime()> now;
};

struct SyncResult {
    bool reached = false;  // the shared book answered and its schema is usable
    bool finished = false; // everything waiting was sent and everything new fetched
    qint64 sent = 0;       // revisions and deletions the book took in this round
    qint64 fetched = 0;    // revisions stored into (or dropped from) the local copy
    std::vector<Renumbered> renumbered;
    SchemaStatus schema;
    SyncStatus status;
};

// One round: the shared book's schema checked (and made when the account may), the waiting revisions and
// deletions sent, oldest first, then everything the book changed since the last round fetched into the local
// copy. A revision the book holds under another suffix takes that suffix in the local copy. Ends when done, at
// the first failure (status.reason says it), or at the deadline.
SyncResult syncOnce(LocalCopy& copy, const SharedBookSettings& settings, const SyncOptions& options = {});

// The GUI thread's side: rounds on a worker thread, after every local change and every `pollSeconds`, sooner
// again after a failure (with back-off).
class BookSync : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // Opens the local book on the worker's thread (a connection of its own); null when it cannot, with
        // `error` saying why (the worker tries again later).
        std::function<std::unique_ptr<LocalCopy>(QString* error)> openCopy;
        SharedBookSettings shared;
        int pollSeconds = 30;
        int retrySeconds = 5; // the first pause after a failed round; doubles to at most pollSeconds
        std::function<QDateTime()> now;
    };

    explicit BookSync(Settings settings, QObject* parent = nullptr);
    ~BookSync() override;

    // Starts the worker (once); the first round follows at once.
    void start();
    // Something changed in the local book: a round soon.
    void poke();
    const SyncStatus& status() const { return m_status; }
    QString statusText() const;
    // Rounds done since start (for tests).
    int rounds() const { return m_rounds; }

signals:
    // After every round, and once a minute while the text says how old the copy is.
    void statusChanged(const QString& text);
    // The local copy changed from the shared book (fetched revisions, suffixes taken).
    void copyChanged();
    // A revision of this counter's now has the number the shared book gave it.
    void renumbered(const velnor::Renumbered& change);
    // A round has ended (after the signals above).
    void roundDone(const velnor::SyncResult& result);

private:
    struct Worker;
    void take(const SyncResult& result);

    Settings m_settings;
    std::shared_ptr<Worker> m_worker;
    SyncStatus m_status;
    QString m_shownText;
    int m_rounds = 0;
    QTimer m_ageTimer;
};

} // namespace velnor

Q_DECLARE_METATYPE(velnor::Renumbered)
Q_DECLARE_METATYPE(velnor::SyncResult)
