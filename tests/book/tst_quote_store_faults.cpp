// The quote book's file when things go wrong: schema versions, a damaged file, a program killed in the
// middle of saves, a full disk, a read-only folder, another program holding the file, and the daily backup.
// Child processes are this program started again with --saver or --holder.
#include "book_fixture.h"
#include "child_process.h"

#include "book/book_maintenance.h"
#include "book/quote_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace velnor;
using namespace testing;

namespace {

// The quote a saver writes as its i-th: every field tells which one it is.
QuoteRecord numbered(int i) {
    QuoteRecord r = sampleQuote("KILL", "客户", "", "");
    // The decimal i follows a fixed two-character prefix; killedInTheMiddleOfSaves drops those two
    // characters after GBK decoding to get i back, e.g. the prefix plus "37" gives 37.
    r.customerName = gbk("客户") + QByteArray::number(i);
    // The length varies with i: for i = 7 the note is 207 'n' bytes then "7", and for i = 57 also
    // 207 bytes then "57", so the suffix is what tells notes apart.
    r.note = QByteArray(200 + i % 50, 'n') + QByteArray::number(i);
    // Only lines the sample fills get a price, so empty lines stay empty and still compare equal
    // after a round trip; i = 12 gives "1012" on each filled line.
    for (QuoteRecordLine& line : r.lines) {
        if (!line.isEmpty())
            line.retailPrice = QByteArray::number(1000 + i);
    }
    return r;
}

// Child side of killedInTheMiddleOfSaves: exit code 2 when the book cannot be opened, 3 when a
// save fails; otherwise it saves until the parent kills it, so it never returns normally. It uses
// default StoreOptions, not the test clock.
int runSaver(const char* path) {
    QuoteRecord probe;
    StoreOptions options;
    BookProblem problem;
    std::unique_ptr<QuoteStore> store = QuoteStore::open(QString::fromLocal8Bit(path), options, nullptr, &problem);
    if (!store)
        return 2;
    // The parent waits for this line before it starts counting saves.
    std::printf("open\n");
    std::fflush(stdout);
    // i restarts at 0 in every child, so several rounds save quotes with the same i under
    // different ids.
    for (int i = 0;; ++i) {
        QuoteRecord r = numbered(i);
        if (!store->addQuote(r))
            return 3;
        // Said only once the transaction is committed.
        std::printf("saved %d %s\n", i, r.id.constData());
        // Flushed on every line: a SIGKILL loses whatever sits in the stdio buffer, and the parent
        // may only count saves it actually read.
        std::fflush(stdout);
    }
}

// Child side of secondProgramHoldingTheFile, using SQLite directly so no store code takes part;
// exit 2 if the file cannot be opened, 3 if the lock cannot be taken, 0 after releasing it.
int runHolder(const char* path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    // An exclusive transaction keeps the write lock for as long as the child waits, so the parent
    // store's writes run into its busy timeout.
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    std::printf("holding\n");
    std::fflush(stdout);
    // Until the test closes our standard input (or 60 s at most).
    char c;
    // read returns 0 at end of input, which is how closeInput in the parent ends the wait.
    for (int i = 0; i < 600 && read(0, &c, 1) != 0; ++i)
        QThread::msleep(100);
    // Nothing was written, so rolling back only frees the lock before the parent's next save.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Returns "ok" for a sound file; otherwise the rows SQLite reports, joined by "; ", or the prepare
// error text, so any answer other than "ok" fails a comparison and shows up in the test output.
QString integrityCheck(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QStringList lines;
    // integrity_check can give several rows, one per problem found.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    } else {
        lines << QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return lines.join(u"; ");
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens with CREATE, so it can also make a fresh file; sqlite3_exec runs each statement in sql in
// turn and stops at the first error, which gives false.
bool execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// -1 means the version could not be read, which no test expects, so a failed open shows up as a
// mismatch.
int userVersion(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

// A small tmpfs on a folder of our own; unmounted when destroyed. Empty path when mounting is not allowed.
struct SmallDisk {
    QString path;
    // Mounting needs root and mount rights; when the mount command exits non-zero, path stays
    // empty and the tests skip. size is passed through as the tmpfs size option, such as "768k".
    explicit SmallDisk(const QString& folder, const QByteArray& size) {
        QDir().mkpath(folder);
        if (runProgram({QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=") + QString::fromLatin1(size), QStringLiteral("tmpfs"), folder}) == 0)
            path = folder;
    }
    // Remounting read-only keeps the files already written, so a book made earlier can be tried
    // again as unwritable.
    bool remountReadOnly() {
        return runProgram({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,ro"), path}) == 0;
    }
    // Declared after the QTemporaryDir in each test, so it is destroyed first and the folder is
    // unmounted before the temporary folder is removed.
    ~SmallDisk() {
        if (!path.isEmpty())
            runProgram({QStringLiteral("umount"), path});
    }
};

} // namespace

// Each slot builds its own book in a fresh QTemporaryDir; rows from a _data slot feed the slot of
// the same name without the suffix.
class TestQuoteStoreFaults : public QObject {
    Q_OBJECT

private slots:
    void versionZeroFileIsUpgraded();
    void versionOneFileKeepsItsLines();
    void upgradeUnderWayIsWaitedForAndNotRepeated();
    void newerFileIsRefusedAndKept();
    void upgradeThatFailsLeavesTheFileAsItWas();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void killedInTheMiddleOfSaves();
    void diskFull();
    void readOnlyFolder();
    void secondProgramHoldingTheFile();
    void backupDaysToRemove_data();
    void backupDaysToRemove();
    void dailyBackupAndThinning();
    void backupStoppedLeavesNoPartialFile();
};

void TestQuoteStoreFaults::versionZeroFileIsUpgraded() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    // A file SQLite made with nothing of ours in it yet (version 0).
    QVERIFY(execSql(path, "CREATE TABLE scratch(x); DROP TABLE scratch;"));
    QCOMPARE(userVersion(path), 0);
    OpenReport report;
    BookProblem problem;
    TestClock clock;
    // After this open, report.upgradedFrom holds the version it upgraded from, and
    // kBookSchemaVersion is written into user_version.
    auto store = QuoteStore::open(path, storeOptions(clock), &report, &problem);
    QVERIFY2(store, qPrintable(problem.detail));
    QCOMPARE(report.upgradedFrom, 0);
    QVERIFY(report.movedAsideTo.isEmpty());
    QCOMPARE(userVersion(path), kBookSchemaVersion);
    QuoteRecord r = sampleQuote("PC1", "升级后");
    QVERIFY(store->addQuote(r));
    store.reset();
    // Opened again: nothing more to do.
    store = QuoteStore::open(path, storeOptions(clock), &report, &problem);
    QVERIFY(store);
    // -1 in upgradedFrom means the opener found the current version and did no upgrade; the quote
    // saved before survives.
    QCOMPARE(report.upgradedFrom, -1);
    QCOMPARE(store->revisionCount(), 1);
}

// A book of the version that kept a row per line: upgraded, every revision opens with the lines it was saved
// with (a NUL byte and an emptied quantity among them), and a draft can still be removed with its parts.
void TestQuoteStoreFaults::versionOneFileKeepsItsLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    std::vector<QuoteRecord> saved;
    {
        auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
        QVERIFY(store);
        QuoteRecord a = sampleQuote("PC1", "甲");
        // Quote a gains one more filled line and a model of five bytes holding NUL bytes and a
        // tab, so the lines must travel as blobs, not C strings, through the upgrade.
        a.lines[categoryIndex(ComponentCategory::Yx)] = line("漫步者", "R101V", "99", "1年", "", "129");
        a.lines[categoryIndex(ComponentCategory::Js)].model = QByteArray("K\0M\t", 5);
        QuoteRecord b = sampleQuote("PC1", "乙");
        // Quote b has one line emptied, so one category has no row in the version-1 table and must
        // still load as empty.
        b.lines[categoryIndex(ComponentCategory::Nc)] = QuoteRecordLine{};
        QuoteRecord empty = sampleQuote("PC1", "丙");
        // No lines at all: this quote gets no rows in the version-1 table.
        empty.lines = QuoteRecordLines();
        for (QuoteRecord* r : {&a, &b, &empty}) {
            QVERIFY(store->addQuote(*r));
            saved.push_back(*r);
        }
        // Back to version 1 by hand: its table of line rows, filled from what was saved.
        sqlite3* db = store->handle();
        QCOMPARE(sqlite3_exec(db,
                              "CREATE TABLE quote_lines(seq INTEGER NOT NULL, category INTEGER NOT NULL, part INTEGER "
                              "NOT NULL, brand BLOB NOT NULL, model BLOB NOT NULL, platform BLOB NOT NULL, picture "
                              "BLOB NOT NULL, cost_price BLOB NOT NULL, warranty BLOB NOT NULL, quantity BLOB NOT "
                              "NULL, retail_price BLOB NOT NULL, cost_fen INTEGER NOT NULL, retail_fen INTEGER NOT "
                              "NULL, PRIMARY KEY(seq, category)) WITHOUT ROWID",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        // ?1 picks the saved quote by id and its seq is reused as the key, ?2 is the category
        // index and ?3 to ?10 the eight text fields in the order bound below; part and both fen
        // columns are filled with 0.
        QCOMPARE(sqlite3_prepare_v2(db,
                                    "INSERT INTO quote_lines SELECT seq, ?2, 0, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0, 0 "
                                    "FROM quotes WHERE id = ?1",
                                    -1, &insert, nullptr),
                 SQLITE_OK);
        for (const QuoteRecord& r : saved) {
            for (int c = 0; c < kCategoryCount; ++c) {
                const QuoteRecordLine& l = r.lines[size_t(c)];
                // Empty lines get no row, as in the version-1 layout.
                if (l.isEmpty())
                    continue;
                sqlite3_bind_text(insert, 1, r.id.constData(), int(r.id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 2, c);
                int i = 3;
                // An empty field is bound as a zero-length blob from "" because a null pointer
                // would bind SQL NULL, which the NOT NULL columns refuse.
                for (const QByteArray* f : {&l.brand, &l.model, &l.platform, &l.picture, &l.costPrice, &l.warranty,
                                            &l.quantity, &l.retailPrice})
                    sqlite3_bind_blob(insert, i++, f->isEmpty() ? "" : f->constData(), int(f->size()),
                                      SQLITE_TRANSIENT);
                QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
                // Reset lets the same statement run for the next line; every parameter is bound
                // again, so nothing carries over.
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        // Dropping the current layout's table and setting user_version to 1 leaves the file in the
        // shape the old version had.
        QCOMPARE(sqlite3_exec(db, "DROP TABLE quote_line_sets; PRAGMA user_version=1;", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    QCOMPARE(userVersion(path), 1);
    OpenReport report;
    BookProblem problem;
    auto store = QuoteStore::open(path, storeOptions(clock), &report, &problem);
    QVERIFY2(store, qPrintable(problem.detail));
    QCOMPARE(report.upgradedFrom, 1);
    QCOMPARE(userVersion(path), kBookSchemaVersion);
    // Each quote must come back line by line exactly as saved; the failure message names the
    // category code.
    for (const QuoteRecord& r : saved) {
        const auto opened = store->load(r.id);
        QVERIFY(opened);
        for (int c = 0; c < kCategoryCount; ++c)
            QVERIFY2(opened->lines[size_t(c)] == r.lines[size_t(c)], categoryInfo(ComponentCategory(c)).code);
    }
    // Removing the draft must also take its parts, after which two of the three revisions remain
    // and the quick check is clean.
    QVERIFY(store->removeDraft(saved[0].id));
    QVERIFY(!store->load(saved[0].id));
    QCOMPARE(store->revisionCount(), 2);
    QCOMPARE(store->quickCheck(), QStringLiteral("ok"));
}

// An opener that finds another one upgrading the file waits for it and takes the file as it is then, rather
// than upgrading it again (its first step failed on the table the other had made).
void TestQuoteStoreFaults::upgradeUnderWayIsWaitedForAndNotRepeated() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    {
        auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
        QVERIFY(store);
        QuoteRecord r = sampleQuote("PC1", "甲");
        QVERIFY(store->addQuote(r));
    }
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Runs on the second connection, which stands for another program opening the same book.
    const auto run = [&](const QByteArray& sql) {
        return sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr);
    };
    // Version 1 again, then another opener's upgrade under way: it holds the write lock.
    QCOMPARE(
        run("CREATE TABLE quote_lines(seq INTEGER NOT NULL, category INTEGER NOT NULL, PRIMARY KEY(seq, category)) "
            "WITHOUT ROWID; DROP TABLE quote_line_sets; PRAGMA user_version=1;"),
        SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock and, without committing, does the upgrade the store
    // would do; until COMMIT the opener still sees version 1.
    QCOMPARE(run("BEGIN IMMEDIATE; CREATE TABLE quote_line_sets(seq INTEGER PRIMARY KEY, lines BLOB NOT NULL); DROP "
                 "TABLE quote_lines; PRAGMA user_version=" +
                 QByteArray::number(kBookSchemaVersion)),
             SQLITE_OK);
    std::unique_ptr<QuoteStore> opened;
    OpenReport report;
    BookProblem problem;
    std::unique_ptr<QThread> opener(
        QThread::create([&] { opened = QuoteStore::open(path, storeOptions(clock), &report, &problem); }));
    opener->start();
    QThread::msleep(500); // it has read version 1 and waits for the lock
    // Committing lets the waiting opener through; it must then find the file at kBookSchemaVersion
    // and keep it, so upgradedFrom stays -1 and the one saved quote is still counted.
    QCOMPARE(run("COMMIT"), SQLITE_OK);
    sqlite3_close(other);
    // Sixty seconds bounds the wait so a deadlock fails the test instead of hanging it.
    QVERIFY(opener->wait(60'000));
    QVERIFY2(opened, qPrintable(problem.detail));
    QCOMPARE(report.upgradedFrom, -1);
    QCOMPARE(opened->revisionCount(), 1);
    QCOMPARE(userVersion(path), kBookSchemaVersion);
}

void TestQuoteStoreFaults::newerFileIsRefusedAndKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    {
        TestClock clock;
        auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
        QVERIFY(store);
        QuoteRecord r = sampleQuote("PC1");
        QVERIFY(store->addQuote(r));
    }
    // One above the version this build knows.
    const QByteArray version = "PRAGMA user_version=" + QByteArray::number(kBookSchemaVersion + 1);
    QVERIFY(execSql(path, version.constData()));
    // Bytes and the folder's file list are taken before the open, to show the refused open wrote
    // nothing, left no -wal or -shm file and moved nothing aside.
    const QByteArray before = fileBytes(path);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
    BookProblem problem;
    OpenReport report;
    TestClock clock;
    QVERIFY(!QuoteStore::open(path, storeOptions(clock), &report, &problem));
    QCOMPARE(problem.kind, BookProblem::Kind::NewerVersion);
    QVERIFY(problem.message.contains(u("更新版本")));
    QVERIFY(report.movedAsideTo.isEmpty());
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
}

void TestQuoteStoreFaults::upgradeThatFailsLeavesTheFileAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    // Version 0 but holding a table of the name the first step makes: the step fails half way.
    QVERIFY(execSql(path, "CREATE TABLE quote_parts(x); INSERT INTO quote_parts VALUES(42);"));
    BookProblem problem;
    TestClock clock;
    // The open must fail as a whole with kind Failed and keep user_version at 0.
    QVERIFY(!QuoteStore::open(path, storeOptions(clock), nullptr, &problem));
    QCOMPARE(problem.kind, BookProblem::Kind::Failed);
    QCOMPARE(userVersion(path), 0);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // sqlite_schema lists every table; no row named quotes means the earlier steps of the upgrade
    // were rolled back with the failing one.
    sqlite3_stmt* stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'quotes'", -1, &stmt, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 0); // the tables made before the failing one are gone again
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Each row names the damage done before the open: random bytes, one overwritten page, or a file
// cut to about half its size.
void TestQuoteStoreFaults::damagedFileMovedAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database at all") << u("garbage");
    QTest::newRow("a page of the book overwritten") << u("page");
    QTest::newRow("cut short") << u("truncated");
}

void TestQuoteStoreFaults::damagedFileMovedAside() {
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    if (damage == u"garbage") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 16 KiB of random bytes, so the open cannot take the file as a database.
        QByteArray noise(16384, '\0');
        for (char& c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        f.write(noise);
    } else {
        {
            auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
            QVERIFY(store);
            // Sixty quotes with notes over 200 bytes each make the file well over eight pages, so
            // the page and the cut below fall inside real data.
            for (int i = 0; i < 60; ++i) {
                QuoteRecord r = numbered(i);
                QVERIFY(store->addQuote(r));
            }
        }
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal"))); // all in the file
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // The offsets assume 4096-byte pages; more than eight of them keeps page five and the
        // half-way cut inside the file.
        QVERIFY(size > 8 * 4096);
        if (damage == u"page") {
            // The b-tree page header of a page in the middle of the file.
            f.seek(4 * 4096);
            f.write(QByteArray(64, '\x5a'));
        } else {
            // For a 40960-byte file this leaves 21480 bytes, half plus 1000, which is not on a
            // page boundary.
            f.resize(size / 2 + 1000);
        }
    }
    // Kept to show the moved-aside file is exactly the damaged one.
    const QByteArray damaged = fileBytes(path);

    OpenReport report;
    BookProblem problem;
    auto store = QuoteStore::open(path, storeOptions(clock), &report, &problem);
    QVERIFY2(store, qPrintable(problem.detail));
    // Opening succeeds: the damage is described, the file is renamed with a suffix from the test
    // clock's time, and a new empty book is created in its place.
    QVERIFY(!report.damage.isEmpty());
    QCOMPARE(report.movedAsideTo, path + QStringLiteral(".damaged-20240315-100000"));
    QCOMPARE(fileBytes(report.movedAsideTo), damaged); // never changed, never deleted
    QVERIFY(report.created);
    QCOMPARE(store->revisionCount(), 0);
    QuoteRecord r = sampleQuote("PC1");
    QVERIFY(store->addQuote(r));
    // The new book numbers from 0001 for the clock's day, as nothing came over from the damaged
    // one.
    QCOMPARE(r.number(), QByteArray("PC1-20240315-0001"));
    store.reset();

    // A second damaged file on the same second goes beside the first, not over it.
    QFile::remove(path);
    // The new book's -wal and -shm files go too, so only the 8192 bytes of 'x' are found at the
    // path.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    // The clock has not moved, so the first name is taken and -2 is added; the first copy must be
    // untouched.
    store = QuoteStore::open(path, storeOptions(clock), &report, &problem);
    QVERIFY(store);
    QCOMPARE(report.movedAsideTo, path + QStringLiteral(".damaged-20240315-100000-2"));
    QCOMPARE(fileBytes(path + QStringLiteral(".damaged-20240315-100000")), damaged);
}

void TestQuoteStoreFaults::killedInTheMiddleOfSaves() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    QMap<int, QByteArray> saved; // i → id, as the savers said once committed
    // Four rounds reuse the same file, so each child opens what the killed one before it left
    // behind.
    for (int round = 0; round < 4; ++round) {
        ChildProcess saver;
        QVERIFY(saver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--saver"), path}));
        QByteArray line;
        QVERIFY(saver.readLine(&line, 30000));
        QCOMPARE(line, QByteArray("open"));
        // Killed at a different moment each round, while it saves as fast as it can.
        std::vector<QByteArray> lines = saver.readLines(150 + 170 * round);
        saver.kill(SIGKILL);
        // The test expects ChildProcess to report death by a signal as 128 plus its number, 137
        // for SIGKILL, showing the saver did not stop by itself.
        QCOMPARE(saver.waitForExit(30000), 128 + SIGKILL);
        // Lines still in the pipe after the kill are counted as well; they were printed after
        // their commit.
        const QList<QByteArray> rest = saver.readRest().split('\n');
        lines.insert(lines.end(), rest.begin(), rest.end());
        int savedThisRound = 0;
        for (const QByteArray& l : lines) {
            const QList<QByteArray> parts = l.split(' ');
            if (parts.size() == 3 && parts[0] == "saved") {
                // The key is a running count over all rounds, not the saver's i, because i
                // restarts at 0 in each child and would overwrite earlier entries.
                saved.insert(saved.size(), parts[2]);
                ++savedThisRound;
            }
        }
        QVERIFY2(savedThisRound > 0, "the saver saved something before it was killed");
        // After each kill the file must pass SQLite's integrity check before the next child opens
        // it.
        QCOMPARE(integrityCheck(path), u("ok"));
    }
    // Every quote said to be saved is there, whole, and nothing else is half there.
    TestClock clock;
    auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
    QVERIFY(store);
    const qint64 count = store->revisionCount();
    // Every announced save is there; a save committed just before the kill but not yet printed may
    // add one per round, so four at most.
    QVERIFY(count >= saved.size());
    QVERIFY(count <= saved.size() + 4); // at most one committed but not yet said, per round
    int checked = 0;
    QByteArray lastName;
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        std::optional<QuoteRecord> r = store->load(it.value());
        QVERIFY2(r, it.value().constData());
        // Which i it was: the customer's name says; its lines must be that quote's.
        const int i = fromGbk(r->customerName).mid(2).toInt();
        // Lines and note must be the ones numbered(i) makes, so no quote mixes parts of two saves.
        const QuoteRecord expected = numbered(i);
        QCOMPARE(r->lines, expected.lines);
        QCOMPARE(r->note, expected.note);
        ++checked;
    }
    QCOMPARE(checked, saved.size());
}

void TestQuoteStoreFaults::diskFull() {
    QTemporaryDir dir;
    // 768 KiB of tmpfs; a third of it goes to the filler below, so the book runs out of room
    // within the 5000 saves.
    SmallDisk disk(dir.filePath(QStringLiteral("disk")), "768k");
    if (disk.path.isEmpty())
        QSKIP("cannot mount a tmpfs here (needs root and mount rights); the full-disk case is not tested");
    // The book lies in a folder not yet made, so the open also has to create it on the small disk.
    const QString path = disk.path + QStringLiteral("/book/quotes.sqlite");
    // Room we can give back later.
    const QString filler = disk.path + QStringLiteral("/filler");
    {
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The write must be complete, or the room given back later would be less than 256 KiB.
        QVERIFY(f.write(QByteArray(256 * 1024, 'f')) == 256 * 1024);
    }
    TestClock clock;
    auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
    QVERIFY(store);
    QList<QuoteRecord> kept;
    bool full = false;
    // Stops at the first failed save; the bound of 5000 only guards against a disk that never
    // fills.
    for (int i = 0; i < 5000 && !full; ++i) {
        QuoteRecord r = numbered(i);
        if (store->addQuote(r)) {
            kept << r;
        } else {
            full = true;
            // The failure must be reported as DiskFull, with a message containing the text the
            // store uses for it.
            QCOMPARE(store->problem().kind, BookProblem::Kind::DiskFull);
            QVERIFY(store->problem().message.contains(u("磁盘已满")));
        }
    }
    QVERIFY2(full, "the disk filled up");
    // More than five saves before the disk fills, so there is something to lose.
    QVERIFY(kept.size() > 5);
    // Nothing kept before is lost, in this connection or a new one.
    for (const QuoteRecord& r : kept)
        QCOMPARE(*store->load(r.id), r);
    WorkingQuote w;
    w.lines = numbered(1).lines;
    store->keepWorkingQuote(w); // may fail as well; must not harm the book
    store.reset();
    // Closed first, so the check sees the file as a new process would.
    QCOMPARE(integrityCheck(path), u("ok"));
    store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
    QVERIFY(store);
    // Reopened, the count equals the saves that succeeded: the failed one left no revision behind.
    QCOMPARE(store->revisionCount(), kept.size());
    // Room again: saving goes on.
    QVERIFY(QFile::remove(filler));
    QuoteRecord after = numbered(9999);
    // The reopened store must save again once the filler's 256 KiB are free; the detail shows why
    // if not.
    QVERIFY2(store->addQuote(after), qPrintable(store->problem().detail));
    QCOMPARE(store->revisionCount(), kept.size() + 1);
}

void TestQuoteStoreFaults::readOnlyFolder() {
    QTemporaryDir dir;
    // 4 MiB is ample; this disk only needs to turn read-only.
    SmallDisk disk(dir.filePath(QStringLiteral("disk")), "4m");
    if (disk.path.isEmpty())
        QSKIP("cannot mount a tmpfs here (needs root and mount rights); the read-only case is not tested");
    const QString path = disk.path + QStringLiteral("/quotes.sqlite");
    TestClock clock;
    QByteArray id;
    {
        auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
        QVERIFY(store);
        QuoteRecord r = sampleQuote("PC1", "只读");
        QVERIFY(store->addQuote(r));
        id = r.id;
    }
    const QByteArray before = fileBytes(path);
    // The remount makes the whole disk read-only, folder and file alike.
    QVERIFY(disk.remountReadOnly());
    OpenReport report;
    BookProblem problem;
    auto store = QuoteStore::open(path, storeOptions(clock), &report, &problem);
    QVERIFY(!store);
    // Either kind is accepted; both must carry a message and leave the file's bytes as they were,
    // with nothing moved aside.
    QVERIFY2(problem.kind == BookProblem::Kind::ReadOnly || problem.kind == BookProblem::Kind::CannotOpen,
             qPrintable(problem.detail));
    QVERIFY(!problem.message.isEmpty());
    QVERIFY(report.movedAsideTo.isEmpty());
    QCOMPARE(fileBytes(path), before);
    // And a book that is not there yet cannot be made there.
    QVERIFY(
        !QuoteStore::open(disk.path + QStringLiteral("/new/quotes.sqlite"), storeOptions(clock), nullptr, &problem));
    // The same problem object is filled again by the failed open of a path under a folder that
    // cannot be made.
    QVERIFY(!problem.message.isEmpty());
}

void TestQuoteStoreFaults::secondProgramHoldingTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    StoreOptions options = storeOptions(clock);
    // 300 ms of busy waiting, so the failed save below comes back well within a second.
    options.busyTimeoutMs = 300;
    auto store = QuoteStore::open(path, options, nullptr, nullptr);
    QVERIFY(store);
    QuoteRecord first = sampleQuote("PC1", "先存的");
    QVERIFY(store->addQuote(first));

    ChildProcess holder;
    // Another copy of this program, in --holder mode, holds the exclusive transaction until its
    // input closes.
    QVERIFY(holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--holder"), path}));
    QByteArray line;
    QVERIFY(holder.readLine(&line, 30000));
    QCOMPARE(line, QByteArray("holding"));

    QuoteRecord second = sampleQuote("PC1", "后存的");
    QElapsedTimer waited;
    waited.start();
    // The save must fail after waiting out the busy timeout, neither at once nor forever.
    QVERIFY(!store->addQuote(second));
    const qint64 ms = waited.elapsed();
    QCOMPARE(store->problem().kind, BookProblem::Kind::Busy);
    QVERIFY(store->problem().message.contains(u("另一个程序")));
    // At least 250 ms: the 300 ms timeout less some slack for timer granularity.
    QVERIFY2(ms >= 250 && ms < 10000, qPrintable(QString::number(ms))); // the bounded wait, with slack
    // Reading goes on meanwhile (WAL), and what was kept is there.
    QCOMPARE(*store->load(first.id), first);
    // Search finds the first quote by its customer name.
    QCOMPARE(store->search(QuoteQuery(u("先存的"))).rows.size(), size_t(1));

    // Closing the child's input ends its wait; exit code 0 means it rolled back and closed.
    holder.closeInput();
    QCOMPARE(holder.waitForExit(30000), 0);
    QVERIFY(store->addQuote(second));
    // The number is 0002: the refused attempt took no number from the day's count.
    QCOMPARE(second.number(), QByteArray("PC1-20240315-0002"));
    QCOMPARE(store->revisionCount(), 2);
}

void TestQuoteStoreFaults::backupDaysToRemove_data() {
    QTest::addColumn<QList<QDate>>("days");
    QTest::addColumn<QList<QDate>>("removed");
    // 11 March 2024 is a Monday, so sevenDays runs Monday to Sunday 17 March, one whole week.
    const QDate mon(2024, 3, 11); // a Monday
    QList<QDate> sevenDays;
    for (int i = 0; i < 7; ++i)
        sevenDays << mon.addDays(i);
    QTest::newRow("seven days: all stay") << sevenDays << QList<QDate>{};
    // Sunday 10 March is the only copy of the week before, so it stays as that week's copy.
    QTest::newRow("eight days in two weeks: the oldest is a weekly copy")
        << (sevenDays + QList<QDate>{mon.addDays(-1)}) << QList<QDate>{};
    // Daily for 40 days up to Sunday 14 April: the 7 newest, then the newest of each of 4 older weeks.
    QList<QDate> forty;
    // Forty dates from 14 April back to 6 March, newest first.
    for (int i = 0; i < 40; ++i)
        forty << QDate(2024, 4, 14).addDays(-i);
    QList<QDate> kept;
    for (int i = 0; i < 7; ++i)
        kept << QDate(2024, 4, 14).addDays(-i);                                                  // 8 to 14 April
    // Each is the newest day of an older Monday-to-Sunday week; the other 29 dates are expected
    // removed.
    kept << QDate(2024, 4, 7) << QDate(2024, 3, 31) << QDate(2024, 3, 24) << QDate(2024, 3, 17); // Sundays
    QList<QDate> removed;
    for (const QDate& d : forty) {
        if (!kept.contains(d))
            removed << d;
    }
    QTest::newRow("forty days") << forty << removed;
    // Beyond the seven newest copies, 14 April to 31 December, the copies of 30 December, 1
    // December, 1 November and 1 October are each the only one left in their week and fill the
    // four weekly places; 1 September would be a fifth.
    QTest::newRow("gaps: weeks counted by the copies there are")
        << QList<QDate>{QDate(2024, 4, 14), QDate(2024, 4, 1),  QDate(2024, 3, 20),  QDate(2024, 3, 2),
                        QDate(2024, 2, 10), QDate(2024, 1, 1),  QDate(2023, 12, 31), QDate(2023, 12, 30),
                        QDate(2023, 12, 1), QDate(2023, 11, 1), QDate(2023, 10, 1),  QDate(2023, 9, 1)}
        << QList<QDate>{QDate(2023, 9, 1)};
    // 6 and 5 March fall in the same week before the seven days; the newer one, 6 March, stays.
    QTest::newRow("two copies in one older week: the newer stays")
        << (sevenDays + QList<QDate>{QDate(2024, 3, 6), QDate(2024, 3, 5)}) << QList<QDate>{QDate(2024, 3, 5)};
}

void TestQuoteStoreFaults::backupDaysToRemove() {
    QFETCH(QList<QDate>, days);
    QFETCH(QList<QDate>, removed);
    // The order of the result is not part of the expectation, so both lists are sorted before
    // comparing.
    std::vector<QDate> result = velnor::backupDaysToRemove(std::vector<QDate>(days.begin(), days.end()));
    std::sort(result.begin(), result.end());
    std::sort(removed.begin(), removed.end());
    QCOMPARE(QList<QDate>(result.begin(), result.end()), removed);
}

void TestQuoteStoreFaults::dailyBackupAndThinning() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
    QVERIFY(store);
    for (int i = 0; i < 5; ++i) {
        QuoteRecord r = numbered(i);
        QVERIFY(store->addQuote(r));
    }
    // Copies of earlier days, a file of another name and one of our form for an impossible day.
    const QString backups = backupFolderOf(path);
    QVERIFY(QDir().mkpath(backups));
    // The backup folder is a folder named backups beside the book.
    QCOMPARE(backups, dir.filePath(QStringLiteral("backups")));
    // Forty empty files named for 14 March back to 4 February; empty is enough, as only names
    // decide what is thinned.
    for (int i = 1; i <= 40; ++i) {
        QFile f(backups + u'/' + backupFileName(path, QDate(2024, 3, 15).addDays(-i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    for (const char* other :
         {"notes.txt", "quotes-20240230.sqlite", "quotes-2024031.sqlite", "other-20240301.sqlite"}) {
        QFile f(backups + u'/' + QLatin1String(other));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // runDailyBackup runs while the store opened above is still open.
    const BackupOutcome outcome = runDailyBackup(path, QDate(2024, 3, 15));
    QVERIFY2(outcome.made, qPrintable(outcome.problem));
    QCOMPARE(outcome.path, backups + QStringLiteral("/quotes-20240315.sqlite"));
    // The copy is a book of its own with every quote, taken while the book stays open.
    {
        TestClock later;
        // A separate clock for the copy, opened as a book in its own right.
        auto copy = QuoteStore::open(outcome.path, storeOptions(later), nullptr, nullptr);
        QVERIFY(copy);
        QCOMPARE(copy->revisionCount(), 5);
    }
    QStringList left = QDir(backups).entryList(QDir::Files, QDir::Name);
    // Opening the copy may leave its -wal and -shm files; they are not backups and are left out.
    left.removeIf([](const QString& name) { return name.endsWith(u"-wal") || name.endsWith(u"-shm"); });
    QStringList expected{u("notes.txt"), u("other-20240301.sqlite"), u("quotes-20240230.sqlite"),
                         u("quotes-2024031.sqlite")};
    // The seven newest: today's copy of 15 March back to 9 March.
    for (int i = 0; i < 7; ++i)
        expected << backupFileName(path, QDate(2024, 3, 15).addDays(-i));
    // Weekly: the newest copy of each of the next four older weeks (Sundays 3 March back to 11 February).
    for (const QDate& d : {QDate(2024, 3, 8), QDate(2024, 3, 3), QDate(2024, 2, 25), QDate(2024, 2, 18)})
        expected << backupFileName(path, d);
    expected.sort();
    QCOMPARE(left, expected);
    // 41 dated copies, the 40 made above plus today's, less the 11 kept, gives 30 removed.
    QCOMPARE(outcome.removed.size(), 41 - 11);

    // Once a day: the same day again makes no second copy.
    const BackupOutcome again = runDailyBackup(path, QDate(2024, 3, 15));
    QVERIFY(!again.made);
    QVERIFY(again.problem.isEmpty());
    QVERIFY(again.removed.isEmpty());
}

void TestQuoteStoreFaults::backupStoppedLeavesNoPartialFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    {
        auto store = QuoteStore::open(path, storeOptions(clock), nullptr, nullptr);
        QVERIFY(store);
        for (int i = 0; i < 300; ++i) {
            QuoteRecord r = numbered(i);
            QVERIFY(store->addQuote(r));
        }
    }
    // Stopping after 0, 1, 5 and 20 ms stops the copy at different points of its progress.
    for (int delayMs : {0, 1, 5, 20}) {
        const QString backup = backupFolderOf(path) + u'/' + backupFileName(path, QDate(2024, 3, 15));
        // Each round starts with no copy for the day, so whatever is found was made in this round.
        QFile::remove(backup);
        {
            // Destroying the runner at the end of this block stops the backup if it is still
            // running.
            BookBackupRunner runner(path, QDate(2024, 3, 15));
            QThread::msleep(ulong(delayMs));
        }
        // No ".part" file may remain; a finished copy, if there is one, must pass the integrity
        // check.
        QVERIFY(!QFile::exists(backup + QStringLiteral(".part")));
        if (QFile::exists(backup))
            QCOMPARE(integrityCheck(backup), u("ok"));
    }
}

// The child modes are checked before QCoreApplication is made, so --saver and --holder never reach
// QTest, whose arguments they are not.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--saver") == 0)
        return runSaver(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--holder") == 0)
        return runHolder(argv[2]);
    QCoreApplication app(argc, argv);
    TestQuoteStoreFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quote_store_faults.moc"
