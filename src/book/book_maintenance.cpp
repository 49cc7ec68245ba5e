/*
 * Keeps the quote book durable and backed up off the GUI thread. BookFlusher owns one worker that,
 * for each burst of requests, fdatasyncs the book's WAL and checkpoints it once it has grown or at
 * shutdown. runDailyBackup makes the day's copy with VACUUM INTO under a .part name renamed once
 * complete, then prunes older copies by backupDaysToRemove. BookBackupRunner runs it on its own
 * thread, and BackupControl is the mutex-guarded handle through which the owner interrupts a copy
 * in progress.
 */
#include "book/book_maintenance.h"

#include "book/quote_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace velnor {

// ---------------------------------------------------------------------------------------------------------

BookFlusher::BookFlusher(QString path, int delayMs, qint64 checkpointWalBytes)
    : m_path(std::move(path)), m_delayMs(delayMs), m_checkpointWalBytes(checkpointWalBytes) {
    // Started in the body, once every member is initialized, since run() reads them at once
    // through this.
    m_thread = std::thread([this] { run(); });
}

// A request still pending is synced and checkpointed before run() returns, so the join waits for
// that last round.
BookFlusher::~BookFlusher() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BookFlusher::request() {
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_all();
}

namespace {

// Makes what is written to the book's WAL so far durable: one fsync of that file, from here. The frames of
// every committed transaction are then on the disk, and SQLite replays them after a power cut.
bool syncWal(const QString& bookPath) {
    const QByteArray wal = QFile::encodeName(bookPath + QStringLiteral("-wal"));
    const int fd = ::open(wal.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // no WAL: everything is in the file itself
    const bool ok = ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

qint64 walBytes(const QString& bookPath) {
    return QFileInfo(bookPath + QStringLiteral("-wal")).size();
}

} // namespace

void BookFlusher::run() {
    // The worker's own connection, opened the first time a checkpoint is due and kept until the
    // thread ends; a failed open is tried again at the next checkpoint.
    sqlite3* db = nullptr;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The mutex is held only while waiting and reading the flags and is released for the disk
        // work, so request() never waits on a sync.
        m_wake.wait(lock, [this] { return m_pending || m_stop; });
        if (!m_pending)
            break;
        // Changes in quick succession share one sync; a stop does the pending one at once.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_delayMs), [this] { return m_stop; });
        // Cleared after the delay, so requests arriving during it join this round instead of
        // starting another.
        m_pending = false;
        const bool stopping = m_stop;
        lock.unlock();
        bool done = syncWal(m_path);
        // Writing the WAL into the file costs the saves beside it more than the sync does: only once it has
        // grown, and at the end.
        if (done && (stopping || walBytes(m_path) > m_checkpointWalBytes)) {
            if (!db) {
                prepareSqlite();
                if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                    sqlite3_close(db);
                    db = nullptr;
                } else {
                    sqlite3_busy_timeout(db, 1000);
                }
            }
            // A connection that has read nothing yet does not know the file is in WAL mode, and its
            // checkpoint would do nothing at all.
            int logFrames = -1;
            // logFrames stays -1 unless the database is in WAL mode, so a round counts as
            // checkpointed only then.
            done =
                db && sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, nullptr) == SQLITE_OK &&
                logFrames >= 0;
            if (done)
                m_checkpoints.fetch_add(1);
        }
        // A round whose sync or checkpoint failed counts in neither counter and is not tried again
        // until the next request.
        if (done)
            m_done.fetch_add(1);
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------------------------------------

void BackupControl::stop() {
    // Under the same mutex as attach: a connection is either interrupted here or refused when it
    // attaches afterwards.
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool BackupControl::stopped() {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

bool BackupControl::attach(sqlite3* db) {
    std::lock_guard lock(m_mutex);
    // Detaching with null is accepted after a stop too, so a handle is always cleared before it is
    // closed.
    if (m_stopped && db)
        return false;
    m_db = db;
    return true;
}

QString backupFolderOf(const QString& bookPath) {
    return QFileInfo(bookPath).absolutePath() + QStringLiteral("/backups");
}

// Example: "quotes.sqlite" gives "quotes-<yyyyMMdd>.sqlite"; completeBaseName drops only the last
// suffix.
QString backupFileName(const QString& bookPath, const QDate& day) {
    return QFileInfo(bookPath).completeBaseName() + u'-' + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".sqlite");
}

// Newest first without duplicates: the seven newest stay, then each older day opening a new ISO
// week stays until four weeks are held, so each keeper is its week's newest day. With 30
// consecutive days, 11 stay and 19 go.
std::vector<QDate> backupDaysToRemove(std::vector<QDate> days) {
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    constexpr size_t kDaily = 7;
    constexpr size_t kWeekly = 4;
    std::vector<QDate> remove;
    std::set<std::pair<int, int>> weeks;
    for (size_t i = 0; i < days.size(); ++i) {
        if (i < kDaily)
            continue;
        int year = 0;
        const int week = days[i].weekNumber(&year);
        if (weeks.size() < kWeekly && weeks.insert({year, week}).second)
            continue;
        remove.push_back(days[i]);
    }
    return remove;
}

namespace {

bool vacuumInto(const QString& bookPath, const QString& target, BackupControl* control, QString* problem) {
    prepareSqlite();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(bookPath).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *problem = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    if (control && !control->attach(db)) {
        sqlite3_close(db);
        *problem = QStringLiteral("stopped");
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray name = QFile::encodeName(target);
        // Bound as a parameter, the path is taken literally; SQLITE_TRANSIENT has SQLite copy it.
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE)
        *problem = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    // Detached before closing, so a later stop() never interrupts a closed handle.
    if (control)
        control->attach(nullptr);
    sqlite3_close(db);
    return rc == SQLITE_DONE;
}

} // namespace

BackupOutcome runDailyBackup(const QString& bookPath, const QDate& today, BackupControl* control) {
    BackupOutcome outcome;
    const QString folder = backupFolderOf(bookPath);
    if (!QDir().mkpath(folder)) {
        outcome.problem = QStringLiteral("cannot make ") + folder;
        return outcome;
    }
    const QDir dir(folder);
    outcome.path = dir.filePath(backupFileName(bookPath, today));
    // A copy already made today is kept as it is, and pruning still runs below.
    if (!QFileInfo::exists(outcome.path)) {
        const QString part = outcome.path + QStringLiteral(".part");
        QFile::remove(part); // a copy cut short earlier, by this same code
        // The rename gives the copy its final name only once VACUUM INTO has finished, so a copy
        // cut short never matches the pattern that pruning looks for.
        if (vacuumInto(bookPath, part, control, &outcome.problem) && QFile::rename(part, outcome.path)) {
            outcome.made = true;
        } else {
            QFile::remove(part);
            if (outcome.problem.isEmpty())
                outcome.problem = QStringLiteral("cannot rename the copy to ") + outcome.path;
            outcome.path.clear();
            return outcome;
        }
    }

    const QString base = QRegularExpression::escape(QFileInfo(bookPath).completeBaseName());
    const QRegularExpression pattern(QStringLiteral("^") + base + QStringLiteral("-(\\d{8})\\.sqlite$"));
    std::vector<QDate> days;
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        // Rebuilding the name from the parsed day keeps only eight digits that form a real date;
        // month 13 gives an invalid date and the file is skipped.
        if (day.isValid() && backupFileName(bookPath, day) == name)
            days.push_back(day);
    }
    for (const QDate& day : backupDaysToRemove(days)) {
        const QString path = dir.filePath(backupFileName(bookPath, day));
        if (QFile::remove(path))
            outcome.removed << path;
    }
    return outcome;
}

BookBackupRunner::BookBackupRunner(QString bookPath, QDate today) {
    m_thread = std::thread([this, bookPath = std::move(bookPath), today] {
        m_outcome = runDailyBackup(bookPath, today, &m_control);
        // Stored after m_outcome is written, so a reader that sees true also sees the outcome.
        m_finished.store(true);
    });
}

BookBackupRunner::~BookBackupRunner() {
    // Interrupts a copy in progress or keeps one from starting, so the join need not wait for a
    // whole VACUUM.
    m_control.stop();
    m_thread.join();
}

} // namespace velnor
