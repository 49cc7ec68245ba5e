/*
 * Inspects and exports the quote book without a window. checkQuoteBook opens the file read-only
 * and runs a ladder of queries, stopping at the first that fails or decides the outcome.
 * exportQuoteBook opens the book through QuoteStore, as the program does, and writes the CSV
 * through QSaveFile, so the file at csvPath is only replaced once complete.
 */
#include "book/book_check.h"

#include "book/quote_csv.h"
#include "book/quote_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

namespace velnor {

namespace {

// The first column of the statement's rows, joined; false when it failed.
bool queryLines(sqlite3* db, const char* sql, QStringList* lines) {
    // Appends each row's first column as text; rows read before a failing step stay in lines, and
    // the statement is finalized either way.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        *lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

} // namespace

CheckOutcome checkQuoteBook(const QString& path) {
    CheckOutcome outcome;
    outcome.what = QStringLiteral("quote book");
    const QString at = path + QStringLiteral(": ");
    if (!QFileInfo::exists(path)) {
        outcome.passed = true;
        outcome.detail = at + QStringLiteral("not made yet (the first quote saved makes it)");
        return outcome;
    }
    prepareSqlite();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        outcome.detail = at + QStringLiteral("cannot be opened: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return outcome;
    }
    // A writer holding the book's lock is waited on for up to 2 seconds before a query gives up as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    QStringList check, version, count;
    // Passes only when quick_check returns the single row "ok"; otherwise its rows name the
    // damage, or, when it returned none, the connection's error message stands in.
    if (!queryLines(db, "PRAGMA quick_check", &check) || check != QStringList{QStringLiteral("ok")}) {
        if (check.isEmpty())
            check << QString::fromUtf8(sqlite3_errmsg(db));
        outcome.detail = at + QStringLiteral("damaged (") + check.join(QStringLiteral("; ")) +
                         QStringLiteral("); the program moves it aside and starts a new book when it next opens it");
    } else if (!queryLines(db, "PRAGMA user_version", &version) || version.isEmpty()) {
        outcome.detail = at + QString::fromUtf8(sqlite3_errmsg(db));
    } else if (version[0].toInt() > kBookSchemaVersion) {
        outcome.detail = at + QStringLiteral("made by a newer Velnor (version %1, this one knows up to %2)")
                                  .arg(version[0])
                                  .arg(kBookSchemaVersion);
    } else if (version[0].toInt() < kBookSchemaVersion) {
        outcome.passed = true;
        outcome.detail =
            at + QStringLiteral("quick_check ok, version %1 (upgraded when the program next opens it)").arg(version[0]);
    } else if (!queryLines(db, "SELECT count(*) FROM quotes WHERE deleted = 0", &count) || count.isEmpty()) {
        outcome.detail = at + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        outcome.passed = true;
        outcome.detail = at + QStringLiteral("quick_check ok, %1 revisions").arg(count[0]);
    }
    sqlite3_close(db);
    return outcome;
}

// revisions is zeroed first and set only from an opened store; with no book yet the file still
// gets the header from csvStart().
bool exportQuoteBook(const QString& bookPath, const QString& csvPath, QString* message, qint64* revisions) {
    *revisions = 0;
    QStringList notes;
    std::unique_ptr<QuoteStore> store;
    if (QFileInfo::exists(bookPath)) {
        OpenReport report;
        BookProblem problem;
        store = QuoteStore::open(bookPath, StoreOptions{}, &report, &problem);
        if (!store) {
            *message = bookPath + QStringLiteral(": ") + problem.message + QStringLiteral(" (") + problem.detail + u')';
            return false;
        }
        if (!report.movedAsideTo.isEmpty()) {
            notes << bookPath + QStringLiteral(" was damaged (") + report.damage + QStringLiteral("); moved to ") +
                         report.movedAsideTo + QStringLiteral(" and a new book started");
        }
    } else {
        notes << bookPath + QStringLiteral(": no quote book yet; the file holds the header only");
    }
    // QSaveFile writes beside the target until commit, so a failed export leaves any file already
    // at csvPath as it was; cancelWriting drops the partial one.
    QSaveFile file(csvPath);
    if (!file.open(QIODevice::WriteOnly)) {
        *message = csvPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    bool written = true;
    if (store) {
        written = store->writeCsv(file);
        *revisions = store->revisionCount();
    } else {
        written = file.write(csvStart()) >= 0;
    }
    if (!written) {
        file.cancelWriting();
        *message = csvPath + QStringLiteral(": ") + (store ? store->problem().detail : file.errorString());
        return false;
    }
    // On success message holds the notes from opening, one per line, or nothing; each failure sets
    // it to the error alone.
    if (!file.commit()) {
        *message = csvPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    *message = notes.join(u'\n');
    return true;
}

} // namespace velnor
