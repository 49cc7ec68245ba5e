#pragma once

// The quote book as the windows see it: one object for saving, searching, opening, status changes,
// revising, copying, deleting and keeping the working quote. The windows never learn where the book lives.
//
// Threads: a QuoteBook lives on the GUI thread and is used only there. It owns its QuoteStore (the GUI
// thread's connection). Writing the WAL into the file (checkpoints) and the daily backup run on threads of
// their own, each with its own connection; nothing of theirs touches this object except through queued
// calls. Every wait on the file is bounded (StoreOptions::busyTimeoutMs).
//
// Durability: the file is in WAL mode with synchronous=NORMAL, so a save costs no wait for the disk; a
// program that is killed loses nothing committed. The flusher syncs the WAL to the disk within a fifth of a
// second of each save (and writes it into the file once it has grown), so a power cut loses at most that
// last moment, less than the second the working quote may lag.

#include "book/book_sync.h"
#include "book/quote_record.h"
#include "book/quote_store.h"
#include "book/working_quote.h"
#include "model/deployment.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QLockFile;
class QTimer;

namespace velnor {

class BookFlusher;
class BookBackupRunner;

struct BookSettings {
    QString path;       // the book's file; its folder holds backups/
    QByteArray counter; // counter code of this machine
    int validDays = kDefaultQuoteValidDays;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    bool dailyBackup = true;
    int busyTimeoutMs = 1500;
    // Set when the file is this machine's copy of a shared book ([quotes] store = shared): changes wait in it
    // until a worker has sent them, and what other counters saved is fetched into it.
    std::optional<SharedBookSettings> shared;
    int syncPollSeconds = 30;
    int syncRetrySeconds = 5;
};

// $XDG_DATA_HOME/velnor/quotes.sqlite ($XDG_DATA_HOME counts only when absolute; else ~/.local/share).
QString defaultBookPath(const QString& xdgDataHome, const QString& home);
// The book's settings from the settings in force ([quotes] counter and valid_days, and the shared book's
// store, host, port, database, account and password), at `path`.
BookSettings bookSettingsFrom(const Deployment& deployment, const QString& path);

// What the save dialog asks for; all optional. validDays 0: the book's default.
struct CustomerFields {
    QByteArray name;
    QByteArray phone;
    QByteArray note;
    int validDays = 0;
    friend bool operator==(const CustomerFields&, const CustomerFields&) = default;
};

struct SaveOutcome {
    bool saved = false;
    QByteArray id;
    QByteArray number;
    bool newRevision = false; // a sent, accepted or declined quote (or an earlier revision) gave a new revision
    bool inPlace = false;     // a draft was changed where it stood
    QString message;          // why it was not saved, for the user
};

class QuoteBook : public QObject {
    Q_OBJECT
public:
    explicit QuoteBook(BookSettings settings, QObject* parent = nullptr);
    ~QuoteBook() override;

    const BookSettings& settings() const { return m_settings; }

    // Opens the file when first needed (every call below does); false when it cannot, problem() says why.
    bool open();
    bool isOpen() const { return m_store != nullptr; }
    // Opens the file on a thread of its own, as its check reads the whole file (about a second for 100,000
    // quotes): the window never waits for it. opened() follows on this thread. A call that needs the book
    // before then waits for the opening to end.
    void openInBackground();
    bool isOpening() const { return m_opener.joinable(); }
    // The last thing that went wrong, for the status bar (cleared by each call that goes well).
    const BookProblem& problem() const { return m_problem; }
    // What opening found that the user should know (a damaged file moved aside, another Velnor holding the
    // working quote); empty when nothing. Also sent as notice().
    const QString& openingNotice() const { return m_openingNotice; }

    // Ctrl+B: a new quote, or, for a working quote opened from the book, the draft changed in place, or a new
    // revision when that revision was sent, accepted, declined or is not the latest.
    SaveOutcome save(const WorkingQuote& quote, const CustomerFields& fields);
    // The save dialog's first values: those of the revision the working quote came from, else empty.
    CustomerFields fieldsFor(const WorkingQuote& quote);

    QuotePage search(const QuoteQuery& query, qint64 before = 0, int limit = 50);
    std::optional<QuoteRecord> quote(const QByteArray& id);
    std::vector<QuoteRecord> revisions(const QByteArray& id);
    qint64 count();

    bool markSent(const QByteArray& id);
    bool markAccepted(const QByteArray& id);
    bool markDeclined(const QByteArray& id, const QByteArray& reason);
    // A new draft revision of the quote (the earlier ones become read-only); it is what the caller opens.
    std::optional<QuoteRecord> revise(const QByteArray& id);
    // A new draft with a number of its own, the same lines and no customer: for another customer.
    std::optional<QuoteRecord> copyAsNew(const QByteArray& id);
    bool deleteDraft(const QByteArray& id);

    // The working quote, kept at most kWorkingQuoteDelayMs behind the last call. Writes only changes; an empty
    // quote does not replace an offer not yet taken or discarded.
    void keepWorkingQuote(const WorkingQuote& quote);
    // Writes what keepWorkingQuote still holds, now (at exit).
    void flushWorkingQuote();
    // What the last run left as working quote, until taken or discarded (opens the book).
    std::optional<WorkingQuote> workingQuoteOffer();
    void discardOffer();
    bool keepsWorkingQuote() const { return m_ownsWorkingQuote; }

    bool writeCsv(const QString& path);

    // A shared book's status for the status bar: "报价簿未同步: N (why)" and how old this copy is, while
    // something waits or the book cannot be reached; empty while the copy is in step, and for a book of this
    // machine alone. Also sent as syncStatusChanged() whenever it changes.
    QString syncStatusText() const;
    // The shared book's sync, once the book is open (for tests); null for a book of this machine alone.
    BookSync* sync() const { return m_sync.get(); }

    static constexpr int kWorkingQuoteDelayMs = 300;
    static constexpr int kOpenRetryMs = 30000;

signals:
    // The book was opened (ok) or could not be (problem() says why).
    void opened(bool ok);
    // A revision was saved, changed or deleted: lists showing the book look again.
    void changed();
    // A message for the status bar.
    void notice(const QString& text);
    // The shared book's status text changed (see syncStatusText()).
    void syncStatusChanged(const QString& text);

private:
    struct Opening;
    StoreOptions storeOptions() const;
    bool adopt(std::unique_ptr<QuoteStore> store, const OpenReport& report, const BookProblem& problem);
    void finishOpening();
    bool ensureOpen();
    bool takeProblem(bool ok);
    void writeWorkingQuote();
    QDate today() const;
    void afterChange();
    void startSync();
    void backUpOncePerDay();

    BookSettings m_settings;
    std::unique_ptr<QuoteStore> m_store;
    BookProblem m_problem;
    QString m_openingNotice;
    qint64 m_openFailedAtMs = -1; // steady clock; the working quote does not retry a failed open at once
    bool m_ownsWorkingQuote = true;
    std::unique_ptr<QLockFile> m_ownerLock;
    std::optional<WorkingQuote> m_offer;
    std::optional<WorkingQuote> m_pendingWorking;
    std::optional<WorkingQuote> m_lastWritten;
    QTimer* m_workingTimer = nullptr;
    std::unique_ptr<BookFlusher> m_flusher;
    std::unique_ptr<BookBackupRunner> m_backup;
    std::unique_ptr<BookSync> m_sync;
    QDate m_backupDay;
    std::shared_ptr<Opening> m_opening;
    std::thread m_opener;
};

} // namespace velnor
