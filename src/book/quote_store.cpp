/*
 * Keeps a counter's quote revisions in one SQLite file and answers the quote book's writes, reads,
 * searches and sync requests. QuoteStore::open checks the file, moves a damaged one aside, puts it
 * in WAL mode and runs the schema steps inside one upgrade transaction. Every write runs in a
 * StoreTransaction and goes through the store_detail helpers, which keep five things in step for
 * each revision: the quotes row, its packed lines, its part links and part set, its full-text
 * words, and the latest flag of its number. A search builds one stream of seqs per word from the
 * full-text table and the part names, and walks them by leapfrogging, newest first. Each public
 * method ends in fail, failSql or succeed, so problem() always describes the last call.
 */
#include "book/quote_store.h"

#include "book/packed_lines.h"
#include "book/quote_csv.h"
#include "book/quote_numbering.h"
#include "book/search_text.h"
#include "model/amount.h"
#include "model/counter_code.h"
#include "model/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace velnor {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Schema. Each step takes the file from version i to i + 1 inside the one upgrade transaction.

struct SchemaStep {
    // Run with sqlite3_exec, so one step's text may hold several statements separated by
    // semicolons.
    const char* sql;
    // Null when the statements alone bring the data across; otherwise it runs after them, in the
    // same transaction, and a false return makes open give up and leave the old version.
    bool (*convert)(sqlite3*); // after `sql`, when the step moves data the statements cannot
};

// Declared ahead because the step table below names it before its definition further down.
bool packOldLines(sqlite3* db);

// Entry i takes a file from version i to i + 1, and open runs entries from the file's version up
// to kBookSchemaVersion - 1, in order, so a new version needs one more entry here and a higher
// constant. quote_words is a contentless fts5 table (content=''): it keeps only the index, so a
// revision's words can be removed only by giving the same token texts again, which is why the
// store rebuilds them from the stored row before every change. Step 0 still creates quote_lines,
// which step 1 empties into quote_line_sets and drops.
const SchemaStep kSchemaSteps[kBookSchemaVersion] = {
    // 0 → 1
    {R"(
CREATE TABLE quotes(
    seq INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    counter TEXT NOT NULL,
    day INTEGER NOT NULL,
    serial INTEGER NOT NULL,
    revision INTEGER NOT NULL,
    created_ms INTEGER NOT NULL,
    changed_ms INTEGER NOT NULL,
    made_day INTEGER NOT NULL,
    valid_until INTEGER NOT NULL,
    customer_name BLOB NOT NULL,
    customer_phone BLOB NOT NULL,
    note BLOB NOT NULL,
    status INTEGER NOT NULL,
    decline_reason BLOB NOT NULL,
    sync INTEGER NOT NULL,
    latest INTEGER NOT NULL,
    deleted INTEGER NOT NULL,
    cost_total BLOB NOT NULL,
    retail_total BLOB NOT NULL,
    profit BLOB NOT NULL,
    retail_capitals BLOB NOT NULL,
    cost_fen INTEGER NOT NULL,
    retail_fen INTEGER NOT NULL,
    profit_fen INTEGER NOT NULL
);
CREATE INDEX quotes_by_number ON quotes(counter, day, serial, revision);
CREATE INDEX quotes_waiting ON quotes(changed_ms) WHERE sync = 1;
CREATE TABLE quote_lines(
    seq INTEGER NOT NULL,
    category INTEGER NOT NULL,
    part INTEGER NOT NULL,
    brand BLOB NOT NULL,
    model BLOB NOT NULL,
    platform BLOB NOT NULL,
    picture BLOB NOT NULL,
    cost_price BLOB NOT NULL,
    warranty BLOB NOT NULL,
    quantity BLOB NOT NULL,
    retail_price BLOB NOT NULL,
    cost_fen INTEGER NOT NULL,
    retail_fen INTEGER NOT NULL,
    PRIMARY KEY(seq, category)
) WITHOUT ROWID;
CREATE TABLE part_names(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE, uses INTEGER NOT NULL);
CREATE TABLE quote_parts(part INTEGER NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY(part, seq)) WITHOUT ROWID;
CREATE TABLE quote_part_sets(seq INTEGER PRIMARY KEY, parts BLOB NOT NULL);
CREATE VIRTUAL TABLE quote_words USING fts5(singles, pairs, quads, content='', columnsize=0, tokenize='ascii');
CREATE TABLE working_quote(slot INTEGER PRIMARY KEY CHECK(slot = 1), changed_ms INTEGER NOT NULL, data BLOB NOT NULL);
)",
     nullptr},
    // 1 → 2: a revision's lines in one value (packed_lines.h), filled from the rows of version 1.
    {"CREATE TABLE quote_line_sets(seq INTEGER PRIMARY KEY, lines BLOB NOT NULL);", packOldLines},
};

// Columns of a summary row, in the order readSummary reads them. ?T is today (yyyymmdd).
#define SUMMARY_COLUMNS                                                                                                \
    "seq, id, counter, day, serial, revision, created_ms, customer_name, customer_phone, note, retail_total, "         \
    "profit, retail_fen, profit_fen, valid_until, status, latest, decline_reason"
// The shown status (ShownStatus numbers) with today as parameter 1.
#define SHOWN_STATUS "(CASE WHEN latest = 0 THEN 4 WHEN status <= 1 AND valid_until < ?1 THEN 5 ELSE status END)"
// ?2 is a bit set over ShownStatus numbers tested with 1 << the shown status, 0 meaning every
// status: 32 (1 << 5) keeps only expired ones. The shown status mirrors shownStatus: a row that is
// not latest shows 4, a latest draft or sent one (status 0 or 1) whose valid-until day is before
// today shows 5. ?3 and ?4 bound made_day inclusively, 0 leaving that side open.
#define FILTERS                                                                                                        \
    " AND (?2 = 0 OR ((1 << " SHOWN_STATUS ") & ?2) != 0) AND (?3 = 0 OR made_day >= ?3) AND (?4 = 0 OR made_day <= "  \
    "?4)"

// The order readRecordColumns reads by index: adding or moving a column here means changing those
// indices too.
#define RECORD_COLUMNS                                                                                                 \
    "seq, id, counter, day, serial, revision, created_ms, changed_ms, valid_until, customer_name, customer_phone, "    \
    "note, status, decline_reason, sync, latest, deleted, cost_total, retail_total, profit, retail_capitals"

// A seq is createdMs × 1024 plus a slot, so seqs sort by creation time with room for 1024
// revisions per millisecond: createdMs 5 gives seqs 5120 to 5143.
constexpr qint64 kSeqPerMs = 1024;
// How long an opener waits for another one's upgrade of the file.
constexpr int kUpgradeWaitMs = 60'000;

// year × 10000 + month × 100 + day, so the numbers compare in date order; an invalid date gives 0,
// which the filters and dateOf take as none.
int dayNumber(const QDate& date) {
    return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
}

// Inverse of dayNumber: the last two digits are the day, the two before them the month, the rest
// the year; 0 or a negative number gives an invalid date.
QDate dateOf(qint64 number) {
    if (number <= 0)
        return {};
    return QDate(int(number / 10000), int(number / 100 % 100), int(number % 100));
}

// ---------------------------------------------------------------------------------------------------------

class Query {
public:
    // Wraps a statement it does not own (the cache finalizes it). Resetting and clearing the
    // bindings at the end makes the cached statement ready for its next user and lets go of any
    // SQLITE_STATIC bytes; writeCsv passes false because its own loop still steps the statement.
    Query(sqlite3* db, sqlite3_stmt* stmt, bool resetAtEnd = true) : m_db(db), m_stmt(stmt), m_reset(resetAtEnd) {}
    ~Query() {
        if (m_stmt && m_reset) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    // A copy would reset the shared statement a second time, under the other copy's feet.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // False when preparation failed; step then returns SQLITE_MISUSE instead of touching a null
    // statement.
    bool isValid() const { return m_stmt != nullptr; }
    // Returns the Query itself so that binds chain.
    Query& bind(int i, qint64 value) {
        sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary may be passed.
    Query& bindBlob(int i, const QByteArray& bytes) {
        // An empty array's data may be null, which SQLite would store as NULL.
        sqlite3_bind_blob(m_stmt, i, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // For TEXT columns compared by equality (id, counter, part text, names); the bytes are taken
    // as UTF-8 and copied.
    Query& bindText(int i, const QByteArray& utf8) {
        sqlite3_bind_text(m_stmt, i, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Bound without a copy: the bytes must stay as they are until this Query is gone (a record's fields, a
    // local declared before the Query). Rvalues are refused, as they would be gone before the step.
    Query& bindBlobInPlace(int i, const QByteArray& bytes) {
        // SQLITE_STATIC: SQLite reads the caller's buffer at each step, which is why the bytes
        // must outlive the Query.
        sqlite3_bind_blob(m_stmt, i, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        return *this;
    }
    // Deleted so that a temporary cannot bind to the const reference overload and leave a dangling
    // buffer.
    Query& bindBlobInPlace(int i, QByteArray&& bytes) = delete;
    Query& bindTextInPlace(int i, const QByteArray& utf8) {
        sqlite3_bind_text(m_stmt, i, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        return *this;
    }
    Query& bindTextInPlace(int i, QByteArray&& utf8) = delete;
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
    // Reads a column of the current row; a NULL column reads as 0.
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // Tells an aggregate such as max(seq) over no rows (NULL) from a real 0.
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    // Valid until the next step or reset.
    QByteArrayView view(int column) const {
        // A NULL column gives a null pointer and therefore an empty view.
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QByteArrayView(static_cast<const char*>(data), data ? sqlite3_column_bytes(m_stmt, column) : 0);
    }
    // Copies the column; a NULL column gives an empty but not null array, so stored texts never
    // come back as null arrays.
    QByteArray bytes(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray("");
    }

private:
    // Kept with the statement though no member reads it.
    [[maybe_unused]] sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool m_reset;
};

// Runs every statement in `sql`; the error text is dropped, and callers that need it read
// sqlite3_errmsg straight after.
bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The connection's latest error message, as SQLite keeps it until the next call.
QString errorDetail(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The searchable fields of a revision, as the full-text table holds them.
QStringList searchFields(const QByteArray& number, const QByteArray& name, const QByteArray& phone,
                         const QByteArray& note) {
    // The number is converted byte for byte, the customer fields from GBK. storedSearchFields
    // builds the same list from a stored row, so the order here is what makes a contentless delete
    // match the insert.
    return {QString::fromLatin1(number), fromGbk(name), fromGbk(phone), fromGbk(note)};
}

// Version 1 kept a row per line: each revision's rows become its packed lines, and the table goes.
bool packOldLines(sqlite3* db) {
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "SELECT seq, category, brand, model, platform, picture, cost_price, warranty, "
                                 "quantity, retail_price FROM quote_lines ORDER BY seq, category",
                                 -1, &read, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO quote_line_sets(seq, lines) VALUES(?1, ?2)", -1, &write, nullptr) ==
                  SQLITE_OK;
    qint64 seq = 0;
    bool any = false;
    QuoteRecordLines lines;
    // Writes the group gathered so far and starts an empty one; SQLITE_STATIC is fine since
    // `packed` lives until the step and reset are done.
    const auto flush = [&] {
        if (!any)
            return true;
        const QByteArray packed = packLines(lines);
        sqlite3_bind_int64(write, 1, seq);
        sqlite3_bind_blob(write, 2, packed.isEmpty() ? "" : packed.constData(), int(packed.size()), SQLITE_STATIC);
        const bool written = sqlite3_step(write) == SQLITE_DONE;
        sqlite3_reset(write);
        lines = QuoteRecordLines();
        any = false;
        return written;
    };
    // A NULL column reads as an empty array, as Query::bytes does.
    const auto column = [&](int i) {
        const void* data = sqlite3_column_blob(read, i);
        return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(read, i)) : QByteArray("");
    };
    // Starts as DONE so that an empty table, or a failed preparation, falls straight to the final
    // flush check.
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        const qint64 rowSeq = sqlite3_column_int64(read, 0);
        // A new seq closes the previous revision's group before this row is taken.
        if (any && rowSeq != seq)
            ok = flush();
        seq = rowSeq;
        any = true;
        const qint64 category = sqlite3_column_int64(read, 1);
        // A category outside the known range is skipped, but its seq still counts as seen, so such
        // a revision still gets a (possibly empty) packed value.
        if (category < 0 || category >= kCategoryCount)
            continue;
        QuoteRecordLine& line = lines[size_t(category)];
        line.brand = column(2);
        line.model = column(3);
        line.platform = column(4);
        line.picture = column(5);
        line.costPrice = column(6);
        line.warranty = column(7);
        line.quantity = column(8);
        line.retailPrice = column(9);
    }
    // The last group has no following row to trigger it, so it is flushed here.
    ok = ok && rc == SQLITE_DONE && flush();
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    // The old table goes only after every row is copied; a false return leaves it, and open's
    // transaction rolls the whole step back.
    return ok && execute(db, "DROP TABLE quote_lines");
}

// The folded brand, a space and the model: the text a part name is stored and searched under. Both
// empty gives an empty text, which partIdForText turns into part 0.
QByteArray partText(const QByteArray& brand, const QByteArray& model) {
    if (brand.isEmpty() && model.isEmpty())
        return {};
    return foldForSearch(fromGbk(brand) + u' ' + fromGbk(model)).toUtf8();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

void prepareSqlite() {
    // Runs the configuration once per process and before this program opens any connection, since
    // sqlite3_config is only accepted before SQLite is in use.
    static std::once_flag once;
    std::call_once(once, [] {
        // SQLite otherwise counts its memory in use, under a lock taken at every allocation. Refused (MISUSE)
        // once SQLite is in use already, e.g. by a connection a test opened itself: it then only stays slower.
        const int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // MISUSE is expected and silent; any other refusal is only printed, and opening goes on.
        if (rc != SQLITE_OK && rc != SQLITE_MISUSE)
            std::fprintf(stderr, "velnor: SQLite memory counting stays on: %s\n", sqlite3_errstr(rc));
    });
}

// Masks an extended code down to its primary code: SQLITE_BUSY_SNAPSHOT (517) & 0xff is 5,
// SQLITE_BUSY, so it reports Busy. OK, ROW and DONE give Kind::None, which callers test as false
// and replace by a generic failure.
BookProblem problemOf(int sqliteCode, const QString& detail) {
    BookProblem problem;
    problem.detail = detail;
    switch (sqliteCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        problem.kind = BookProblem::Kind::None;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        problem.kind = BookProblem::Kind::Busy;
        problem.message = QStringLiteral("报价簿正被另一个程序占用，请稍后再试");
        break;
    case SQLITE_FULL:
        problem.kind = BookProblem::Kind::DiskFull;
        problem.message = QStringLiteral("磁盘已满，报价簿写不进去");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        problem.kind = BookProblem::Kind::ReadOnly;
        problem.message = QStringLiteral("报价簿文件或其文件夹不可写");
        break;
    case SQLITE_CANTOPEN:
        problem.kind = BookProblem::Kind::CannotOpen;
        problem.message = QStringLiteral("报价簿文件打不开");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        problem.kind = BookProblem::Kind::Failed;
        problem.message = QStringLiteral("报价簿文件已损坏");
        break;
    default:
        problem.kind = BookProblem::Kind::Failed;
        problem.message = QStringLiteral("报价簿读写出错");
        break;
    }
    return problem;
}

// Renames the file to path.damaged-stamp, then -2, -3 and so on until neither that name nor its
// -wal side file exists. An empty result means the main rename failed and the file is still in
// place.
QString moveDamagedBookAside(const QString& path, const QDateTime& now) {
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int i = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++i)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(i);
    // Only the main file's rename decides the result; the side files follow on a best-effort basis
    // below.
    if (!QFile::rename(path, target))
        return {};
    // The WAL belongs to the file it was written for; the shared-memory index is rebuilt from it.
    for (const char* suffix : {"-wal", "-shm"}) {
        // Each side file gets the target's name plus its suffix, so SQLite finds it next to the
        // moved file.
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    return target;
}

// ---------------------------------------------------------------------------------------------------------

struct QuoteStoreStatements {
    // The store's connection; set by QuoteStore's constructor before any statement is prepared.
    sqlite3* db = nullptr;
    // Keyed by the address of the SQL text, not its contents, so each call site's literal gets its
    // own prepared statement.
    std::unordered_map<const char*, sqlite3_stmt*> cache;
    // The part names for the search, loaded as far as lastPart; ids only grow.
    struct PartName {
        qint64 id;
        QString text;
        qint64 uses;
    };
    // parts holds every loaded name in id order; partIndex maps an id to its place in parts.
    std::vector<PartName> parts;
    std::unordered_map<qint64, size_t> partIndex;
    // Highest part id loaded; refreshPartNames reads only ids above it, which works because ids
    // only grow.
    qint64 lastPart = 0;
    // Part ids by a line's brand and model as given, while one batch of fetched revisions is stored: a batch
    // brings the same parts again and again. Emptied when the batch ends, whether it was kept or rolled back
    // (a rolled-back batch takes the names it made with it).
    bool inBatch = false;
    // Filled by partIdFor and emptied by takeFetched's BatchScope, whatever way the batch ends.
    QHash<std::pair<QByteArray, QByteArray>, qint64> batchParts;
    // Lines added per part name in the batch, written to part_names.uses once when it ends (a row updated per
    // line otherwise). Only ever positive: a line removed in the batch first takes back one counted here.
    QHash<qint64, qint64> batchUses;
    // The local day last asked for in the batch, as [from, to) in UTC milliseconds: a batch's revisions were
    // mostly made on a few days, and an instant's local date costs more than the rest of its row.
    qint64 madeDayFromMs = 0;
    // madeDayFromMs and madeDayToMs are both 0 when no range is remembered, which no positive
    // createdMs falls into.
    qint64 madeDayToMs = 0;
    int madeDay = 0;

    // Must run before sqlite3_close, which refuses a connection that still has statements;
    // QuoteStore's destructor resets this object first for that reason.
    ~QuoteStoreStatements() {
        for (auto& [sql, stmt] : cache)
            sqlite3_finalize(stmt);
    }
    // Prepared once per literal and kept for the store's life. A failed preparation is not cached,
    // so the next call tries again; the null it returns gives an invalid Query whose step reports
    // MISUSE.
    sqlite3_stmt* get(const char* sql) {
        auto it = cache.find(sql);
        if (it != cache.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            return nullptr;
        cache.emplace(sql, stmt);
        return stmt;
    }
    // The Query resets the cached statement when it goes out of scope, so a call site must finish
    // with one Query before taking the same SQL again.
    Query query(const char* sql) { return Query(db, get(sql)); }
};

// BEGIN IMMEDIATE takes the write lock at once, so that a busy file is found before anything is done.
struct StoreTransaction {
    // Within a transaction already (a batch of fetched revisions), a change joins it: the outer one commits
    // or rolls back the whole.
    explicit StoreTransaction(sqlite3* db) : m_db(db), m_joined(!sqlite3_get_autocommit(db)) {
        // SQLite is outside autocommit only while a transaction is open, so that is the sign of an
        // outer one to join; a failed BEGIN IMMEDIATE (busy) leaves the transaction inactive.
        m_active = m_joined || execute(db, "BEGIN IMMEDIATE");
    }
    // An early return before commit, or a failed COMMIT, ends here with a rollback; a joined
    // transaction never rolls back, leaving that to the outer one.
    ~StoreTransaction() {
        if (m_active && !m_joined && !sqlite3_get_autocommit(m_db))
            execute(m_db, "ROLLBACK");
    }
    bool isActive() const { return m_active; }
    // A joined commit writes nothing and only marks itself done; the outer transaction's COMMIT
    // makes the change durable.
    bool commit() {
        if (!m_active)
            return false;
        if (m_joined) {
            m_active = false;
            return true;
        }
        // A failed COMMIT leaves the transaction active so that the destructor rolls it back.
        const bool ok = execute(m_db, "COMMIT");
        if (ok)
            m_active = false;
        return ok;
    }

private:
    sqlite3* m_db;
    bool m_joined = false;
    bool m_active = false;
};

namespace {

// Reads by SUMMARY_COLUMNS's indices; the shown status is worked out here with `today`, the same
// rule SHOWN_STATUS applies in SQL.
QuoteSummary readSummary(const Query& q, const QDate& today) {
    QuoteSummary s;
    s.seq = q.integer(0);
    s.id = q.bytes(1);
    s.counter = q.bytes(2);
    // The number text is rebuilt from counter, day, serial and revision rather than stored.
    s.number = quoteNumber(baseQuoteNumber(s.counter, dateOf(q.integer(3)), int(q.integer(4))), int(q.integer(5)));
    s.createdMs = q.integer(6);
    s.customerName = q.bytes(7);
    s.customerPhone = q.bytes(8);
    s.note = q.bytes(9);
    s.retailTotal = q.bytes(10);
    s.profit = q.bytes(11);
    s.retailFen = q.integer(12);
    s.profitFen = q.integer(13);
    s.validUntil = dateOf(q.integer(14));
    s.status = QuoteStatus(q.integer(15));
    s.latest = q.integer(16) != 0;
    s.declineReason = q.bytes(17);
    s.shown = shownStatus(s.status, s.latest, s.validUntil, today);
    return s;
}

// Reads by RECORD_COLUMNS's indices; the lines are read separately by readLines with the seq
// returned here.
void readRecordColumns(const Query& q, QuoteRecord& r, qint64* seq, bool* deleted) {
    *seq = q.integer(0);
    r.id = q.bytes(1);
    r.counter = q.bytes(2);
    r.day = dateOf(q.integer(3));
    r.serial = int(q.integer(4));
    r.revision = int(q.integer(5));
    r.createdMs = q.integer(6);
    r.changedMs = q.integer(7);
    r.validUntil = dateOf(q.integer(8));
    r.customerName = q.bytes(9);
    r.customerPhone = q.bytes(10);
    r.note = q.bytes(11);
    r.status = QuoteStatus(q.integer(12));
    r.declineReason = q.bytes(13);
    r.sync = SyncState(q.integer(14));
    r.latest = q.integer(15) != 0;
    *deleted = q.integer(16) != 0;
    // The mark is returned both in the record and through `deleted`.
    r.deleted = *deleted;
    r.costTotal = q.bytes(17);
    r.retailTotal = q.bytes(18);
    r.profit = q.bytes(19);
    r.retailCapitals = q.bytes(20);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Opening

namespace {

// code is SQLite's result of running the check; text is what the check reported.
struct CheckResult {
    int code = SQLITE_OK;
    QString text; // "ok" or the problems found
};

CheckResult runQuickCheck(sqlite3* db) {
    CheckResult result;
    sqlite3_stmt* stmt = nullptr;
    result.code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (result.code != SQLITE_OK) {
        result.text = errorDetail(db);
        return result;
    }
    QStringList lines;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    if (rc != SQLITE_DONE) {
        // An error while stepping, such as a corrupt page, replaces OK with the extended code and
        // adds SQLite's message to the text.
        result.code = sqlite3_extended_errcode(db);
        lines << errorDetail(db);
    } else {
        result.code = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    result.text = lines.join(u"; ");
    return result;
}

// Compares primary codes, so extended variants of CORRUPT and NOTADB count as damage too.
bool isDamage(int code) {
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

int queryInt(sqlite3* db, const char* sql, int* code) {
    sqlite3_stmt* stmt = nullptr;
    int value = 0;
    *code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(stmt);
        if (*code == SQLITE_ROW) {
            value = sqlite3_column_int(stmt, 0);
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        } else {
            *code = sqlite3_extended_errcode(db);
        }
    }
    sqlite3_finalize(stmt);
    return value;
}

QString queryText(sqlite3* db, const char* sql, int* code) {
    sqlite3_stmt* stmt = nullptr;
    QString value;
    *code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(stmt);
        if (*code == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        } else {
            *code = sqlite3_extended_errcode(db);
        }
    }
    sqlite3_finalize(stmt);
    return value;
}

// NOMUTEX opens the connection without SQLite's own locking, so one connection must be used by one
// thread at a time. Extended result codes are turned on for every later call.
sqlite3* openConnection(const QString& path, int busyTimeoutMs, int* code) {
    prepareSqlite();
    sqlite3* db = nullptr;
    *code = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (db)
        sqlite3_extended_result_codes(db, 1);
    // sqlite3_open_v2 may hand back a handle even when it fails; closing it releases it, and
    // closing a null handle does nothing.
    if (*code != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Calls meeting another connection's lock retry for up to this long before failing with BUSY.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return db;
}

} // namespace

// Opening runs in this order: path and folder, connection, quick check with a possible move aside
// and reopen, version check, WAL and the other settings, then the upgrade. report and problem may
// be null; either way they are reset first, so a caller sees only this call's results.
std::unique_ptr<QuoteStore> QuoteStore::open(const QString& path, const StoreOptions& options, OpenReport* report,
                                             BookProblem* problem) {
    OpenReport ownReport;
    BookProblem ownProblem;
    OpenReport& rep = report ? *report : ownReport;
    BookProblem& prob = problem ? *problem : ownProblem;
    rep = OpenReport{};
    prob = BookProblem{};

    // Closes the connection and turns the code into a problem; a code that maps to no problem
    // becomes a generic failure, so a null result never comes with an empty problem.
    auto giveUp = [&](sqlite3* db, int code, const QString& detail) -> std::unique_ptr<QuoteStore> {
        prob = problemOf(code, detail);
        if (!prob)
            prob = problemOf(SQLITE_ERROR, detail);
        if (db)
            sqlite3_close(db);
        return nullptr;
    };

    const QFileInfo info(path);
    // A relative path would depend on the working directory, so it is refused before anything is
    // made.
    if (path.isEmpty() || !info.isAbsolute())
        return giveUp(nullptr, SQLITE_CANTOPEN, QStringLiteral("the book's path must be absolute: ") + path);
    // The folder is made first so that SQLite can create the file; the folder's failure is
    // reported as read-only with its own message.
    if (!QDir().mkpath(info.absolutePath())) {
        prob = problemOf(SQLITE_CANTOPEN, QStringLiteral("cannot make the folder ") + info.absolutePath());
        prob.kind = BookProblem::Kind::ReadOnly;
        prob.message = QStringLiteral("报价簿的文件夹建不起来");
        return nullptr;
    }
    // A zero-length file counts as new: it is not checked, and the report calls the book created.
    const bool existed = info.exists() && info.size() > 0;
    int code = SQLITE_OK;
    sqlite3* db = openConnection(path, options.busyTimeoutMs, &code);
    if (!db)
        return giveUp(nullptr, code, QStringLiteral("cannot open ") + path);

    // Only an existing file is checked, and only when the options ask for it.
    if (existed && options.quickCheck) {
        const CheckResult check = runQuickCheck(db);
        // Damage is either a CORRUPT or NOTADB failure of the check or a report other than "ok";
        // any other failure of the check (busy, say) gives up and leaves the file alone.
        const bool damaged = isDamage(check.code) || (check.code == SQLITE_OK && check.text != QLatin1String("ok"));
        if (!damaged && check.code != SQLITE_OK)
            return giveUp(db, check.code, check.text);
        if (damaged) {
            // The connection is closed before the rename so that nothing holds the file being
            // moved.
            sqlite3_close(db);
            db = nullptr;
            const QString moved = moveDamagedBookAside(path, options.now());
            if (moved.isEmpty()) {
                prob = problemOf(SQLITE_CORRUPT, check.text);
                prob.message = QStringLiteral("报价簿文件已损坏，且无法移到一旁");
                return nullptr;
            }
            rep.movedAsideTo = moved;
            rep.damage = check.text;
            // Opening the same path again creates an empty book in the damaged one's place; the
            // report tells where the old one went.
            db = openConnection(path, options.busyTimeoutMs, &code);
            if (!db)
                return giveUp(nullptr, code, QStringLiteral("cannot open ") + path);
        }
    }

    // A new file reads 0 here, which the upgrade takes as no tables yet.
    const int version = queryInt(db, "PRAGMA user_version", &code);
    if (code != SQLITE_OK)
        return giveUp(db, code, errorDetail(db));
    // A file from a newer version is closed untouched, without the WAL switch or any other
    // setting.
    if (version > kBookSchemaVersion) {
        sqlite3_close(db);
        prob.kind = BookProblem::Kind::NewerVersion;
        prob.message = QStringLiteral("报价簿文件来自更新版本的 Velnor，本版本不能使用；文件原样保留");
        prob.detail =
            QStringLiteral("schema version %1, this program knows up to %2").arg(version).arg(kBookSchemaVersion);
        return nullptr;
    }
    // The WAL setting is kept in the file; a result other than "wal" means SQLite could not
    // switch, which is reported as read-only.
    const QString mode = queryText(db, "PRAGMA journal_mode=WAL", &code);
    if (code != SQLITE_OK)
        return giveUp(db, code, errorDetail(db));
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return giveUp(db, SQLITE_READONLY, QStringLiteral("the file could not be put in WAL mode (") + mode + u')');
    // Commits do not wait for the disk; a checkpoint (with its fsync) follows within a second (QuoteBook).
    execute(db, "PRAGMA synchronous=NORMAL");
    // Room for a search's pages of a large book (SQLite grows its cache only as pages are read).
    execute(db, "PRAGMA cache_size=-16384");
    // With automatic checkpoints off, the WAL grows until checkpoint() is called.
    if (!options.autoCheckpoint)
        execute(db, "PRAGMA wal_autocheckpoint=0");
    // Whichever connection starts the WAL over cuts it back: a first fill of a shared book's copy grows it to
    // hundreds of MiB, which SQLite otherwise keeps on disk for as long as a connection is open.
    execute(db, ("PRAGMA journal_size_limit=" + QByteArray::number(kBookWalKeptBytes)).constData());

    // Checked without the lock first, so an up-to-date book never waits for the write lock here.
    if (version < kBookSchemaVersion) {
        // Another opener (the sync's own connection, a second Velnor) may be upgrading the file: the wait for
        // it is as long as an upgrade of a large book may take, and the version is read again once this one
        // holds the lock, so that a finished upgrade is not done twice.
        sqlite3_busy_timeout(db, std::max(options.busyTimeoutMs, kUpgradeWaitMs));
        // BEGIN IMMEDIATE waits, under the raised timeout, for any other opener's upgrade
        // transaction to end.
        StoreTransaction upgrade(db);
        // Back to the usual timeout as soon as the lock is held or refused, for every later call.
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        if (!upgrade.isActive())
            return giveUp(db, sqlite3_extended_errcode(db), errorDetail(db));
        // Read again under the lock: if another opener has just finished, `found` is already
        // current and nothing is done.
        const int found = queryInt(db, "PRAGMA user_version", &code);
        if (code != SQLITE_OK)
            return giveUp(db, code, errorDetail(db));
        if (found < kBookSchemaVersion) {
            // Steps from the found version on, each its statements then its conversion, in order;
            // a failure returns before the version is written.
            for (int step = found; step < kBookSchemaVersion; ++step) {
                const SchemaStep& change = kSchemaSteps[step];
                if (!execute(db, change.sql) || (change.convert && !change.convert(db)))
                    return giveUp(db, sqlite3_extended_errcode(db), errorDetail(db));
            }
            // The new version is set in the same transaction as the steps, so a failed upgrade
            // leaves both tables and version as they were.
            const QByteArray setVersion = "PRAGMA user_version=" + QByteArray::number(kBookSchemaVersion);
            if (!execute(db, setVersion.constData()) || !upgrade.commit())
                return giveUp(db, sqlite3_extended_errcode(db), errorDetail(db));
            // Created means the tables were made from nothing: a new file, a fresh one after a
            // move aside, or an existing file still at version 0.
            rep.created = !existed || !rep.movedAsideTo.isEmpty() || found == 0;
            rep.upgradedFrom = found;
        }
    }
    // The store takes over the open connection.
    return std::unique_ptr<QuoteStore>(new QuoteStore(db, path, options));
}

// The statements object is created here and given the connection; its cache fills lazily on first
// use.
QuoteStore::QuoteStore(sqlite3* db, QString path, StoreOptions options)
    : m_db(db), m_path(std::move(path)), m_options(std::move(options)),
      m_statements(std::make_unique<QuoteStoreStatements>()) {
    m_statements->db = db;
}

// Statements are finalized before the connection is closed; the order matters, as sqlite3_close
// refuses a connection with live statements.
QuoteStore::~QuoteStore() {
    m_statements.reset();
    sqlite3_close(m_db);
}

// Records the problem and returns false, so callers can `return fail(...)`.
bool QuoteStore::fail(BookProblem::Kind kind, const QString& message) {
    m_problem = BookProblem{kind, message, {}};
    return false;
}

// Takes the extended code of the connection's last failure, with `what` prefixed to SQLite's
// message; a code that maps to no problem becomes a generic one, so a false return always leaves a
// problem.
bool QuoteStore::failSql(const char* what) {
    m_problem =
        problemOf(sqlite3_extended_errcode(m_db), QString::fromLatin1(what) + QStringLiteral(": ") + errorDetail(m_db));
    if (!m_problem)
        m_problem = problemOf(SQLITE_ERROR, QString::fromLatin1(what));
    return false;
}

// Clears the problem of any earlier call.
bool QuoteStore::succeed() {
    m_problem = BookProblem{};
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writing. These helpers run inside a transaction and report SQLite's failure by returning false.

namespace store_detail {

// Part name id for a folded part text (0 for none), made when new.
qint64 partIdForText(QuoteStoreStatements& st, const QByteArray& text, bool* ok) {
    *ok = true;
    // No text means no part: 0, with no query run.
    if (text.isEmpty())
        return 0;
    {
        // part_names.text is unique, so at most one row answers.
        Query find = st.query("SELECT id FROM part_names WHERE text = ?1");
        find.bindText(1, text);
        const int rc = find.step();
        if (rc == SQLITE_ROW)
            return find.integer(0);
        if (rc != SQLITE_DONE) {
            *ok = false;
            return 0;
        }
    }
    // A new name starts at zero uses; insertLines counts the revisions that link to it.
    Query add = st.query("INSERT INTO part_names(text, uses) VALUES(?1, 0)");
    add.bindText(1, text);
    if (add.step() != SQLITE_DONE) {
        *ok = false;
        return 0;
    }
    // The id SQLite gave the row just inserted on this connection.
    return sqlite3_last_insert_rowid(st.db);
}

// Part name id for a line's brand and model (0 for none), made when new.
qint64 partIdFor(QuoteStoreStatements& st, const QByteArray& brand, const QByteArray& model, bool* ok) {
    *ok = true;
    // In a batch, the same brand and model skip the fold and the lookup: the raw pair is the key.
    if (st.inBatch) {
        const auto known = st.batchParts.constFind(std::pair(brand, model));
        if (known != st.batchParts.cend())
            return *known;
    }
    const qint64 id = partIdForText(st, partText(brand, model), ok);
    // Only successful lookups are remembered, and the map is emptied when the batch ends, so an id
    // made in a rolled-back batch is not used again.
    if (st.inBatch && *ok)
        st.batchParts.insert(std::pair(brand, model), id);
    return id;
}

// Writes a revision's packed lines, then links each named part to it in quote_parts and collects
// the part ids into one quote_part_sets value. Every line's part is resolved in canonicalOrder,
// which fixes the order of ids in the set.
bool insertLines(QuoteStoreStatements& st, qint64 seq, const QuoteRecordLines& lines) {
    {
        const QByteArray packed = packLines(lines);
        Query q = st.query("INSERT INTO quote_line_sets(seq, lines) VALUES(?1, ?2)");
        // packed is declared in the block before the Query, so it outlives the in-place bind.
        q.bind(1, seq).bindBlobInPlace(2, packed);
        if (q.step() != SQLITE_DONE)
            return false;
    }
    // Ids are copied in native byte order; removeLines and DensePartStream read them back the same
    // way.
    QByteArray partSet; // the parts' ids, 8 bytes each, for a walk over many revisions
    for (ComponentCategory c : canonicalOrder()) {
        const QuoteRecordLine& line = lines[categoryIndex(c)];
        // A line with no part and nothing typed adds no link.
        if (line.isEmpty())
            continue;
        bool ok = false;
        const qint64 part = partIdFor(st, line.brand, line.model, &ok);
        if (!ok)
            return false;
        // A line with prices but neither brand nor model has part 0, which is neither linked nor
        // counted.
        if (part == 0)
            continue;
        partSet.append(reinterpret_cast<const char*>(&part), sizeof part);
        // OR IGNORE: the same part on two lines of one revision gives one link row, though its id
        // appears twice in the part set.
        Query link = st.query("INSERT OR IGNORE INTO quote_parts(part, seq) VALUES(?1, ?2)");
        link.bind(1, part).bind(2, seq);
        if (link.step() != SQLITE_DONE)
            return false;
        // Only a new link counts as a use, so uses is the number of revisions holding the part,
        // not the number of lines: a part on two lines of one revision adds one.
        if (sqlite3_changes(st.db) > 0) {
            // In a batch the count is kept in memory and written once per part when the batch
            // ends.
            if (st.inBatch) {
                ++st.batchUses[part];
                continue;
            }
            Query use = st.query("UPDATE part_names SET uses = uses + 1 WHERE id = ?1");
            use.bind(1, part);
            if (use.step() != SQLITE_DONE)
                return false;
        }
    }
    // A revision with no named part gets no set row; removeLines takes a missing row as nothing to
    // remove.
    if (partSet.isEmpty())
        return true;
    Query set = st.query("INSERT INTO quote_part_sets(seq, parts) VALUES(?1, ?2)");
    set.bind(1, seq).bindBlobInPlace(2, partSet);
    return set.step() == SQLITE_DONE;
}

// Undoes insertLines for one seq: reads the part set, removes each link with its use, then the set
// and the packed lines.
bool removeLines(QuoteStoreStatements& st, qint64 seq) {
    std::vector<qint64> parts;
    {
        Query q = st.query("SELECT parts FROM quote_part_sets WHERE seq = ?1");
        q.bind(1, seq);
        const int rc = q.step();
        if (rc == SQLITE_ROW) {
            const QByteArray set = q.bytes(0);
            // Reads whole 8-byte ids only; any trailing bytes shorter than an id are ignored.
            for (qsizetype at = 0; at + qsizetype(sizeof(qint64)) <= set.size(); at += sizeof(qint64)) {
                qint64 part = 0;
                std::memcpy(&part, set.constData() + at, sizeof part);
                parts.push_back(part);
            }
        } else if (rc != SQLITE_DONE) {
            return false;
        }
    }
    // A part that appears twice in the set finds no link the second time (changes 0) and is not
    // counted down again, matching insertLines' single count.
    for (qint64 part : parts) {
        Query unlink = st.query("DELETE FROM quote_parts WHERE part = ?1 AND seq = ?2");
        unlink.bind(1, part).bind(2, seq);
        if (unlink.step() != SQLITE_DONE)
            return false;
        if (sqlite3_changes(st.db) > 0) {
            // A use counted in this batch and not yet written: the stored count plus it is at least one, so
            // taking it back is what the clamped decrement would have done.
            if (st.inBatch) {
                const auto counted = st.batchUses.find(part);
                if (counted != st.batchUses.end() && *counted > 0) {
                    if (--*counted == 0)
                        st.batchUses.erase(counted);
                    continue;
                }
            }
            // Clamped at zero so that the count never goes negative.
            Query use = st.query("UPDATE part_names SET uses = max(uses - 1, 0) WHERE id = ?1");
            use.bind(1, part);
            if (use.step() != SQLITE_DONE)
                return false;
        }
    }
    // Deleting rows that are missing succeeds, so a revision without parts or lines passes.
    Query set = st.query("DELETE FROM quote_part_sets WHERE seq = ?1");
    set.bind(1, seq);
    if (set.step() != SQLITE_DONE)
        return false;
    Query q = st.query("DELETE FROM quote_line_sets WHERE seq = ?1");
    q.bind(1, seq);
    return q.step() == SQLITE_DONE;
}

// Adds or, with remove, deletes a seq's tokens; a contentless fts5 table needs the 'delete'
// command with the rowid and the same column values that were inserted.
bool indexWords(QuoteStoreStatements& st, qint64 seq, const SearchTokens& tokens, bool remove) {
    Query q = remove ? st.query("INSERT INTO quote_words(quote_words, rowid, singles, pairs, quads) "
                                "VALUES('delete', ?1, ?2, ?3, ?4)")
                     : st.query("INSERT INTO quote_words(rowid, singles, pairs, quads) VALUES(?1, ?2, ?3, ?4)");
    // The tokens are bound in place; the caller's SearchTokens outlives the Query.
    q.bind(1, seq).bindTextInPlace(2, tokens.singles).bindTextInPlace(3, tokens.pairs);
    q.bindTextInPlace(4, tokens.quads);
    return q.step() == SQLITE_DONE;
}

// Builds the tokens from the fields and adds or removes them like the overload above.
bool indexWords(QuoteStoreStatements& st, qint64 seq, const QStringList& fields, bool remove) {
    return indexWords(st, seq, searchTokens(fields), remove);
}

// A revision's own search words.
SearchTokens wordsOf(const QuoteRecord& r) {
    // The number, customer name, phone and note, turned into tokens.
    return searchTokens(searchFields(r.number(), r.customerName, r.customerPhone, r.note));
}

// The fields of the stored row that the full-text table was given for it.
bool storedSearchFields(QuoteStoreStatements& st, qint64 seq, QStringList* fields) {
    // Reads the stored row, not the caller's record, so the tokens match what was indexed. A
    // deleted or missing row gives an empty list: marks are never indexed.
    Query q = st.query("SELECT counter, day, serial, revision, customer_name, customer_phone, note FROM quotes "
                       "WHERE seq = ?1 AND deleted = 0");
    q.bind(1, seq);
    const int rc = q.step();
    if (rc == SQLITE_DONE) {
        fields->clear();
        return true;
    }
    if (rc != SQLITE_ROW)
        return false;
    // Built from the stored revision, so a renumbering must read this before changing the revision
    // column and again after.
    const QByteArray number =
        quoteNumber(baseQuoteNumber(q.bytes(0), dateOf(q.integer(1)), int(q.integer(2))), int(q.integer(3)));
    *fields = searchFields(number, q.bytes(4), q.bytes(5), q.bytes(6));
    return true;
}

// An empty field list means nothing was indexed for this seq, and nothing is removed.
bool unindexStored(QuoteStoreStatements& st, qint64 seq) {
    QStringList fields;
    if (!storedSearchFields(st, seq, &fields))
        return false;
    return fields.isEmpty() || indexWords(st, seq, fields, true);
}

// Read first, then one-row updates of the flags that change: an UPDATE over several rows opens a statement
// journal, and every such savepoint makes the full-text table write its pending tokens out as a segment of
// their own (a fill of thousands of revisions then spends its time merging them).
bool markLatest(QuoteStoreStatements& st, const QByteArray& counter, const QDate& day, int serial) {
    // Rows of one number, newest revision first (ties by creation time): the first should have
    // latest 1, every other latest 0, and only rows whose flag differs are written. Adding
    // revision 2 beside revision 1: row 2 comes first with 1 already, row 1 comes second with 1
    // and is set to 0. Deleted marks are left out of the walk.
    std::vector<std::pair<qint64, bool>> changes; // seq, latest
    {
        Query q = st.query("SELECT seq, latest FROM quotes WHERE counter = ?1 AND day = ?2 AND serial = ?3 "
                           "AND deleted = 0 ORDER BY revision DESC, created_ms DESC");
        q.bindText(1, counter).bind(2, dayNumber(day)).bind(3, serial);
        int rc;
        bool first = true;
        while ((rc = q.step()) == SQLITE_ROW) {
            // A row changes only when its flag differs from whether it came first.
            if ((q.integer(1) != 0) != first)
                changes.emplace_back(q.integer(0), first);
            first = false;
        }
        if (rc != SQLITE_DONE)
            return false;
    }
    for (const auto& [seq, latest] : changes) {
        Query q = st.query("UPDATE quotes SET latest = ?2 WHERE seq = ?1");
        q.bind(1, seq).bind(2, latest ? 1 : 0);
        if (q.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

// The local day (yyyymmdd) a revision made at `createdMs` counts under.
int madeDayOf(QuoteStoreStatements& st, qint64 createdMs) {
    // A batch's revisions often fall on one local day, so an instant inside the remembered range
    // reuses its day number.
    if (st.inBatch && createdMs >= st.madeDayFromMs && createdMs < st.madeDayToMs)
        return st.madeDay;
    // fromMSecsSinceEpoch gives local time, so the day depends on the machine's time zone.
    const QDate date = QDateTime::fromMSecsSinceEpoch(createdMs).date();
    const int day = dayNumber(date);
    if (st.inBatch) {
        // A day whose midnight the local clock skips gives no such range: it is then not remembered.
        const QDateTime from(date, QTime(0, 0));
        const QDateTime to(date.addDays(1), QTime(0, 0));
        // The range is kept only when both midnights exist as given and the instant lies between
        // them; otherwise the day is returned without being remembered.
        const bool whole = from.isValid() && to.isValid() && from.time() == QTime(0, 0) && to.time() == QTime(0, 0) &&
                           from.toMSecsSinceEpoch() <= createdMs && createdMs < to.toMSecsSinceEpoch();
        st.madeDayFromMs = whole ? from.toMSecsSinceEpoch() : 0;
        st.madeDayToMs = whole ? to.toMSecsSinceEpoch() : 0;
        st.madeDay = day;
    }
    return day;
}

// One statement text per case, with the same parameter numbers, so the binds below serve both. An
// insert writes latest 1 as a literal; an update leaves latest alone, for markLatest. made_day is
// the local day of creation, which the search's date filters use; `day` is the number's day.
bool writeQuoteRow(QuoteStoreStatements& st, qint64 seq, const QuoteRecord& r, bool insert) {
    const char* sql =
        insert ? "INSERT INTO quotes(seq, id, counter, day, serial, revision, created_ms, changed_ms, made_day, "
                 "valid_until, customer_name, customer_phone, note, status, decline_reason, sync, latest, deleted, "
                 "cost_total, retail_total, profit, retail_capitals, cost_fen, retail_fen, profit_fen) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 1, ?17, ?18, ?19, "
                 "?20, ?21, ?22, ?23, ?24)"
               : "UPDATE quotes SET id = ?2, counter = ?3, day = ?4, serial = ?5, revision = ?6, created_ms = ?7, "
                 "changed_ms = ?8, made_day = ?9, valid_until = ?10, customer_name = ?11, customer_phone = ?12, "
                 "note = ?13, status = ?14, decline_reason = ?15, sync = ?16, deleted = ?17, cost_total = ?18, "
                 "retail_total = ?19, profit = ?20, retail_capitals = ?21, cost_fen = ?22, retail_fen = ?23, "
                 "profit_fen = ?24 WHERE seq = ?1";
    Query q = st.query(sql);
    // The in-place binds point into r, which outlives the Query.
    q.bind(1, seq).bindTextInPlace(2, r.id).bindTextInPlace(3, r.counter).bind(4, dayNumber(r.day));
    q.bind(5, r.serial);
    q.bind(6, r.revision).bind(7, r.createdMs).bind(8, r.changedMs);
    // Through madeDayOf, so a batch reuses the day of earlier revisions.
    q.bind(9, madeDayOf(st, r.createdMs));
    q.bind(10, dayNumber(r.validUntil));
    q.bindBlobInPlace(11, r.customerName).bindBlobInPlace(12, r.customerPhone).bindBlobInPlace(13, r.note);
    q.bind(14, int(r.status)).bindBlobInPlace(15, r.declineReason).bind(16, int(r.sync));
    q.bind(17, r.deleted ? 1 : 0).bindBlobInPlace(18, r.costTotal).bindBlobInPlace(19, r.retailTotal);
    q.bindBlobInPlace(20, r.profit).bindBlobInPlace(21, r.retailCapitals);
    // Fen columns for sums and ordering: "12.345" is 1234.5 fen, rounded half away from zero to
    // 1235.
    q.bind(22, amountInFen(r.costTotal)).bind(23, amountInFen(r.retailTotal)).bind(24, amountInFen(r.profit));
    return q.step() == SQLITE_DONE;
}

// Inserts a revision (not deleted) with its lines and words (wordsOf(r)) at `seq`, and marks the latest of its
// number.
bool insertRevision(QuoteStoreStatements& st, qint64 seq, const QuoteRecord& r, const SearchTokens& words) {
    // The row first, so its seq exists, then lines, words, and last the latest flags, which count
    // the new row among the number's revisions.
    return writeQuoteRow(st, seq, r, true) && insertLines(st, seq, r.lines) && indexWords(st, seq, words, false) &&
           markLatest(st, r.counter, r.day, r.serial);
}

// Computes the words from the record itself.
bool insertRevision(QuoteStoreStatements& st, qint64 seq, const QuoteRecord& r) {
    return insertRevision(st, seq, r, wordsOf(r));
}

// Replaces a stored revision's fields, lines and words (wordsOf(r)).
bool replaceRevision(QuoteStoreStatements& st, qint64 seq, const QuoteRecord& r, const SearchTokens& words) {
    // The words are removed first, while the stored fields still match what was indexed; the old
    // lines and part uses go before the row is overwritten.
    if (!unindexStored(st, seq) || !removeLines(st, seq) || !writeQuoteRow(st, seq, r, false))
        return false;
    // A deleted mark gets neither lines nor words.
    if (!r.deleted) {
        if (!insertLines(st, seq, r.lines) || !indexWords(st, seq, words, false))
            return false;
    }
    // Run again because the record may bring another revision or deleted state for its number.
    return markLatest(st, r.counter, r.day, r.serial);
}

// A deleted mark gets no words, so they are not computed.
bool replaceRevision(QuoteStoreStatements& st, qint64 seq, const QuoteRecord& r) {
    return replaceRevision(st, seq, r, r.deleted ? SearchTokens() : wordsOf(r));
}

// max over no rows is NULL, which gives 0, so a new book's first seq rests only on its creation
// time.
qint64 largestSeq(QuoteStoreStatements& st, bool* ok) {
    Query q = st.query("SELECT max(seq) FROM quotes");
    *ok = q.step() == SQLITE_ROW;
    return *ok && !q.isNull(0) ? q.integer(0) : 0;
}

// A local revision's place: after every other one, and never before its own creation.
qint64 newLocalSeq(QuoteStoreStatements& st, qint64 createdMs, bool* ok) {
    // After every stored seq and at least its own creation slot: createdMs 5 gives at least 5120,
    // but with 6000 stored it is 6001, so a clock set back still puts a new local revision last.
    const qint64 largest = largestSeq(st, ok);
    return std::max(createdMs * kSeqPerMs, largest + 1);
}

// A fetched revision's place: by its creation time among the others.
qint64 newFetchedSeq(QuoteStoreStatements& st, qint64 createdMs, bool* ok) {
    // The first free place after the stored ones in the creation millisecond's 1024 slots:
    // createdMs 5 looks in [5120, 5144); none stored gives 5120, max 5130 gives 5131, a full slot
    // gives after everything. A negative createdMs counts as 0.
    const qint64 base = std::max<qint64>(createdMs, 0) * kSeqPerMs;
    Query q = st.query("SELECT max(seq) FROM quotes WHERE seq >= ?1 AND seq < ?2");
    q.bind(1, base).bind(2, base + kSeqPerMs);
    *ok = q.step() == SQLITE_ROW;
    if (!*ok)
        return 0;
    if (q.isNull(0))
        return base;
    if (q.integer(0) + 1 < base + kSeqPerMs)
        return q.integer(0) + 1;
    // The slot is full (max 5143 in the example), so the revision goes after every stored one.
    return largestSeq(st, ok) + 1;
}

// The fields the rules need, read without the customer fields or the lines.
struct StoredRef {
    qint64 seq = 0;
    QByteArray counter;
    QDate day;
    int serial = 0;
    int revision = 0;
    QuoteStatus status = QuoteStatus::Draft;
    SyncState sync = SyncState::LocalOnly;
    bool latest = false;
    bool deleted = false;
    qint64 changedMs = 0;
};

// 1: found, 0: none, -1: SQLite failed.
int findRef(QuoteStoreStatements& st, const QByteArray& id, StoredRef* ref) {
    // id is unique, so one row at most; a deleted mark is found too, with deleted set.
    Query q = st.query("SELECT seq, counter, day, serial, revision, status, sync, latest, deleted, changed_ms "
                       "FROM quotes WHERE id = ?1");
    q.bindText(1, id);
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        return -1;
    ref->seq = q.integer(0);
    ref->counter = q.bytes(1);
    ref->day = dateOf(q.integer(2));
    ref->serial = int(q.integer(3));
    ref->revision = int(q.integer(4));
    ref->status = QuoteStatus(q.integer(5));
    ref->sync = SyncState(q.integer(6));
    ref->latest = q.integer(7) != 0;
    ref->deleted = q.integer(8) != 0;
    ref->changedMs = q.integer(9);
    return 1;
}

// Keeps `id` when it is given and no revision has it yet, else makes one.
bool takeFreshId(QuoteStoreStatements& st, QByteArray& id) {
    // No id given: a new one. An id already stored (a copy of another revision, say) is replaced
    // too, so the unique column is never hit; false only when SQLite fails.
    if (id.isEmpty()) {
        id = newRevisionId();
        return true;
    }
    StoredRef ref;
    const int found = findRef(st, id, &ref);
    if (found == 1)
        id = newRevisionId();
    return found >= 0;
}

} // namespace store_detail

using namespace store_detail;

// Gives a new quote its number inside the write transaction, so two writers to one file cannot
// both take the same serial. Day, revision, times, sync and flags are set here whatever the caller
// passed; the caller's record is replaced by the stored one only on success.
bool QuoteStore::addQuote(QuoteRecord& record) {
    if (!isValidCounterCode(record.counter))
        return fail(BookProblem::Kind::Failed, QStringLiteral("柜台代码无效"));
    const QDateTime now = m_options.now();
    QuoteRecord r = record;
    r.day = now.date();
    r.revision = 1;
    r.createdMs = r.changedMs = now.toMSecsSinceEpoch();
    if (!r.validUntil.isValid())
        r.validUntil = r.day.addDays(kDefaultQuoteValidDays);
    // The options decide whether new changes stay local or wait to be sent.
    r.sync = m_options.syncOfChanges;
    r.latest = true;
    r.deleted = false;
    computeTotals(r);

    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    if (!takeFreshId(st, r.id))
        return failSql("id");
    {
        // Deleted drafts keep their numbers: a number once given is never given again.
        Query q = st.query("SELECT max(serial) FROM quotes WHERE counter = ?1 AND day = ?2");
        q.bindText(1, r.counter).bind(2, dayNumber(r.day));
        if (q.step() != SQLITE_ROW)
            return failSql("serial");
        r.serial = nextSerial(q.isNull(0) ? 0 : int(q.integer(0)));
    }
    bool ok = false;
    // A local revision goes after every stored one.
    const qint64 seq = newLocalSeq(st, r.createdMs, &ok);
    if (!ok || !insertRevision(st, seq, r) || !t.commit())
        return failSql("add quote");
    record = r;
    return succeed();
}

// Adds the next revision of the number that fromId belongs to; fromId may be any non-deleted
// revision of it, not only the latest. The new one starts as a draft without a decline reason,
// takes the next revision over every row of the number (deleted marks included), and becomes the
// latest.
bool QuoteStore::addRevision(QuoteRecord& record, const QByteArray& fromId) {
    const QDateTime now = m_options.now();
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    StoredRef from;
    const int found = findRef(st, fromId, &from);
    if (found < 0)
        return failSql("find");
    if (found == 0 || from.deleted)
        return fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
    QuoteRecord r = record;
    if (!takeFreshId(st, r.id))
        return failSql("id");
    r.counter = from.counter;
    r.day = from.day;
    r.serial = from.serial;
    {
        // Includes deleted marks, so a deleted revision's number is not given again.
        Query q = st.query("SELECT max(revision) FROM quotes WHERE counter = ?1 AND day = ?2 AND serial = ?3");
        q.bindText(1, r.counter).bind(2, dayNumber(r.day)).bind(3, r.serial);
        if (q.step() != SQLITE_ROW)
            return failSql("revision");
        r.revision = int(q.integer(0)) + 1;
    }
    // Refused above the largest revision a number can carry.
    if (r.revision > kLargestRevision)
        return fail(BookProblem::Kind::NotAllowed, QStringLiteral("这份报价的版本已经太多"));
    r.createdMs = r.changedMs = now.toMSecsSinceEpoch();
    // A default valid-until counts from today, not from the base number's day.
    if (!r.validUntil.isValid())
        r.validUntil = now.date().addDays(kDefaultQuoteValidDays);
    r.status = QuoteStatus::Draft;
    r.declineReason.clear();
    r.sync = m_options.syncOfChanges;
    r.latest = true;
    r.deleted = false;
    computeTotals(r);
    bool ok = false;
    const qint64 seq = newLocalSeq(st, r.createdMs, &ok);
    if (!ok || !insertRevision(st, seq, r) || !t.commit())
        return failSql("add revision");
    record = r;
    return succeed();
}

// Changes a latest draft in place. Only customer name, phone, note, lines and (when valid) the
// valid-until day come from the caller; identity, status and creation come from the stored
// revision, read inside the same transaction.
bool QuoteStore::updateDraft(QuoteRecord& record) {
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    StoredRef ref;
    const int found = findRef(st, record.id, &ref);
    if (found < 0)
        return failSql("find");
    if (found == 0 || ref.deleted)
        return fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
    if (!ref.latest || ref.status != QuoteStatus::Draft)
        return fail(BookProblem::Kind::NotAllowed, QStringLiteral("只有最新版本的草稿可以直接修改"));
    // load sets the problem itself when it fails.
    std::optional<QuoteRecord> stored = load(record.id);
    if (!stored)
        return false;
    QuoteRecord r = *stored;
    r.customerName = record.customerName;
    r.customerPhone = record.customerPhone;
    r.note = record.note;
    r.lines = record.lines;
    if (record.validUntil.isValid())
        r.validUntil = record.validUntil;
    // changed_ms always grows, even when the clock went back: a stored 1000 and a clock at 900
    // give 1001. markSent relies on each change having a new value.
    r.changedMs = std::max(m_options.now().toMSecsSinceEpoch(), r.changedMs + 1);
    r.sync = m_options.syncOfChanges;
    computeTotals(r);
    if (!replaceRevision(st, ref.seq, r) || !t.commit())
        return failSql("update draft");
    record = r;
    return succeed();
}

// A probe record carrying only the stored status and latest flag is given to canChangeStatus. A
// decline needs a reason that is not only whitespace; the reason is stored only with a decline,
// and any other change stores an empty one.
bool QuoteStore::changeStatus(const QByteArray& id, StatusChange change, const QByteArray& reason) {
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    StoredRef ref;
    const int found = findRef(st, id, &ref);
    if (found < 0)
        return failSql("find");
    if (found == 0 || ref.deleted)
        return fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
    QuoteRecord probe;
    probe.status = ref.status;
    probe.latest = ref.latest;
    if (!canChangeStatus(probe, change)) {
        return fail(BookProblem::Kind::NotAllowed, ref.latest ? QStringLiteral("这份报价现在的状态不能这样改")
                                                              : QStringLiteral("这是较早的版本，只能查看"));
    }
    if (change == StatusChange::MarkDeclined && reason.trimmed().isEmpty())
        return fail(BookProblem::Kind::NotAllowed, QStringLiteral("未成交需要写明原因"));
    // One row, found by seq, so no statement journal is needed.
    Query q = st.query("UPDATE quotes SET status = ?2, decline_reason = ?3, changed_ms = ?4, sync = ?5 WHERE seq = ?1");
    q.bind(1, ref.seq).bind(2, int(statusAfter(change)));
    q.bindBlob(3, change == StatusChange::MarkDeclined ? reason : QByteArray());
    // Growing changed_ms as in updateDraft, with the options' sync state.
    q.bind(4, std::max(m_options.now().toMSecsSinceEpoch(), ref.changedMs + 1)).bind(5, int(m_options.syncOfChanges));
    if (q.step() != SQLITE_DONE || !t.commit())
        return failSql("status");
    return succeed();
}

// Only a latest draft is deleted, and only as a mark: its words, lines and part uses go, and its
// customer fields are emptied.
bool QuoteStore::removeDraft(const QByteArray& id) {
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    StoredRef ref;
    const int found = findRef(st, id, &ref);
    if (found < 0)
        return failSql("find");
    if (found == 0 || ref.deleted)
        return fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
    if (!ref.latest || ref.status != QuoteStatus::Draft) {
        return fail(BookProblem::Kind::NotAllowed, ref.status == QuoteStatus::Accepted
                                                       ? QStringLiteral("已成交的报价不能删除")
                                                       : QStringLiteral("只有最新版本的草稿可以删除"));
    }
    // The row stays as a mark without customer or lines: its number is never given again, and a shared book
    // learns of the deletion from it.
    if (!unindexStored(st, ref.seq) || !removeLines(st, ref.seq))
        return failSql("delete");
    // latest 0 first, then markLatest promotes the previous revision: deleting draft revision 2
    // makes revision 1 the latest again.
    Query q = st.query("UPDATE quotes SET deleted = 1, latest = 0, customer_name = x'', customer_phone = x'', "
                       "note = x'', changed_ms = ?2, sync = ?3 WHERE seq = ?1");
    q.bind(1, ref.seq).bind(2, std::max(m_options.now().toMSecsSinceEpoch(), ref.changedMs + 1));
    // A revision never shared stays local only; any other waits, so that the shared book learns of
    // the deletion.
    q.bind(3, int(ref.sync == SyncState::LocalOnly ? SyncState::LocalOnly : SyncState::Waiting));
    if (q.step() != SQLITE_DONE || !markLatest(st, ref.counter, ref.day, ref.serial) || !t.commit())
        return failSql("delete");
    return succeed();
}

// ---------------------------------------------------------------------------------------------------------
// Reading

namespace {

// A revision with no line set reads as default lines and still succeeds.
bool readLines(QuoteStoreStatements& st, qint64 seq, QuoteRecordLines& lines) {
    Query q = st.query("SELECT lines FROM quote_line_sets WHERE seq = ?1");
    q.bind(1, seq);
    const int rc = q.step();
    if (rc == SQLITE_ROW)
        unpackLines(q.view(0), lines); // what cannot be read stays as it was: the quote opens, short of it
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

} // namespace

// Deleted marks are not loadable: they give NotFound like an unknown id. Sets the problem in every
// case.
std::optional<QuoteRecord> QuoteStore::load(const QByteArray& id) {
    QuoteStoreStatements& st = *m_statements;
    QuoteRecord r;
    qint64 seq = 0;
    bool deleted = false;
    {
        // The macro's columns join the literal at compile time, so the cache key stays one
        // literal.
        Query q = st.query("SELECT " RECORD_COLUMNS " FROM quotes WHERE id = ?1 AND deleted = 0");
        q.bindText(1, id);
        const int rc = q.step();
        if (rc == SQLITE_DONE) {
            fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
            return std::nullopt;
        }
        if (rc != SQLITE_ROW) {
            failSql("load");
            return std::nullopt;
        }
        readRecordColumns(q, r, &seq, &deleted);
    }
    if (!readLines(st, seq, r.lines)) {
        failSql("load lines");
        return std::nullopt;
    }
    succeed();
    return r;
}

// Every non-deleted revision of the number that id belongs to, oldest first. A deleted mark's id
// still finds the number, since findRef does not filter deletions. Lines are read in a second pass
// by seq after the first statement is done.
std::vector<QuoteRecord> QuoteStore::revisionsOf(const QByteArray& id) {
    QuoteStoreStatements& st = *m_statements;
    std::vector<QuoteRecord> revisions;
    StoredRef ref;
    const int found = findRef(st, id, &ref);
    if (found <= 0) {
        // A failing SQLite and an unknown id both give an empty list; problem() tells them apart.
        found < 0 ? failSql("find") : fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
        return revisions;
    }
    std::vector<qint64> seqs;
    {
        Query q = st.query("SELECT " RECORD_COLUMNS " FROM quotes WHERE counter = ?1 AND day = ?2 AND serial = ?3 "
                           "AND deleted = 0 ORDER BY revision, created_ms");
        q.bindText(1, ref.counter).bind(2, dayNumber(ref.day)).bind(3, ref.serial);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            QuoteRecord r;
            qint64 seq = 0;
            bool deleted = false;
            readRecordColumns(q, r, &seq, &deleted);
            revisions.push_back(std::move(r));
            seqs.push_back(seq);
        }
        if (rc != SQLITE_DONE) {
            failSql("revisions");
            return {};
        }
    }
    for (size_t i = 0; i < revisions.size(); ++i) {
        if (!readLines(st, seqs[i], revisions[i].lines)) {
            failSql("revision lines");
            return {};
        }
    }
    succeed();
    return revisions;
}

// -1 on failure, so a caller can tell it from an empty book's 0.
qint64 QuoteStore::countOf(const char* sql, const char* what) {
    Query q = m_statements->query(sql);
    if (q.step() != SQLITE_ROW) {
        failSql(what);
        return -1;
    }
    succeed();
    return q.integer(0);
}

// Deleted marks are not counted.
qint64 QuoteStore::revisionCount() {
    return countOf("SELECT count(*) FROM quotes WHERE deleted = 0", "count");
}

// ---------------------------------------------------------------------------------------------------------
// Searching: newest first, a page at a time. A word is looked for in the full-text table (number, customer,
// phone, note) and in the part names (brand and model of the lines); each word's revisions are the union of
// the two, and several words take the revisions every word has (leapfrogging from one word's to the next).

namespace {

// Revisions (seq) that hold one word, from one source, largest first. head() is the current one: 0 when
// none is left, -1 when SQLite failed.
class SeqStream {
public:
    // A stream's head only ever falls. 0 and -1 both end it, and a failed stream stays failed.
    virtual ~SeqStream() = default;
    qint64 head() const { return m_head; }
    virtual void advance() = 0;
    // Moves to the largest seq not above `seq` (does nothing when the head is not above it already).
    virtual void seekAtMost(qint64 seq) = 0;
    // Back to the largest seq below `before`.
    virtual void restart(qint64 before) = 0;

protected:
    // Set by the subclasses: the current seq, 0 or -1.
    qint64 m_head = 0;
};

// A statement whose first column is the seq, in descending order, below its parameter `beforeParameter`.
class StatementStream : public SeqStream {
public:
    // Each stream prepares a statement of its own, outside the cache, since several with different
    // bindings run at once; it is finalized with the stream. A failed preparation leaves it null,
    // and start then reports -1.
    StatementStream(sqlite3* db, const QByteArray& sql, int beforeParameter) : m_beforeParameter(beforeParameter) {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~StatementStream() override { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* statement() { return m_stmt; }
    // The head starts at `before`, so advance accepts only rows below it.
    void start(qint64 before) {
        if (!m_stmt) {
            m_head = -1;
            return;
        }
        sqlite3_reset(m_stmt);
        sqlite3_bind_int64(m_stmt, m_beforeParameter, before);
        m_head = before;
        advance();
    }
    void advance() override {
        // Once ended or failed, the stream stays so.
        if (m_head <= 0)
            return;
        for (;;) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE) {
                m_head = 0;
                return;
            }
            if (rc != SQLITE_ROW) {
                m_head = -1;
                return;
            }
            // A row is taken only with a positive seq below the head; rows accept passes by (0)
            // and repeated seqs are skipped, keeping the head strictly falling.
            const qint64 seq = accept();
            if (seq > 0 && seq < m_head) {
                m_head = seq;
                return;
            }
        }
    }
    // Up to 16 steps first; a target still further down restarts the statement at seq + 1, so the
    // head lands at most at seq. From head 900, seeking 100 tries 16 rows, then binds 101.
    void seekAtMost(qint64 seq) override {
        // A few steps cost less than a new statement; far below, the statement starts again there.
        for (int i = 0; i < 16 && m_head > seq; ++i)
            advance();
        if (m_head > seq)
            start(seq + 1);
    }
    // Starting again binds the new bound and reads its first row.
    void restart(qint64 before) override { start(before); }

protected:
    // The row's seq, or 0 to pass it by.
    virtual qint64 accept() { return sqlite3_column_int64(m_stmt, 0); }
    // Null when preparation failed.
    sqlite3_stmt* m_stmt = nullptr;

private:
    int m_beforeParameter;
};

// Walks the revisions' part sets newest first and keeps those with one of the parts: for parts on so many
// lines that a walk finds them sooner than a list of them all would be sorted.
class DensePartStream : public StatementStream {
public:
    // Walks quote_part_sets newest first and keeps each revision whose set holds any wanted part,
    // for part names so common that walking finds matches sooner than reading a full list.
    DensePartStream(sqlite3* db, std::unordered_set<qint64> parts)
        : StatementStream(db, "SELECT seq, parts FROM quote_part_sets WHERE seq < ?1 ORDER BY seq DESC", 1),
          m_parts(std::move(parts)) {}
    // Starting again where asked costs one seek in the table's b-tree: cheaper than walking there.
    void seekAtMost(qint64 seq) override {
        // Starts again at once instead of stepping, since a restart costs one b-tree seek.
        if (m_head > seq)
            start(seq + 1);
    }

protected:
    // A linear scan of the revision's 8-byte ids; the seq is returned at the first wanted one, 0
    // when none matches.
    qint64 accept() override {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, 1));
        const int size = sqlite3_column_bytes(m_stmt, 1);
        for (int at = 0; data && at + 8 <= size; at += 8) {
            qint64 part;
            std::memcpy(&part, data + at, sizeof part);
            if (m_parts.count(part))
                return sqlite3_column_int64(m_stmt, 0);
        }
        return 0;
    }

private:
    std::unordered_set<qint64> m_parts;
};

// A few hundred or thousand revisions, read once, largest first.
class ListStream : public SeqStream {
public:
    // The seqs must be in descending order, as the query that reads them gives them; a failed read
    // makes the head -1 for good.
    explicit ListStream(std::vector<qint64> seqs, bool failed) : m_seqs(std::move(seqs)) {
        m_head = failed ? -1 : (m_seqs.empty() ? 0 : m_seqs.front());
    }
    // Moves to the next seq in the list; past the end the head is 0.
    void advance() override {
        if (m_head <= 0)
            return;
        ++m_at;
        m_head = m_at < m_seqs.size() ? m_seqs[m_at] : 0;
    }
    // lower_bound with greater<> finds the first entry not above seq from the current place: in
    // [90, 70, 50, 30] at the start, seeking 60 lands on 50.
    void seekAtMost(qint64 seq) override {
        if (m_head <= seq)
            return;
        const auto it = std::lower_bound(m_seqs.begin() + qsizetype(m_at), m_seqs.end(), seq, std::greater<>());
        m_at = size_t(it - m_seqs.begin());
        m_head = m_at < m_seqs.size() ? m_seqs[m_at] : 0;
    }
    // From the list's start, then to the largest seq below `before`; a failed list stays failed.
    void restart(qint64 before) override {
        if (m_head < 0)
            return;
        m_at = 0;
        m_head = m_seqs.empty() ? 0 : m_seqs.front();
        seekAtMost(before - 1);
    }

private:
    std::vector<qint64> m_seqs;
    size_t m_at = 0;
};

// The merge of one word's sources: its head is the largest of theirs, and -1 once any source has
// failed.
class UnionStream : public SeqStream {
public:
    void add(std::unique_ptr<SeqStream> stream) {
        m_streams.push_back(std::move(stream));
        update();
    }
    // Every source at the current head moves on, so a seq in both the words and the part names
    // comes out once: heads 80 and 80 both advance.
    void advance() override {
        const qint64 current = m_head;
        for (auto& s : m_streams) {
            if (s->head() == current)
                s->advance();
        }
        update();
    }
    void seekAtMost(qint64 seq) override {
        for (auto& s : m_streams)
            s->seekAtMost(seq);
        update();
    }
    void restart(qint64 before) override {
        for (auto& s : m_streams)
            s->restart(before);
        update();
    }

private:
    // With no sources, or all ended, the head is 0.
    void update() {
        m_head = 0;
        for (auto& s : m_streams) {
            if (s->head() < 0) {
                m_head = -1;
                return;
            }
            m_head = std::max(m_head, s->head());
        }
    }
    std::vector<std::unique_ptr<SeqStream>> m_streams;
};

} // namespace

namespace store_detail {

// Appends the names added since the last call, in id order, so repeated searches read only new
// rows.
bool refreshPartNames(QuoteStoreStatements& st) {
    Query q = st.query("SELECT id, text, uses FROM part_names WHERE id > ?1 ORDER BY id");
    q.bind(1, st.lastPart);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const qint64 id = q.integer(0);
        st.partIndex[id] = st.parts.size();
        st.parts.push_back({id, QString::fromUtf8(q.bytes(1)), q.integer(2)});
        st.lastPart = id;
    }
    return rc == SQLITE_DONE;
}

// The revisions below `before` that hold `word` in a searchable field or a line's part name.
std::unique_ptr<SeqStream> wordStream(sqlite3* db, QuoteStoreStatements& st, const QString& word, qint64 before,
                                      qint64 densePartUses) {
    // The full-text stream first, then, when the word is part of any used part name, one stream
    // over those parts.
    auto stream = std::make_unique<UnionStream>();
    {
        auto words = std::make_unique<StatementStream>(
            db, "SELECT rowid FROM quote_words WHERE quote_words MATCH ?1 AND rowid < ?2 ORDER BY rowid DESC", 2);
        if (sqlite3_stmt* s = words->statement()) {
            // searchMatchExpression turns the word into an fts5 query; a failed preparation skips
            // the bind, and start then marks the stream failed.
            const QByteArray expression = searchMatchExpression(word);
            sqlite3_bind_text(s, 1, expression.constData(), int(expression.size()), SQLITE_TRANSIENT);
        }
        words->start(before);
        stream->add(std::move(words));
    }
    std::unordered_set<qint64> parts;
    qint64 uses = 0;
    // A part counts when the word is a substring of its folded name and at least one revision uses
    // it; the uses are added up to judge how common the word is.
    for (const QuoteStoreStatements::PartName& name : st.parts) {
        if (name.uses > 0 && name.text.contains(word)) {
            parts.insert(name.id);
            uses += name.uses;
        }
    }
    if (parts.empty())
        return stream;
    // Above densePartUses, scanning the part sets beats reading a list: names used 3000 and 4000
    // times against a limit of 5000 make 7000, so the dense stream is chosen.
    if (uses > densePartUses) {
        auto dense = std::make_unique<DensePartStream>(db, std::move(parts));
        dense->start(before);
        stream->add(std::move(dense));
        return stream;
    }
    // The ids come from part_names as integers and are written into the IN list; the statement
    // differs each time, so it is prepared here and finalized at once, not cached.
    QByteArray sql = "SELECT DISTINCT seq FROM quote_parts WHERE seq < ?1 AND part IN (";
    bool first = true;
    for (qint64 id : parts) {
        if (!first)
            sql += ',';
        first = false;
        sql += QByteArray::number(id);
    }
    sql += ") ORDER BY seq DESC";
    std::vector<qint64> seqs;
    // Stays true unless the statement ran to its end, so a failed preparation gives a failed list.
    bool failed = true;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(stmt, 1, before);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            seqs.push_back(sqlite3_column_int64(stmt, 0));
        failed = rc != SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    stream->add(std::make_unique<ListStream>(std::move(seqs), failed));
    return stream;
}

// How many revisions per seq unit a word's stream holds near its start, from a few steps: a stream that
// runs out has a density of 0 per step left; the caller restarts it.
double sampledDensity(SeqStream& stream, qint64 before) {
    // Steps at most 24 times and divides by the span covered: a head going from 10000 to 9400 in
    // 24 steps gives 24 / 600 = 0.04. A stream that ends first scores its steps × 1e-18, so an
    // exhausted stream sorts sparser than any running one, and a shorter one sparser than a longer
    // one.
    constexpr int kSteps = 24;
    const qint64 first = stream.head();
    if (first <= 0)
        return 0;
    int steps = 0;
    while (steps < kSteps && stream.head() > 0) {
        stream.advance();
        ++steps;
    }
    const qint64 last = stream.head();
    // The sampling consumed the stream, so it is started again at the same bound before the search
    // uses it.
    stream.restart(before);
    if (last <= 0)
        return double(steps) * 1e-18; // all of it seen: as sparse as can be, by count
    return double(steps) / double(std::max<qint64>(first - last, 1));
}

} // namespace store_detail

// Returns at most `limit` summaries below seq `before`, newest first, with more set when rows
// remain; `before` at or below 0 means from the newest. One row more than the limit is read to
// know whether more remain.
QuotePage QuoteStore::search(const QuoteQuery& query, qint64 before, int limit) {
    QuotePage page;
    QuoteStoreStatements& st = *m_statements;
    const QDate today = m_options.now().date();
    if (before <= 0)
        before = std::numeric_limits<qint64>::max();
    limit = std::max(limit, 1);
    // No words leaves the filters alone, as one plain query.
    const QStringList words = searchWords(query.text);
    // Parameters 1 to 4 are the same in both statement forms; the seq and limit parameters are
    // bound separately.
    auto bindFilters = [&](Query& q) {
        q.bind(1, dayNumber(today)).bind(2, qint64(query.statuses)).bind(3, dayNumber(query.from));
        q.bind(4, dayNumber(query.to));
    };

    if (words.isEmpty()) {
        Query q = st.query("SELECT " SUMMARY_COLUMNS " FROM quotes WHERE deleted = 0 AND seq < ?5" FILTERS
                           " ORDER BY seq DESC LIMIT ?6");
        bindFilters(q);
        // limit + 1 rows, for the more flag.
        q.bind(5, before).bind(6, limit + 1);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW)
            page.rows.push_back(readSummary(q, today));
        if (rc != SQLITE_DONE) {
            failSql("search");
            return {};
        }
    } else {
        // Names added since the last search must be known before the word streams are built.
        if (!refreshPartNames(st)) {
            failSql("part names");
            return {};
        }
        std::vector<std::unique_ptr<SeqStream>> streams;
        std::vector<double> density;
        for (const QString& word : words) {
            streams.push_back(wordStream(m_db, st, word, before, m_options.densePartUses));
            density.push_back(sampledDensity(*streams.back(), before));
        }
        // The sparsest word leads and the next sparsest is asked first, so that few candidates are tried.
        std::vector<size_t> order(streams.size());
        std::iota(order.begin(), order.end(), 0);
        // Ascending density, stable so equal words keep their query order: the sparsest word
        // leads.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return density[a] < density[b]; });
        std::vector<std::unique_ptr<SeqStream>> sorted;
        for (size_t i : order)
            sorted.push_back(std::move(streams[i]));
        streams = std::move(sorted);
        auto failed = [&] {
            return std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s->head() < 0; });
        };
        // Leapfrogging: each other stream seeks to at most the lead's head; all holding it makes a
        // match, else the lowest head found becomes the candidate and the lead seeks there. Lead
        // 500, second seeks to 480, lead seeks to 470, second seeks to 470: both agree, 470 is
        // tried.
        qint64 candidate = streams[0]->head();
        // Stops after limit + 1 matches that passed the filters.
        while (candidate > 0 && int(page.rows.size()) <= limit) {
            bool agreed = true;
            for (size_t i = 1; i < streams.size() && agreed; ++i) {
                streams[i]->seekAtMost(candidate);
                if (streams[i]->head() != candidate) {
                    candidate = streams[i]->head();
                    agreed = false;
                }
            }
            // A failure in any stream ends the walk; the check after the loop reports it.
            if (failed())
                break;
            if (!agreed) {
                if (candidate <= 0)
                    break;
                streams[0]->seekAtMost(candidate);
                candidate = streams[0]->head();
                continue;
            }
            // The filters and the deleted mark are checked per matched seq; a match that fails
            // them gives DONE and is passed by.
            Query q = st.query("SELECT " SUMMARY_COLUMNS " FROM quotes WHERE deleted = 0 AND seq = ?5" FILTERS);
            bindFilters(q);
            q.bind(5, candidate);
            const int rc = q.step();
            if (rc == SQLITE_ROW)
                page.rows.push_back(readSummary(q, today));
            else if (rc != SQLITE_DONE) {
                failSql("search");
                return {};
            }
            // The lead moves on from a tried candidate, whether or not it passed the filters.
            streams[0]->advance();
            candidate = streams[0]->head();
        }
        if (failed()) {
            failSql("search");
            return {};
        }
    }
    // The extra row only tells that more remain. Every query takes seq < before, so the last row's
    // seq, given as `before`, yields the next page.
    if (int(page.rows.size()) > limit) {
        page.rows.resize(size_t(limit));
        page.more = true;
    }
    succeed();
    return page;
}

// ---------------------------------------------------------------------------------------------------------
// The working quote

bool QuoteStore::keepWorkingQuote(const WorkingQuote& quote) {
    // One row, slot 1 (the table's CHECK allows no other), replaced whole on each keep.
    Query q = m_statements->query("INSERT OR REPLACE INTO working_quote(slot, changed_ms, data) VALUES(1, ?1, ?2)");
    // bindBlob copies, since the encoded quote is a temporary.
    q.bind(1, m_options.now().toMSecsSinceEpoch()).bindBlob(2, encodeWorkingQuote(quote));
    if (q.step() != SQLITE_DONE)
        return failSql("working quote");
    return succeed();
}

std::optional<WorkingQuote> QuoteStore::workingQuote() {
    Query q = m_statements->query("SELECT data FROM working_quote WHERE slot = 1");
    const int rc = q.step();
    if (rc == SQLITE_DONE) {
        succeed();
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        failSql("working quote");
        return std::nullopt;
    }
    succeed();
    // The stored bytes are handed to decodeWorkingQuote, which decides what an unreadable value
    // gives.
    return decodeWorkingQuote(q.bytes(0));
}

// Clearing an empty slot succeeds too.
bool QuoteStore::clearWorkingQuote() {
    Query q = m_statements->query("DELETE FROM working_quote");
    if (q.step() != SQLITE_DONE)
        return failSql("working quote");
    return succeed();
}

// ---------------------------------------------------------------------------------------------------------

bool QuoteStore::writeCsv(QIODevice& out) {
    // The header is written before the transaction, so a device that cannot be written fails
    // without touching the book.
    const QDate today = m_options.now().date();
    if (out.write(csvStart()) < 0)
        return fail(BookProblem::Kind::Failed, out.errorString());
    // A read transaction of its own, so that the rows are one consistent state of the book.
    if (!execute(m_db, "BEGIN"))
        return failSql("csv");
    // The statement is prepared outside the cache because it stays stepped across the loop while
    // readLines uses cached ones.
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT " RECORD_COLUMNS " FROM quotes WHERE deleted = 0 ORDER BY seq";
    bool ok = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    bool written = true;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QuoteRecord r;
        qint64 seq = 0;
        bool deleted = false;
        // A non-resetting Query only lends its column readers; the loop's statement keeps its
        // place.
        readRecordColumns(Query(m_db, stmt, false), r, &seq, &deleted);
        if (!readLines(*m_statements, seq, r.lines)) {
            ok = false;
            break;
        }
        if (out.write(csvRows(r, today)) < 0) {
            written = false;
            break;
        }
    }
    // A step that ended with neither DONE nor ROW (a write failure breaks out with ROW) counts as
    // a read failure.
    if (ok && rc != SQLITE_DONE && rc != SQLITE_ROW)
        ok = false;
    sqlite3_finalize(stmt);
    if (!ok) {
        failSql("csv");
        // Ends the read transaction before reporting.
        execute(m_db, "ROLLBACK");
        return false;
    }
    // Committing a read transaction only ends it.
    execute(m_db, "COMMIT");
    // A device failure is reported after the transaction has ended, with the device's own message.
    if (!written)
        return fail(BookProblem::Kind::Failed, out.errorString());
    return succeed();
}

// ---------------------------------------------------------------------------------------------------------
// A shared book's side

std::vector<QuoteRecord> QuoteStore::waitingToSend(int limit) {
    // Records waiting to be sent, oldest change first, seq breaking ties; deleted marks are
    // included, without lines.
    std::vector<QuoteRecord> records;
    std::vector<qint64> seqs;
    {
        // sync = 1 matches the partial index quotes_waiting, so only waiting rows are read.
        Query q = m_statements->query("SELECT " RECORD_COLUMNS
                                      " FROM quotes WHERE sync = 1 ORDER BY changed_ms, seq LIMIT ?1");
        q.bind(1, std::max(limit, 1));
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            QuoteRecord r;
            qint64 seq = 0;
            bool deleted = false;
            readRecordColumns(q, r, &seq, &deleted);
            records.push_back(std::move(r));
            seqs.push_back(seq);
        }
        if (rc != SQLITE_DONE) {
            failSql("outbox");
            return {};
        }
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // A deleted mark has no lines to read.
        if (!records[i].deleted && !readLines(*m_statements, seqs[i], records[i].lines)) {
            failSql("outbox lines");
            return {};
        }
    }
    succeed();
    return records;
}

// Only the version that was sent is marked: a revision changed since (changed_ms 100 sent, 101
// stored) matches no row and stays waiting, and the call still succeeds.
bool QuoteStore::markSent(const QByteArray& id, qint64 changedMs) {
    Query q = m_statements->query("UPDATE quotes SET sync = 2 WHERE id = ?1 AND changed_ms = ?2 AND sync = 1");
    q.bindText(1, id).bind(2, changedMs);
    if (q.step() != SQLITE_DONE)
        return failSql("mark sent");
    return succeed();
}

// Renumbers one revision of a number, deleted marks included. The words are removed under the old
// number, the revision changed, the words indexed again from the stored row, and the latest flags
// redone, all in one transaction.
bool QuoteStore::changeRevisionNumber(const QByteArray& id, int revision) {
    if (revision < 1 || revision > kLargestRevision)
        return fail(BookProblem::Kind::NotAllowed, QStringLiteral("版本号无效"));
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    StoredRef ref;
    const int found = findRef(st, id, &ref);
    if (found < 0)
        return failSql("find");
    if (found == 0)
        return fail(BookProblem::Kind::NotFound, QStringLiteral("报价簿里没有这份报价"));
    // The same number needs no change, and nothing is written.
    if (ref.revision == revision)
        return succeed();
    // Must run before the update, while the stored fields still match the indexed tokens.
    if (!ref.deleted && !unindexStored(st, ref.seq))
        return failSql("renumber");
    Query q = st.query("UPDATE quotes SET revision = ?2 WHERE seq = ?1");
    q.bind(1, ref.seq).bind(2, revision);
    if (q.step() != SQLITE_DONE)
        return failSql("renumber");
    if (!ref.deleted) {
        QStringList fields;
        if (!storedSearchFields(st, ref.seq, &fields) || !indexWords(st, ref.seq, fields, false))
            return failSql("renumber");
    }
    if (!markLatest(st, ref.counter, ref.day, ref.serial) || !t.commit())
        return failSql("renumber");
    return succeed();
}

// Computes a fetched record's words before any transaction, so a batch spends its write lock on
// writing; a deleted mark gets none.
FetchedQuote prepareFetched(QuoteRecord record) {
    FetchedQuote quote{std::move(record), {}};
    if (!quote.record.deleted)
        quote.words = wordsOf(quote.record);
    return quote;
}

// Computes the words itself through the single-record path.
bool QuoteStore::takeFetched(const QuoteRecord& record) {
    return takeFetched(record, nullptr);
}

// Stores one record from the shared book, as sent. A revision already held is replaced, unless it
// holds a local change waiting to be sent that is newer: local 200 against fetched 150 keeps the
// local one, while equal times let the fetched one in. A new one goes in by its creation time.
bool QuoteStore::takeFetched(const QuoteRecord& record, const SearchTokens* words) {
    if (record.id.isEmpty() || !isValidCounterCode(record.counter) || !record.day.isValid() || record.serial < 1)
        return fail(BookProblem::Kind::Failed, QStringLiteral("收到的报价不完整"));
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    QuoteStoreStatements& st = *m_statements;
    StoredRef ref;
    const int found = findRef(st, record.id, &ref);
    if (found < 0)
        return failSql("find");
    QuoteRecord r = record;
    // What came from the shared book is already there, so it is not sent back.
    r.sync = SyncState::Sent;
    if (found == 1) {
        // A change made here and not yet sent wins over an older one from the shared book.
        if (ref.sync == SyncState::Waiting && ref.changedMs > record.changedMs)
            return succeed();
        // Words from prepareFetched when given, else computed from r.
        if (!(words ? replaceRevision(st, ref.seq, r, *words) : replaceRevision(st, ref.seq, r)) || !t.commit())
            return failSql("fetched");
        return succeed();
    }
    bool ok = false;
    const qint64 seq = newFetchedSeq(st, r.createdMs, &ok);
    if (!ok)
        return failSql("fetched");
    // A deletion not yet known here is stored as a mark: no customer fields, lines or words, and
    // not latest.
    if (r.deleted) {
        QuoteRecord mark = r;
        mark.customerName.clear();
        mark.customerPhone.clear();
        mark.note.clear();
        if (!writeQuoteRow(st, seq, mark, true))
            return failSql("fetched");
        // The insert writes latest 1, so the mark is set back before the number's flags are
        // redone.
        Query q = st.query("UPDATE quotes SET latest = 0 WHERE seq = ?1");
        q.bind(1, seq);
        if (q.step() != SQLITE_DONE || !markLatest(st, r.counter, r.day, r.serial) || !t.commit())
            return failSql("fetched");
        return succeed();
    }
    if (!(words ? insertRevision(st, seq, r, *words) : insertRevision(st, seq, r)) || !t.commit())
        return failSql("fetched");
    return succeed();
}

// The reserve keeps `quotes` from reallocating, so the pointers gathered in `ready` stay valid.
bool QuoteStore::takeFetched(const std::vector<QuoteRecord>& records) {
    std::vector<FetchedQuote> quotes;
    std::vector<const FetchedQuote*> ready;
    quotes.reserve(records.size());
    ready.reserve(records.size());
    for (const QuoteRecord& record : records)
        ready.push_back(&quotes.emplace_back(prepareFetched(record)));
    return takeFetched(ready);
}

// The whole batch is one transaction; each record's StoreTransaction joins it. BatchScope turns
// the batch caches on and empties them on every exit, and the deferred uses are written before the
// commit.
bool QuoteStore::takeFetched(std::span<const FetchedQuote* const> quotes) {
    StoreTransaction t(m_db);
    if (!t.isActive())
        return failSql("begin");
    struct BatchScope {
        QuoteStoreStatements& st;
        explicit BatchScope(QuoteStoreStatements& s) : st(s) { st.inBatch = true; }
        ~BatchScope() {
            st.inBatch = false;
            st.batchParts.clear();
            st.batchUses.clear();
            st.madeDayFromMs = st.madeDayToMs = 0;
        }
    } batch(*m_statements);
    for (const FetchedQuote* quote : quotes) {
        // A failed record returns while t is still open, so its destructor rolls back every record
        // of the batch.
        if (!takeFetched(quote->record, &quote->words))
            return false; // the whole batch is rolled back; problem() says why
    }
    // One update per part, adding its counted uses.
    for (auto use = batch.st.batchUses.cbegin(); use != batch.st.batchUses.cend(); ++use) {
        Query q = m_statements->query("UPDATE part_names SET uses = uses + ?2 WHERE id = ?1");
        q.bind(1, use.key()).bind(2, use.value());
        if (q.step() != SQLITE_DONE)
            return failSql("fetched");
    }
    if (!t.commit())
        return failSql("fetched");
    return succeed();
}

// Waiting rows include deleted marks.
qint64 QuoteStore::waitingCount() {
    return countOf("SELECT count(*) FROM quotes WHERE sync = 1", "outbox count");
}

namespace {

// Made when the sync first writes a note: a book of one machine never carries it.
const char* const kSyncNotesTable =
    "CREATE TABLE IF NOT EXISTS shared_sync(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID";

} // namespace

// Makes the notes table when first asked. Both a missing name and a failure give nullopt;
// problem() tells them apart.
std::optional<qint64> QuoteStore::syncNote(const QByteArray& name) {
    if (!execute(m_db, kSyncNotesTable)) {
        failSql("sync notes");
        return std::nullopt;
    }
    Query q = m_statements->query("SELECT value FROM shared_sync WHERE name = ?1");
    q.bindText(1, name);
    const int rc = q.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        failSql("sync notes");
        return std::nullopt;
    }
    succeed();
    return rc == SQLITE_ROW ? std::optional<qint64>(q.integer(0)) : std::nullopt;
}

// Replaces any value already kept under the name.
bool QuoteStore::setSyncNote(const QByteArray& name, qint64 value) {
    if (!execute(m_db, kSyncNotesTable))
        return failSql("sync notes");
    Query q = m_statements->query("INSERT OR REPLACE INTO shared_sync(name, value) VALUES(?1, ?2)");
    q.bindText(1, name).bind(2, value);
    if (q.step() != SQLITE_DONE)
        return failSql("sync notes");
    return succeed();
}

// False when SQLite fails as well; problem() tells that case apart.
bool QuoteStore::isDeletedLocally(const QByteArray& id) {
    StoredRef ref;
    const int found = findRef(*m_statements, id, &ref);
    if (found < 0) {
        failSql("find");
        return false;
    }
    succeed();
    return found == 1 && ref.deleted;
}

// Only the check's text: "ok" when healthy, else what it found or the error.
QString QuoteStore::quickCheck() {
    const CheckResult check = runQuickCheck(m_db);
    return check.text;
}

// A passive checkpoint copies what it can without waiting for readers or writers; BUSY counts as
// success, and the frame counts are not used.
bool QuoteStore::checkpoint() {
    int logFrames = 0;
    int checkpointed = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        return failSql("checkpoint");
    return succeed();
}

} // namespace velnor
