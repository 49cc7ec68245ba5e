#pragma once

// The book's upkeep off the GUI thread: writing the WAL into the file soon after each change, and the daily
// backup into backups/ with its thinning. Each runs on a thread of its own with its own SQLite connection;
// the owner (QuoteBook, GUI thread) only starts, asks and stops them, never waits on them except to stop.

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace velnor {

// Makes what was committed with synchronous=NORMAL durable at most `delayMs` after a request: an fsync of the
// book's WAL. Once the WAL has grown past kCheckpointWalBytes (and when stopping) it also writes it into the
// file (a PASSIVE checkpoint: readers are not waited for), which keeps the WAL small.
class BookFlusher {
public:
    static constexpr qint64 kCheckpointWalBytes = 4 << 20;

    explicit BookFlusher(QString path, int delayMs = 200, qint64 checkpointWalBytes = kCheckpointWalBytes);
    ~BookFlusher(); // does a requested flush still pending, with a checkpoint, then stops
    BookFlusher(const BookFlusher&) = delete;
    BookFlusher& operator=(const BookFlusher&) = delete;

    void request();
    int flushesDone() const { return m_done.load(); }
    int checkpointsDone() const { return m_checkpoints.load(); }

private:
    void run();

    QString m_path;
    int m_delayMs;
    qint64 m_checkpointWalBytes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    std::atomic<int> m_done{0};
    std::atomic<int> m_checkpoints{0};
    std::thread m_thread;
};

// backups/ beside the book's file.
QString backupFolderOf(const QString& bookPath);
// "<book's base name>-yyyyMMdd.sqlite"
QString backupFileName(const QString& bookPath, const QDate& day);

// Which of the backups' days to remove: the 7 newest stay (daily), then the newest of each of the 4 next
// older weeks (weekly, ISO weeks); every other one goes.
std::vector<QDate> backupDaysToRemove(std::vector<QDate> days);

struct BackupOutcome {
    bool made = false;   // a copy was made today by this call
    QString path;        // today's copy
    QString problem;     // why none could be made
    QStringList removed; // copies thinned out
};

// Lets another thread stop a copy under way.
class BackupControl {
public:
    void stop();
    bool stopped();
    // The copying thread's connection while it copies (nullptr: none); false when stop() came first.
    bool attach(sqlite3* db);

private:
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    bool m_stopped = false;
};

// Makes today's copy (VACUUM INTO a temporary name, then renamed) unless there is one, then thins the
// folder. Only files named as backupFileName names them are ever removed. A copy stopped through `control`
// leaves no file behind.
BackupOutcome runDailyBackup(const QString& bookPath, const QDate& today, BackupControl* control = nullptr);

// runDailyBackup on a thread of its own; the destructor interrupts a copy under way and waits for the thread.
class BookBackupRunner {
public:
    BookBackupRunner(QString bookPath, QDate today);
    ~BookBackupRunner();
    BookBackupRunner(const BookBackupRunner&) = delete;
    BookBackupRunner& operator=(const BookBackupRunner&) = delete;

    bool finished() const { return m_finished.load(); }
    // Valid once finished() is true.
    const BackupOutcome& outcome() const { return m_outcome; }

private:
    BackupControl m_control;
    std::atomic<bool> m_finished{false};
    BackupOutcome m_outcome;
    std::thread m_thread;
};

} // namespace velnor
