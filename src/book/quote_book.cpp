/*
 * Puts the quote book's file behind one object used on the GUI thread. Each public call first gets
 * a QuoteStore through ensureOpen, which may wait for a background opener, then runs one store
 * call and records the outcome in m_problem through takeProblem. A call that changes the book then
 * asks the flusher to sync, pokes the shared-book sync, starts the day's backup and emits
 * changed(). adopt() is where a store becomes the book's: it takes the owner lock that decides
 * whether this process keeps the working quote, loads a leftover working quote as an offer, and
 * starts the flusher, backup and sync. Working-quote writes are batched by a single-shot timer and
 * skipped when unchanged.
 */
#include "book/quote_book.h"

#include "book/book_maintenance.h"
#include "book/quote_store_copy.h"
#include "model/deployment.h"

#include <QDir>
#include <QLockFile>
#include <QSaveFile>
#include <QTimer>

namespace velnor {

// An XDG_DATA_HOME that is empty or relative is ignored. For example, "data" with home /h gives
// /h/.local/share/velnor/quotes.sqlite, and cleanPath folds doubled separators.
QString defaultBookPath(const QString& xdgDataHome, const QString& home) {
    const QString dataHome = QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : home + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/velnor/quotes.sqlite"));
}

BookSettings bookSettingsFrom(const Deployment& deployment, const QString& path) {
    BookSettings settings;
    settings.path = path;
    settings.counter = deployment.quotesCounter;
    bool ok = false;
    // Text that is not a number, or a value of zero or below, falls back to
    // kDefaultQuoteValidDays: "abc", "" and "0" all do, while "14" gives 14.
    const int days = deployment.quotesValidDays.toInt(&ok);
    settings.validDays = ok && days > 0 ? days : kDefaultQuoteValidDays;
    // Left unset for a book of this machine alone, which later makes startSync return at once.
    if (usesSharedBook(deployment))
        settings.shared = sharedBookSettingsOf(deployment);
    return settings;
}

// The timer is parented to the book, so Qt deletes it with the book.
QuoteBook::QuoteBook(BookSettings settings, QObject* parent) : QObject(parent), m_settings(std::move(settings)) {
    m_workingTimer = new QTimer(this);
    m_workingTimer->setSingleShot(true);
    // Being single-shot and started only when idle, a burst of keepWorkingQuote calls gives one
    // write kWorkingQuoteDelayMs after the first call of the burst.
    m_workingTimer->setInterval(kWorkingQuoteDelayMs);
    connect(m_workingTimer, &QTimer::timeout, this, &QuoteBook::writeWorkingQuote);
}

// The opener is joined first because its thread captures this. The working quote is flushed while
// the store still exists, and the store is reset last, after the objects that work on its file.
QuoteBook::~QuoteBook() {
    if (m_opener.joinable())
        m_opener.join();
    m_sync.reset(); // its worker ends with its round, or with the program
    flushWorkingQuote();
    m_backup.reset();
    m_flusher.reset();
    m_store.reset();
}

QDate QuoteBook::today() const {
    return m_settings.now().date();
}

// The opener thread's results, held by shared_ptr so that both the thread and m_opening can reach
// them until finishOpening takes them.
struct QuoteBook::Opening {
    std::unique_ptr<QuoteStore> store;
    OpenReport report;
    BookProblem problem;
};

StoreOptions QuoteBook::storeOptions() const {
    StoreOptions options;
    options.now = m_settings.now;
    options.busyTimeoutMs = m_settings.busyTimeoutMs;
    options.autoCheckpoint = false; // the flusher checkpoints, off this thread
    // In a shared book a change starts as Waiting until the sync has sent it; in a local book it
    // is LocalOnly from the start.
    options.syncOfChanges = m_settings.shared ? SyncState::Waiting : SyncState::LocalOnly;
    return options;
}

bool QuoteBook::open() {
    return ensureOpen();
}

void QuoteBook::openInBackground() {
    // At most one opener thread exists, and none is started once a store is open.
    if (m_store || m_opener.joinable())
        return;
    auto opening = std::make_shared<Opening>();
    m_opening = opening;
    // Path and options are copied into the lambda, so the thread reads no member of the book while
    // the GUI thread goes on.
    m_opener = std::thread([this, opening, path = m_settings.path, options = storeOptions()] {
        opening->store = QuoteStore::open(path, options, &opening->report, &opening->problem);
        // Dropped by Qt if the book is gone by then; its destructor waits for this thread first.
        QMetaObject::invokeMethod(this, &QuoteBook::finishOpening, Qt::QueuedConnection);
    });
}

void QuoteBook::finishOpening() {
    // Reached either from the queued call or from ensureOpen. Whichever runs first joins and
    // adopts, so the second finds nothing to do.
    if (!m_opener.joinable())
        return; // already taken by a call that could not wait
    m_opener.join();
    std::shared_ptr<Opening> opening = std::move(m_opening);
    emit opened(adopt(std::move(opening->store), opening->report, opening->problem));
}

// Blocks when an opener is running. With no store and no opener, every call opens the file again,
// which is why writeWorkingQuote spaces out its retries.
bool QuoteBook::ensureOpen() {
    if (m_store)
        return true;
    if (m_opener.joinable()) {
        finishOpening();
        return m_store != nullptr;
    }
    OpenReport report;
    BookProblem problem;
    std::unique_ptr<QuoteStore> store = QuoteStore::open(m_settings.path, storeOptions(), &report, &problem);
    return adopt(std::move(store), report, problem);
}

bool QuoteBook::adopt(std::unique_ptr<QuoteStore> store, const OpenReport& report, const BookProblem& problem) {
    // On failure only the problem and the failure time change, so a later call can try the whole
    // open again.
    if (!store) {
        m_problem = problem;
        m_openFailedAtMs = QDateTime::currentMSecsSinceEpoch();
        emit notice(QStringLiteral("报价簿打不开：") + problem.message);
        return false;
    }
    m_store = std::move(store);
    m_problem = BookProblem{};
    QStringList notices;
    if (!report.movedAsideTo.isEmpty()) {
        notices << QStringLiteral("报价簿文件已损坏，已原样移到 %1，新的报价簿已经开始").arg(report.movedAsideTo);
    }
    // One working quote per book: a second Velnor on this machine uses the book but keeps no working quote.
    m_ownerLock = std::make_unique<QLockFile>(m_settings.path + QStringLiteral(".owner"));
    // tryLock(0) does not wait: while another holder has the lock file, this instance gives up
    // keeping the working quote.
    m_ownerLock->setStaleLockTime(0);
    m_ownsWorkingQuote = m_ownerLock->tryLock(0);
    if (!m_ownsWorkingQuote) {
        notices << QStringLiteral("本机另一个 Velnor 正在使用报价簿：这里的工作报价不会自动保留");
    } else if (std::optional<WorkingQuote> kept = m_store->workingQuote(); kept && !kept->isEmpty()) {
        m_offer = kept;
        m_lastWritten = kept;
    }
    // Created only after a store is adopted; until then afterChange and writeWorkingQuote skip
    // their flush requests.
    m_flusher = std::make_unique<BookFlusher>(m_settings.path);
    backUpOncePerDay();
    m_openingNotice = notices.join(QStringLiteral("；"));
    if (!m_openingNotice.isEmpty())
        emit notice(m_openingNotice);
    startSync();
    return true;
}

void QuoteBook::startSync() {
    if (!m_settings.shared || m_sync)
        return;
    BookSync::Settings settings;
    settings.shared = *m_settings.shared;
    settings.pollSeconds = m_settings.syncPollSeconds;
    settings.retrySeconds = m_settings.syncRetrySeconds;
    settings.now = m_settings.now;
    StoreOptions options;
    options.now = m_settings.now;
    options.busyTimeoutMs = m_settings.busyTimeoutMs;
    options.autoCheckpoint = false; // the flusher checkpoints
    // The sync opens its own connection through this factory, with the same clock and busy
    // timeout. It captures copies of the path and options, not the book.
    settings.openCopy = [path = m_settings.path, options](QString* error) -> std::unique_ptr<LocalCopy> {
        return QuoteStoreCopy::open(path, options, error);
    };
    m_sync = std::make_unique<BookSync>(std::move(settings));
    connect(m_sync.get(), &BookSync::statusChanged, this, &QuoteBook::syncStatusChanged);
    // Changes fetched from other counters are flushed and shown, but unlike afterChange they
    // neither poke the sync nor start a backup.
    connect(m_sync.get(), &BookSync::copyChanged, this, [this] {
        if (m_flusher)
            m_flusher->request();
        emit changed();
    });
    connect(m_sync.get(), &BookSync::renumbered, this, [this](const Renumbered& change) {
        emit notice(QStringLiteral("报价 %1 在共享报价簿里已被另一个柜台用了，这份修订版改为 %2")
                        .arg(QString::fromLatin1(change.from), QString::fromLatin1(change.to)));
    });
    m_sync->start();
}

QString QuoteBook::syncStatusText() const {
    return m_sync ? m_sync->statusText() : QString();
}

// On failure it copies the store's own problem, so it must only run after ensureOpen has
// succeeded. It returns ok so that it can wrap a store call inside an if.
bool QuoteBook::takeProblem(bool ok) {
    m_problem = ok ? BookProblem{} : m_store->problem();
    return ok;
}

void QuoteBook::afterChange() {
    if (m_flusher)
        m_flusher->request();
    if (m_sync)
        m_sync->poke();
    backUpOncePerDay();
    emit changed();
}

void QuoteBook::backUpOncePerDay() {
    // A program left running over night makes the next day's copy at its first change that day.
    const QDate day = today();
    // Skips when backups are off, when today's backup has already started, or while an earlier run
    // is unfinished. In that last case m_backupDay stays unchanged, so a later change starts
    // today's copy.
    if (!m_settings.dailyBackup || day == m_backupDay || (m_backup && !m_backup->finished()))
        return;
    m_backup = std::make_unique<BookBackupRunner>(m_settings.path, day);
    m_backupDay = day;
}

SaveOutcome QuoteBook::save(const WorkingQuote& quote, const CustomerFields& fields) {
    SaveOutcome outcome;
    if (!ensureOpen()) {
        outcome.message = QStringLiteral("未能存入报价簿：") + m_problem.message;
        return outcome;
    }
    // If the origin cannot be loaded, origin stays empty and the quote is saved as a new one.
    std::optional<QuoteRecord> origin;
    if (!quote.originId.isEmpty())
        origin = m_store->load(quote.originId);
    QuoteRecord record;
    record.lines = quote.lines;
    record.customerName = fields.name;
    record.customerPhone = fields.phone;
    record.note = fields.note;
    record.counter = m_settings.counter;
    // A dialog value of 0 or less uses the book's default; for example 0 with a default of 30
    // gives today plus 30 days.
    record.validUntil = today().addDays(fields.validDays > 0 ? fields.validDays : m_settings.validDays);
    bool ok = false;
    // Only the latest draft is changed in place and keeps its id. Any other origin gets a new
    // revision under it, and a quote with no origin becomes a new quote.
    if (origin && canEditInPlace(*origin)) {
        record.id = origin->id;
        ok = m_store->updateDraft(record);
        outcome.inPlace = ok;
    } else if (origin) {
        ok = m_store->addRevision(record, origin->id);
        outcome.newRevision = ok;
    } else {
        ok = m_store->addQuote(record);
    }
    if (!takeProblem(ok)) {
        outcome.message = QStringLiteral("未能存入报价簿：") + m_problem.message;
        return outcome;
    }
    outcome.saved = true;
    // Read after the store call, so the caller gets whatever that call left in the record.
    outcome.id = record.id;
    outcome.number = record.number();
    afterChange();
    return outcome;
}

CustomerFields QuoteBook::fieldsFor(const WorkingQuote& quote) {
    CustomerFields fields;
    // The validity always starts from the book's default, not from the origin's own validity.
    fields.validDays = m_settings.validDays;
    if (quote.originId.isEmpty() || !ensureOpen())
        return fields;
    if (std::optional<QuoteRecord> origin = m_store->load(quote.originId)) {
        fields.name = origin->customerName;
        fields.phone = origin->customerPhone;
        fields.note = origin->note;
    }
    return fields;
}

QuotePage QuoteBook::search(const QuoteQuery& query, qint64 before, int limit) {
    if (!ensureOpen())
        return {};
    QuotePage page = m_store->search(query, before, limit);
    // A page gives no sign of failure by itself, so the store's problem is checked after the call.
    takeProblem(!m_store->problem());
    return page;
}

std::optional<QuoteRecord> QuoteBook::quote(const QByteArray& id) {
    if (!ensureOpen())
        return std::nullopt;
    std::optional<QuoteRecord> record = m_store->load(id);
    // An id that is not found counts as a failure and takes the store's problem.
    takeProblem(record.has_value());
    return record;
}

std::vector<QuoteRecord> QuoteBook::revisions(const QByteArray& id) {
    if (!ensureOpen())
        return {};
    std::vector<QuoteRecord> records = m_store->revisionsOf(id);
    takeProblem(!m_store->problem());
    return records;
}

qint64 QuoteBook::count() {
    // -1 tells a book that cannot be opened apart from an empty one.
    if (!ensureOpen())
        return -1;
    const qint64 n = m_store->revisionCount();
    takeProblem(n >= 0);
    return n;
}

bool QuoteBook::markSent(const QByteArray& id) {
    if (!ensureOpen() || !takeProblem(m_store->changeStatus(id, StatusChange::MarkSent)))
        return false;
    afterChange();
    return true;
}

bool QuoteBook::markAccepted(const QByteArray& id) {
    if (!ensureOpen() || !takeProblem(m_store->changeStatus(id, StatusChange::MarkAccepted)))
        return false;
    afterChange();
    return true;
}

bool QuoteBook::markDeclined(const QByteArray& id, const QByteArray& reason) {
    if (!ensureOpen() || !takeProblem(m_store->changeStatus(id, StatusChange::MarkDeclined, reason)))
        return false;
    afterChange();
    return true;
}

std::optional<QuoteRecord> QuoteBook::revise(const QByteArray& id) {
    if (!ensureOpen())
        return std::nullopt;
    std::optional<QuoteRecord> from = m_store->load(id);
    if (!takeProblem(from.has_value()))
        return std::nullopt;
    // The revision keeps the customer fields and lines. Its id is cleared and its validity starts
    // again from today.
    QuoteRecord record = *from;
    record.id.clear();
    record.validUntil = today().addDays(m_settings.validDays);
    if (!takeProblem(m_store->addRevision(record, id)))
        return std::nullopt;
    afterChange();
    return record;
}

std::optional<QuoteRecord> QuoteBook::copyAsNew(const QByteArray& id) {
    if (!ensureOpen())
        return std::nullopt;
    std::optional<QuoteRecord> from = m_store->load(id);
    if (!takeProblem(from.has_value()))
        return std::nullopt;
    // Only the lines carry over; the customer, note and status start empty, and the counter is
    // this machine's.
    QuoteRecord record;
    record.lines = from->lines;
    record.counter = m_settings.counter;
    record.validUntil = today().addDays(m_settings.validDays);
    if (!takeProblem(m_store->addQuote(record)))
        return std::nullopt;
    afterChange();
    return record;
}

bool QuoteBook::deleteDraft(const QByteArray& id) {
    if (!ensureOpen() || !takeProblem(m_store->removeDraft(id)))
        return false;
    afterChange();
    return true;
}

void QuoteBook::keepWorkingQuote(const WorkingQuote& quote) {
    // The next choice discards an offer; an empty quote (a fresh start) leaves it for Ctrl+R.
    if (!quote.isEmpty())
        m_offer.reset();
    m_pendingWorking = quote;
    // Not restarted while running, so steady typing is written about every kWorkingQuoteDelayMs
    // instead of waiting for a pause.
    if (!m_workingTimer->isActive())
        m_workingTimer->start();
}

void QuoteBook::flushWorkingQuote() {
    m_workingTimer->stop();
    writeWorkingQuote();
}

void QuoteBook::writeWorkingQuote() {
    if (!m_pendingWorking)
        return;
    const WorkingQuote quote = *m_pendingWorking;
    m_pendingWorking.reset();
    // With something written before, an unchanged quote is skipped. With nothing written yet, an
    // empty quote is skipped only while the book is closed, so it never causes an open.
    if (m_lastWritten ? *m_lastWritten == quote : quote.isEmpty() && !isOpen())
        return;
    // A book that would not open is tried again by the typing only now and then: each try reads the file.
    if (!isOpen() && !isOpening() && m_openFailedAtMs >= 0 &&
        QDateTime::currentMSecsSinceEpoch() - m_openFailedAtMs < kOpenRetryMs)
        return;
    // An instance without the owner lock never writes the working quote.
    if (!ensureOpen() || !m_ownsWorkingQuote)
        return;
    // An empty quote leaves an untaken offer in the file.
    if (quote.isEmpty() && m_offer)
        return;
    if (!takeProblem(m_store->keepWorkingQuote(quote))) {
        // Kept in memory: the next change tries again.
        emit notice(QStringLiteral("工作报价未能保存：") + m_problem.message);
        return;
    }
    m_lastWritten = quote;
    if (m_flusher)
        m_flusher->request();
}

std::optional<WorkingQuote> QuoteBook::workingQuoteOffer() {
    // The offer is loaded by adopt, so the book must be open before it can be answered.
    if (!ensureOpen())
        return std::nullopt;
    return m_offer;
}

void QuoteBook::discardOffer() {
    if (!m_offer)
        return;
    m_offer.reset();
    // The stored copy is cleared only by the owner. m_lastWritten then becomes the empty quote, so
    // a following empty quote counts as already written.
    if (m_store && m_ownsWorkingQuote && m_store->clearWorkingQuote())
        m_lastWritten = WorkingQuote{};
}

bool QuoteBook::writeCsv(const QString& path) {
    if (!ensureOpen())
        return false;
    // QSaveFile writes beside the target and replaces it only on commit, so a failed export leaves
    // any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_problem = BookProblem{BookProblem::Kind::CannotOpen, QStringLiteral("写不了 ") + path, file.errorString()};
        return false;
    }
    if (!takeProblem(m_store->writeCsv(file))) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_problem = BookProblem{BookProblem::Kind::Failed, QStringLiteral("写不了 ") + path, file.errorString()};
        return false;
    }
    return true;
}

} // namespace velnor
