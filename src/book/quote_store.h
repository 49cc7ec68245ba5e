#pragma once

// The quote book's file: SQLite (sqlite3 C API) in WAL mode, its schema version in `user_version`.
//
// Threads: a QuoteStore is used by one thread at a time (the one that holds it; the GUI thread, through
// QuoteBook, in the program). Other threads open their own QuoteStore or connection on the same file (the
// backup and the checkpoints do). Every wait for another connection's lock is bounded (busyTimeoutMs); a
// store that gives up says so as BookProblem::Busy and leaves the file as it was.
//
// Every change is one transaction: a failed one (disk full, read-only, busy) leaves what was kept before as
// it was, and the caller still holds what it tried to save.

#include "book/quote_record.h"
#include "book/search_text.h"
#include "book/working_quote.h"
#include "model/deployment.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QIODevice;
struct sqlite3;

namespace velnor {

struct QuoteStoreStatements;

inline constexpr int kBookSchemaVersion = 2;
// What of the WAL file is kept when it starts over after a checkpoint (every connection of the book).
inline constexpr qint64 kBookWalKeptBytes = qint64(8) << 20;

// Why the book could not do what it was asked. `message` is for the user (Chinese, UTF-8 QString); `detail`
// is SQLite's own words, for standard error.
struct BookProblem {
    enum class Kind {
        None,
        Busy,         // another program held the file longer than the bounded wait
        DiskFull,     // the disk (or the user's quota) is full
        ReadOnly,     // the file or its folder cannot be written
        NewerVersion, // made by a newer Velnor: refused and kept as it is
        CannotOpen,   // no such folder could be made, permissions, …
        NotFound,     // no revision with that id
        NotAllowed,   // the quote's state does not allow it (accepted, superseded, no reason given, …)
        Failed,       // anything else SQLite reported
    };
    Kind kind = Kind::None;
    QString message;
    QString detail;
    explicit operator bool() const { return kind != Kind::None; }
};

// What opening found and did.
struct OpenReport {
    bool created = false;  // a new, empty book
    int upgradedFrom = -1; // the schema version upgraded from, -1 when none was needed
    QString movedAsideTo;  // a damaged file was moved here (never deleted) and a new book started
    QString damage;        // what quick_check or SQLite said of it
};

// One row of a search: what the book window lists.
struct QuoteSummary {
    qint64 seq = 0; // the book's order: larger is newer
    QByteArray id;
    QByteArray number;
    QByteArray counter;
    qint64 createdMs = 0;
    QByteArray customerName;
    QByteArray customerPhone;
    QByteArray note;
    QByteArray retailTotal;
    QByteArray profit;
    qint64 retailFen = 0;
    qint64 profitFen = 0;
    QDate validUntil;
    QuoteStatus status = QuoteStatus::Draft;
    ShownStatus shown = ShownStatus::Draft;
    bool latest = true;
    QByteArray declineReason;
    friend bool operator==(const QuoteSummary&, const QuoteSummary&) = default;
};

// One search box over number, counter, customer name, phone, note and the lines' brand and model texts:
// every word (split at white space) must be found in one of them, ignoring case and full-width forms.
struct QuoteQuery {
    QuoteQuery() = default;
    QuoteQuery(QString text, unsigned statuses = 0, QDate from = {}, QDate to = {})
        : text(std::move(text)), statuses(statuses), from(from), to(to) {}

    QString text;
    unsigned statuses = 0; // bits 1 << int(ShownStatus); 0: every status
    QDate from;            // the day made, inclusive; invalid: open
    QDate to;
};

struct QuotePage {
    std::vector<QuoteSummary> rows; // newest first
    bool more = false;              // further rows follow: ask again with before = rows.back().seq
};

struct StoreOptions {
    int busyTimeoutMs = 1500;
    bool quickCheck = true;     // at open; a damaged file is moved aside and a new book started
    bool autoCheckpoint = true; // off when another thread checkpoints (QuoteBook's flusher)
    // Local time now; new numbers take its date, created and changed times its instant.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // What a new or changed revision is marked: LocalOnly for a book of its own, Waiting when a shared book
    // is to receive it.
    SyncState syncOfChanges = SyncState::LocalOnly;
    // A search word whose part names are on more lines than this walks the revisions' part sets newest first
    // instead of sorting a list of them (tests set it to 0 to take that way with a small book).
    qint64 densePartUses = 2000;
};

// A revision from the shared book made ready to be kept: what a store would work out from it alone (its search
// words) worked out ahead by prepareFetched, which asks nothing of any store and runs on any thread, so that the
// thread holding the store only writes.
struct FetchedQuote {
    QuoteRecord record;
    SearchTokens words;
};
FetchedQuote prepareFetched(QuoteRecord record);

class QuoteStore {
public:
    // Opens (creating the folder and file when needed), checks, upgrades. Nothing when it cannot; `problem`
    // then says why. A file from a newer version is refused and left untouched.
    static std::unique_ptr<QuoteStore> open(const QString& path, const StoreOptions& options, OpenReport* report,
                                            BookProblem* problem);
    ~QuoteStore();
    QuoteStore(const QuoteStore&) = delete;
    QuoteStore& operator=(const QuoteStore&) = delete;

    const QString& path() const { return m_path; }
    const StoreOptions& options() const { return m_options; }
    // The last failure of any call below; cleared by each call that succeeds.
    const BookProblem& problem() const { return m_problem; }

    // A new quote number: `record`'s counter must be set; its id (when empty or taken), day, serial, revision 1,
    // times, valid-until (when invalid: the day plus kDefaultQuoteValidDays), sync and totals are filled in.
    bool addQuote(QuoteRecord& record);
    // A new revision of the number `fromId` belongs to: the next free revision, the other fields as for addQuote.
    bool addRevision(QuoteRecord& record, const QByteArray& fromId);
    // Changes a latest draft in place (customer fields, lines, valid-until); refused for anything else.
    bool updateDraft(QuoteRecord& record);
    bool changeStatus(const QByteArray& id, StatusChange change, const QByteArray& reason = {});
    // Deletes a latest draft; refused for anything else.
    bool removeDraft(const QByteArray& id);

    std::optional<QuoteRecord> load(const QByteArray& id);
    // Every revision of the number `id` belongs to, oldest first.
    std::vector<QuoteRecord> revisionsOf(const QByteArray& id);
    QuotePage search(const QuoteQuery& query, qint64 before = 0, int limit = 50);
    qint64 revisionCount();

    // The working quote, one per book; a second's worth of typing at most.
    bool keepWorkingQuote(const WorkingQuote& quote);
    std::optional<WorkingQuote> workingQuote();
    bool clearWorkingQuote();

    // Every revision with its lines, oldest first, as CSV: UTF-8 with a byte order mark, CR LF.
    bool writeCsv(QIODevice& out);

    // For a shared book (the local file is then the counter's own copy and its outbox).
    std::vector<QuoteRecord> waitingToSend(int limit);             // oldest change first; deletions have no lines
    bool markSent(const QByteArray& id, qint64 changedMs);         // unless it changed again since
    bool changeRevisionNumber(const QByteArray& id, int revision); // once, when the shared book has it taken
    bool takeFetched(const QuoteRecord& record);                   // a revision from the shared book, by id
    bool isDeletedLocally(const QByteArray& id);
    // As many revisions from the shared book, in one transaction (a fetch of thousands at a time).
    bool takeFetched(const std::vector<QuoteRecord>& records);
    bool takeFetched(std::span<const FetchedQuote* const> quotes);
    // Revisions and deletions waiting to be sent.
    qint64 waitingCount();
    // The shared-book sync's notes on this copy (where its fetching goes on, when it was last in step), in a
    // table of their own made on first use; nothing when unset.
    std::optional<qint64> syncNote(const QByteArray& name);
    bool setSyncNote(const QByteArray& name, qint64 value);

    // The file's own check, on this connection: "ok" or what is wrong.
    QString quickCheck();
    // Writes the WAL into the file without waiting for readers (PASSIVE).
    bool checkpoint();

    sqlite3* handle() const { return m_db; }

private:
    QuoteStore(sqlite3* db, QString path, StoreOptions options);

    bool fail(BookProblem::Kind kind, const QString& message);
    bool failSql(const char* what);
    // One count(*) statement's answer; -1 when SQLite failed (problem() says what).
    qint64 countOf(const char* sql, const char* what);
    bool succeed();
    // One fetched revision; `words` are its own when given, worked out here otherwise.
    bool takeFetched(const QuoteRecord& record, const SearchTokens* words);

    sqlite3* m_db = nullptr;
    QString m_path;
    StoreOptions m_options;
    BookProblem m_problem;
    std::unique_ptr<QuoteStoreStatements> m_statements;
};

// Moves a damaged book aside (with its -wal and -shm files) under a dated name in the same folder; never
// deletes. The new path of the main file, or empty when it could not be moved.
QString moveDamagedBookAside(const QString& path, const QDateTime& now);

// SQLite's settings for the whole process, made once before its first use: every connection this program
// opens calls it first (QuoteStore::open does). Safe to call from any thread.
void prepareSqlite();

// What a SQLite result code means for the user.
BookProblem problemOf(int sqliteCode, const QString& detail);

} // namespace velnor
