/*
 * Keeps the shared quote book on a MySQL-style server: open a session (making the database when
 * the account may), check or build the schema, then send revisions and deletions and fetch pages
 * of them. openSharedBook and ensureSharedBookSchema come first; sendRevision, sendDeletion and
 * fetchPage assume both tables are there. A revision is one quote_revision row whose lines are
 * packed into one escaped text column by encodeSharedLines and read back by decodeSharedLines.
 * revisionDigest is stored as content_hash, and sendRevision compares against it so that an
 * unchanged state is not written twice. stored_us, the server's clock at each write, orders
 * fetching through a (stored_us, id) cursor.
 */
#include "book/shared_book.h"

#include "model/amount.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>

#include <algorithm>

namespace velnor {

namespace {

// Client and server error numbers the book handles itself.
constexpr unsigned int kUnknownDatabase = 1049; // ER_BAD_DB_ERROR
constexpr unsigned int kDatabaseDenied = 1044;  // ER_DBACCESS_DENIED_ERROR
constexpr unsigned int kCommandDenied = 1142;   // ER_TABLEACCESS_DENIED_ERROR ("CREATE command denied")
constexpr unsigned int kPrivilegeDenied = 1227; // ER_SPECIFIC_ACCESS_DENIED_ERROR

// A refusal for lack of rights rather than a failure: ensureSharedBookSchema turns it into Missing
// with the statements to run by hand. No error gives false.
bool isDenied(const std::optional<LoadError>& error) {
    return error &&
           (error->code == kDatabaseDenied || error->code == kCommandDenied || error->code == kPrivilegeDenied);
}

// A database name as the settings allow it (letters, digits, underscores) in backquotes.
QByteArray quotedName(const QByteArray& name) {
    return '`' + name + '`';
}

// ---- schema

// Each step brings the schema from the version before it to its own. Its DDL may run again (a step cut short,
// two counters at once); append steps, never change one that has shipped.
struct SchemaStep {
    // Steps are listed in ascending order; ensureSharedBookSchema skips every step whose toVersion
    // the book has already reached.
    int toVersion;
    // Run in order; each uses IF NOT EXISTS, so running a step again over tables already made
    // changes nothing.
    std::vector<const char*> ddl;
};

// Name/value rows: ensureSharedBookSchema keeps 'book_id' (a UUID made once) and 'schema_version'
// here.
const char* const kMetaTable = R"sql(CREATE TABLE IF NOT EXISTS book_meta (
    name VARCHAR(32) CHARACTER SET ascii NOT NULL PRIMARY KEY,
    value VARCHAR(64) CHARACTER SET ascii NOT NULL
) ENGINE=InnoDB)sql";

// Texts are GBK, as the counters keep them; a number's parts compare byte for byte. Every table has a primary
// key (Galera replicates best with one). A revision's lines travel with it, packed in one column (see
// encodeSharedLines): a book of 100,000 quotes is 100,000 rows to fetch, not 1.2 million. stored_us is the
// server's clock when the row was last written: the order the counters fetch in.
const char* const kRevisionTable = R"sql(CREATE TABLE IF NOT EXISTS quote_revision (
    id CHAR(36) CHARACTER SET ascii NOT NULL,
    base_number VARCHAR(64) CHARACTER SET gbk COLLATE gbk_bin NOT NULL,
    revision INT NOT NULL,
    counter VARCHAR(32) CHARACTER SET gbk COLLATE gbk_bin NOT NULL,
    created_ms BIGINT NOT NULL,
    changed_ms BIGINT NOT NULL,
    valid_until DATE NULL,
    customer_name TEXT NOT NULL,
    customer_phone TEXT NOT NULL,
    note TEXT NOT NULL,
    status TINYINT NOT NULL,
    decline_reason TEXT NOT NULL,
    cost_total TEXT NOT NULL,
    retail_total TEXT NOT NULL,
    profit TEXT NOT NULL,
    capitals TEXT NOT NULL,
    packed_lines MEDIUMBLOB NOT NULL,
    content_hash CHAR(40) CHARACTER SET ascii NOT NULL,
    deleted TINYINT NOT NULL DEFAULT 0,
    stored_us BIGINT NOT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY quote_number (base_number, revision),
    KEY fetch_order (stored_us, id)
) ENGINE=InnoDB DEFAULT CHARSET=gbk COLLATE=gbk_chinese_ci)sql";

// Built once, on the first call, as a function-local static.
const std::vector<SchemaStep>& schemaSteps() {
    static const std::vector<SchemaStep> steps{
        {1, {kMetaTable, kRevisionTable}},
    };
    return steps;
}

// ensureSharedBookSchema counts the tables it finds against this list; the book is complete only
// when every one is present.
const char* const kTables[] = {"book_meta", "quote_revision"};

// The first row's column as text; nothing when there is no row or the statement failed.
std::optional<QByteArray> firstValue(CatalogueSession& session, const QByteArray& statement, const char* column) {
    // A failed statement and an empty answer both give nullopt; callers tell them apart by
    // checking session.error() afterwards.
    if (!session.run(statement))
        return std::nullopt;
    RecordSet rows = session.takeRecordSet();
    if (!rows.isValid() || rows.rowCount() == 0)
        return std::nullopt;
    rows.first();
    QByteArray value;
    if (!rows.readText(column, value))
        return std::nullopt;
    return value;
}

// A Failed status carrying the session's last error.
SchemaStatus failed(const CatalogueSession& session) {
    SchemaStatus status;
    status.state = SchemaStatus::State::Failed;
    status.error = session.error();
    return status;
}

// ---- revisions on the wire

const char* const kRevisionColumns =
    "id, base_number, revision, counter, created_ms, changed_ms, valid_until, customer_name, customer_phone, note, "
    "status, decline_reason, cost_total, retail_total, profit, capitals, packed_lines, content_hash, deleted, "
    "stored_us";

// The server's clock at the statement, in microseconds.
const char* const kNowMicroseconds = "CAST(UNIX_TIMESTAMP(NOW(6)) * 1000000 AS INTEGER)";

// Bytes as an SQL literal that no character set can touch.
QByteArray hexLiteral(const QByteArray& bytes) {
    // Two lower-case hex digits per byte, e.g. the bytes 0x41 0x0A give X'410a'; an empty field is
    // written as ''.
    return bytes.isEmpty() ? QByteArray("''") : "X'" + bytes.toHex() + '\'';
}

// Builds the comma-separated list inside VALUES (…) in call order, so calls must follow
// kRevisionColumns. Texts are escaped by the session and quoted, an invalid date becomes NULL, and
// raw SQL goes in as given.
class Values {
public:
    explicit Values(const CatalogueSession& session) : m_session(session) {}
    Values& text(QByteArrayView value) {
        separate();
        m_out += '\'' + m_session.escape(value) + '\'';
        return *this;
    }
    Values& number(qint64 value) {
        separate();
        m_out += QByteArray::number(value);
        return *this;
    }
    Values& date(QDate day) {
        separate();
        m_out += day.isValid() ? '\'' + day.toString(Qt::ISODate).toLatin1() + '\'' : QByteArray("NULL");
        return *this;
    }
    Values& raw(QByteArrayView sql) {
        separate();
        m_out += sql;
        return *this;
    }
    const QByteArray& sql() const { return m_out; }

private:
    // A separator before every value but the first.
    void separate() {
        if (!m_out.isEmpty())
            m_out += ", ";
    }
    // Held by reference: a Values must not outlive the session it escapes with.
    const CatalogueSession& m_session;
    QByteArray m_out;
};

// "customer_name = '…', …": the columns a later change of a revision may change.
QByteArray changedColumns(const CatalogueSession& session, const SharedRevision& r, const QByteArray& digest) {
    // One "column = 'escaped text'" assignment.
    const auto text = [&](const char* column, QByteArrayView value) {
        return QByteArray(column) + " = '" + session.escape(value) + "'";
    };
    QByteArrayList set;
    // Leaves out id, base_number, revision, counter, created_ms and deleted, so a revision keeps
    // the number and origin it was first inserted with; stored_us takes the server's clock so that
    // fetching counters see the row again.
    set << "changed_ms = " + QByteArray::number(r.changedMs)
        << "valid_until = " +
               (r.validUntil.isValid() ? '\'' + r.validUntil.toString(Qt::ISODate).toLatin1() + '\'' : "NULL")
        << text("customer_name", r.customerName) << text("customer_phone", r.customerPhone) << text("note", r.note)
        << "status = " + QByteArray::number(r.status) << text("decline_reason", r.declineReason)
        << text("cost_total", r.costTotal) << text("retail_total", r.retailTotal) << text("profit", r.profit)
        << text("capitals", r.capitals) << "packed_lines = " + hexLiteral(encodeSharedLines(r.lines))
        << text("content_hash", digest) << QByteArray("stored_us = ") + kNowMicroseconds;
    return set.join(", ");
}

// `revision` may be higher than r.revision when sendRevision had to move past suffixes already
// taken. The row starts undeleted, stamped with the server's clock; a clash on the unique number
// key makes the run fail here.
bool insertRevision(CatalogueSession& session, const SharedRevision& r, int revision, const QByteArray& digest) {
    Values v(session);
    v.text(r.id)
        .text(r.baseNumber)
        .number(revision)
        .text(r.counter)
        .number(r.createdMs)
        .number(r.changedMs)
        .date(r.validUntil)
        .text(r.customerName)
        .text(r.customerPhone)
        .text(r.note)
        .number(r.status)
        .text(r.declineReason)
        .text(r.costTotal)
        .text(r.retailTotal)
        .text(r.profit)
        .text(r.capitals)
        .raw(hexLiteral(encodeSharedLines(r.lines)))
        .text(digest)
        .number(0)
        .raw(kNowMicroseconds);
    return session.run(QByteArray("INSERT INTO quote_revision (") + kRevisionColumns + ") VALUES (" + v.sql() + ')');
}

// A Failed send result carrying the session's last error.
SendResult sendFailed(const CatalogueSession& session) {
    SendResult result;
    result.outcome = SendResult::Outcome::Failed;
    result.error = session.error();
    return result;
}

// Text that is not a number gives 0 (QByteArray::toLongLong).
qint64 toInteger(const QByteArray& text) {
    return text.toLongLong();
}

void appendField(QCryptographicHash& hash, QByteArrayView field) {
    // Length first, so that no two different sequences of fields run together into the same bytes.
    const QByteArray length = QByteArray::number(field.size()) + ':';
    // E.g. the fields "a", "bc" hash as "1:a2:bc" while "ab", "c" hash as "2:ab1:c".
    hash.addData(length);
    hash.addData(field);
}

} // namespace

// ---- lines

namespace {

// Byte for byte, so that any GBK text (a trail byte may be a backslash) comes back as it went.
void appendEscaped(QByteArray& out, const QByteArray& field) {
    // Backslash, tab, newline and NUL each become a backslash and one letter or digit, so a raw
    // tab or newline in the output only ever separates fields or lines, e.g. a, tab, b is written
    // as a, backslash, t, b.
    for (const char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
}

// The fields of one packed line, unescaped, into `fields`; false when the line is not well formed or has
// another number of fields. A field without escapes is copied in one piece: a page of revisions holds about a
// hundred fields each, and growing each byte by byte cost the fetching thread more than the server's answer.
constexpr qsizetype kPackedFields = 9;
// Each pass reads one field up to the next tab: with no backslash in it the field is one slice,
// otherwise it is unescaped byte by byte. It succeeds only when the line ends right after the
// ninth field, e.g. "C\tx\ty" (three fields) and an empty line (one field) both give false.
bool unpackLine(QByteArrayView line, std::array<QByteArray, kPackedFields>& fields) {
    qsizetype count = 0;
    qsizetype i = 0;
    for (;;) {
        // A tenth field: too many.
        if (count == kPackedFields)
            return false;
        QByteArray& field = fields[size_t(count++)];
        const qsizetype from = i;
        while (i < line.size() && line[i] != '\t' && line[i] != '\\')
            ++i;
        if (i < line.size() && line[i] == '\\') {
            field = line.sliced(from, i - from).toByteArray();
            // The rest of the line bounds the field's size, since every escape only shrinks it.
            field.reserve(line.size() - from);
            for (; i < line.size() && line[i] != '\t'; ++i) {
                const char c = line[i];
                if (c != '\\') {
                    field += c;
                    continue;
                }
                // A backslash at the very end of the line escapes nothing.
                if (++i >= line.size())
                    return false;
                switch (line[i]) {
                case '\\':
                    field += '\\';
                    break;
                case 't':
                    field += '\t';
                    break;
                case 'n':
                    field += '\n';
                    break;
                case '0':
                    field += '\0';
                    break;
                // Any escape appendEscaped never writes makes the line malformed.
                default:
                    return false;
                }
            }
            // Gives back what the reserve took beyond the unescaped length.
            field.squeeze();
        } else {
            field = i > from ? line.sliced(from, i - from).toByteArray() : QByteArray();
        }
        // End of line: well formed only if exactly nine fields were read.
        if (i >= line.size())
            return count == kPackedFields;
        // Steps past the separating tab into the next field.
        ++i; // the tab
    }
}

} // namespace

// Lines go in canonical category order; a line equal to an empty SharedLine is left out, so a
// quote with no lines packs to nothing. Each written line is the category code and eight
// tab-separated escaped fields, the nine fields unpackLine expects, and ends in a newline.
QByteArray encodeSharedLines(const std::array<SharedLine, kCategoryCount>& lines) {
    QByteArray out;
    for (ComponentCategory c : canonicalOrder()) {
        const SharedLine& line = lines[size_t(categoryIndex(c))];
        if (line == SharedLine{})
            continue;
        out += categoryInfo(c).code;
        for (const QByteArray* field : {&line.brand, &line.model, &line.platform, &line.picture, &line.costPrice,
                                        &line.warranty, &line.quantity, &line.retailPrice}) {
            out += '\t';
            appendEscaped(out, *field);
        }
        out += '\n';
    }
    return out;
}

// Lines that are malformed or carry an unknown category code are skipped; categories with no line
// stay empty. Two lines of one category: the later one wins.
std::array<SharedLine, kCategoryCount> decodeSharedLines(QByteArrayView packed) {
    std::array<SharedLine, kCategoryCount> lines;
    std::array<QByteArray, kPackedFields> fields;
    for (QByteArrayView rest = packed; !rest.isEmpty();) {
        qsizetype end = rest.indexOf('\n');
        if (end < 0)
            end = rest.size();
        const bool whole = unpackLine(rest.first(end), fields);
        // The last line may have no newline after it: min keeps the slice inside the view.
        rest = rest.sliced(std::min(end + 1, rest.size()));
        // A malformed line may have left fields half filled, so they are read only when the line
        // was whole.
        const auto category = whole ? categoryFromCode(fields[0]) : std::nullopt;
        if (!category)
            continue;
        SharedLine& line = lines[size_t(categoryIndex(*category))];
        // Moved out: every field is assigned again by the next unpackLine call.
        line.brand = std::move(fields[1]);
        line.model = std::move(fields[2]);
        line.platform = std::move(fields[3]);
        line.picture = std::move(fields[4]);
        line.costPrice = std::move(fields[5]);
        line.warranty = std::move(fields[6]);
        line.quantity = std::move(fields[7]);
        line.retailPrice = std::move(fields[8]);
    }
    return lines;
}

// The first revision shows the plain number; later ones get a suffix, e.g. base "Q100" at revision
// 3 gives "Q100-3".
QByteArray sharedNumberText(const QByteArray& baseNumber, int revision) {
    return revision <= 1 ? baseNumber : baseNumber + '-' + QByteArray::number(revision);
}

// ---- opening

bool usesSharedBook(const Deployment& deployment) {
    // Only the exact text "shared" selects the shared book.
    return deployment.quotesStore == "shared";
}

// The database name keeps its default unless the deployment names one.
SharedBookSettings sharedBookSettingsOf(const Deployment& d) {
    SharedBookSettings settings;
    settings.connection =
        ConnectionSettings{d.quotesHost, d.quotesAccount, d.quotesPassword, TextToInteger(d.quotesPort)};
    if (!d.quotesDatabase.isEmpty())
        settings.database = d.quotesDatabase;
    return settings;
}

CatalogueSession openSharedBook(const SharedBookSettings& settings) {
    CatalogueSession session = CatalogueSession::open(settings.connection, settings.database.constData());
    // Only an unknown database is made here; any other error returns the failed session as it is.
    if (!session.isConnected() && session.error() && session.error()->code == kUnknownDatabase) {
        // The account is there, its database not yet: made now when the account may.
        CatalogueSession bare = CatalogueSession::open(settings.connection, nullptr);
        if (bare.isConnected() &&
            bare.run("CREATE DATABASE IF NOT EXISTS " + quotedName(settings.database) +
                     " CHARACTER SET gbk COLLATE gbk_chinese_ci") &&
            bare.run("USE " + quotedName(settings.database))) {
            // The bare connection, now using the new database, stands in for the failed one; if
            // any of the three steps fails, the first session and its error are returned.
            session = std::move(bare);
        }
    }
    // Row locks only, so that counters adding rows side by side do not wait for each other's gaps.
    if (session.isConnected())
        session.run("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return session;
}

// ---- schema

QByteArrayList sharedBookSchemaStatements() {
    // What ensureSharedBookSchema hands over when it may not make the schema: every step's DDL,
    // then the meta rows, for someone with the rights to run by hand.
    QByteArrayList statements;
    for (const SchemaStep& step : schemaSteps()) {
        for (const char* ddl : step.ddl)
            statements << QByteArray(ddl);
    }
    // IGNORE keeps a book_id already there, so the book keeps its identity; the version row is set
    // to the current version either way.
    statements << "INSERT IGNORE INTO book_meta (name, value) VALUES ('book_id', UUID())";
    statements << "INSERT INTO book_meta (name, value) VALUES ('schema_version', '" +
                      QByteArray::number(kSharedBookVersion) + "') ON DUPLICATE KEY UPDATE value = '" +
                      QByteArray::number(kSharedBookVersion) + "'";
    return statements;
}

SchemaStatus ensureSharedBookSchema(CatalogueSession& session, bool mayCreate) {
    // Nothing to check without a connection: Failed with its error.
    if (!session.isConnected())
        return failed(session);
    // Which tables are there: information_schema answers without an error for a missing one.
    if (!session.run("SELECT TABLE_NAME AS name FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"))
        return failed(session);
    RecordSet tables = session.takeRecordSet();
    if (!tables.isValid())
        return failed(session);
    int present = 0;
    bool hasMeta = false;
    tables.first();
    // Names are compared in lower case, so a server that reports them in another case still counts
    // them.
    for (uint64_t i = 0; i < tables.rowCount(); ++i) {
        QByteArray name;
        tables.readText("name", name);
        name = name.toLower();
        for (const char* table : kTables) {
            if (name == table) {
                ++present;
                hasMeta = hasMeta || name == "book_meta";
            }
        }
        tables.next();
    }
    tables.free();

    SchemaStatus status;
    if (hasMeta) {
        // No version row leaves the version at 0; a failed read is told apart by the session
        // error.
        const auto version = firstValue(session, "SELECT value FROM book_meta WHERE name = 'schema_version'", "value");
        if (session.error())
            return failed(session);
        status.version = version ? int(version->toLongLong()) : 0;
    }
    // A newer book is left untouched: no DDL runs against a schema this code does not know.
    if (status.version > kSharedBookVersion) {
        status.state = SchemaStatus::State::TooNew;
        return status;
    }
    const bool complete = present == int(std::size(kTables));
    if (status.version == kSharedBookVersion && complete) {
        status.state = SchemaStatus::State::Ready;
        return status;
    }
    // Without leave to create, nothing runs: the caller gets the statements instead.
    if (!mayCreate) {
        status.state = SchemaStatus::State::Missing;
        status.statements = sharedBookSchemaStatements();
        return status;
    }

    // A table missing at the current version (a making cut short, a table dropped by hand): every step's DDL
    // runs again; the version row then says where the data are.
    const int from = complete ? status.version : 0;
    for (const SchemaStep& step : schemaSteps()) {
        if (step.toVersion <= from)
            continue;
        for (const char* ddl : step.ddl) {
            if (!session.run(ddl)) {
                // Lacking the rights to create is Missing, not Failed: the statements and the
                // server's error go back together.
                if (isDenied(session.error())) {
                    status.state = SchemaStatus::State::Missing;
                    status.statements = sharedBookSchemaStatements();
                    status.error = session.error();
                    return status;
                }
                return failed(session);
            }
        }
        // Both meta rows must exist before the version row can be locked; IGNORE leaves rows
        // already there as they are.
        if (!session.run("INSERT IGNORE INTO book_meta (name, value) VALUES ('book_id', UUID()), "
                         "('schema_version', '0')"))
            return failed(session);
        // The version moves on in one transaction, its row locked: of two counters upgrading at once, the
        // second finds the step done and leaves it.
        if (!session.run("START TRANSACTION"))
            return failed(session);
        const auto found =
            firstValue(session, "SELECT value FROM book_meta WHERE name = 'schema_version' FOR UPDATE", "value");
        if (session.error())
            return failed(session);
        const int at = found ? int(found->toLongLong()) : 0;
        // A version already at or past this step means another counter finished it first: nothing
        // is written.
        if (at < step.toVersion && !session.run("UPDATE book_meta SET value = '" + QByteArray::number(step.toVersion) +
                                                "' WHERE name = 'schema_version'")) {
            return failed(session);
        }
        if (!session.run("COMMIT"))
            return failed(session);
    }
    // Created when starting from nothing or refilling a missing table; Upgraded when a complete
    // older book was moved on.
    status.state = status.version == 0 || !complete ? SchemaStatus::State::Created : SchemaStatus::State::Upgraded;
    return status;
}

// ---- sending

SendResult sendRevision(CatalogueSession& session, const SharedRevision& r) {
    if (!session.isConnected())
        return sendFailed(session);
    // The digest is what sendRevision compares with the stored content_hash and writes when it
    // changes the row.
    const QByteArray digest = revisionDigest(r);
    const QByteArray id = session.escape(r.id);
    const QByteArray base = session.escape(r.baseNumber);
    if (!session.run("START TRANSACTION"))
        return sendFailed(session);

    SendResult result;
    // FOR UPDATE locks the row, so a second sender of the same id waits until this transaction
    // ends.
    if (!session.run("SELECT revision, content_hash, deleted FROM quote_revision WHERE id = '" + id + "' FOR UPDATE"))
        return sendFailed(session);
    RecordSet held = session.takeRecordSet();
    if (!held.isValid())
        return sendFailed(session);
    if (held.rowCount() > 0) {
        held.first();
        QByteArray revision, hash, deleted;
        held.readText("revision", revision);
        held.readText("content_hash", hash);
        held.readText("deleted", deleted);
        held.free();
        // The result gives the revision the book holds, which may differ from r.revision.
        result.revision = int(toInteger(revision));
        // A deleted draft stays deleted; a state the book holds already is not written again.
        if (hash == digest || deleted != "0") {
            result.outcome = deleted != "0" ? SendResult::Outcome::Deleted : SendResult::Outcome::AlreadyThere;
            if (!session.run("COMMIT"))
                return sendFailed(session);
            return result;
        }
        // A known id is only ever updated in place: its number and revision stay as they were.
        if (!session.run("UPDATE quote_revision SET " + changedColumns(session, r, digest) + " WHERE id = '" + id +
                         "'") ||
            !session.run("COMMIT")) {
            return sendFailed(session);
        }
        result.outcome = SendResult::Outcome::Updated;
        return result;
    }
    held.free();

    // A new id: it tries its own revision first and moves past it only when another quote holds
    // that number.
    int revision = r.revision;
    const auto holder = firstValue(session,
                                   "SELECT id FROM quote_revision WHERE base_number = '" + base +
                                       "' AND revision = " + QByteArray::number(revision),
                                   "id");
    if (session.error())
        return sendFailed(session);
    if (holder) {
        if (revision <= 1) {
            // Another quote has this very number: its counter code is in use twice.
            session.run("ROLLBACK");
            result.outcome = SendResult::Outcome::NumberTaken;
            result.revision = revision;
            return result;
        }
        // Read inside the transaction; the unique key still decides if two counters pick the same
        // value.
        const auto highest = firstValue(
            session, "SELECT MAX(revision) AS highest FROM quote_revision WHERE base_number = '" + base + "'",
            "highest");
        if (session.error() || !highest)
            return sendFailed(session);
        // E.g. r.revision 2 with suffixes 1 to 3 held gives revision 4.
        revision = std::max(revision, int(highest->toLongLong()) + 1);
    }
    // A counter that takes the same suffix at the same moment makes this insert fail on the unique key; the
    // caller sends again and gets the next one.
    if (!insertRevision(session, r, revision, digest) || !session.run("COMMIT"))
        return sendFailed(session);
    result.outcome = SendResult::Outcome::Taken;
    result.revision = revision;
    return result;
}

// Clears the texts and lines but keeps id, number and content_hash, so the number stays taken and
// a later send of the same id comes back Deleted.
bool sendDeletion(CatalogueSession& session, const QByteArray& id) {
    if (!session.isConnected())
        return false;
    const QByteArray quoted = session.escape(id);
    // Only a mark that changes is written, so that telling again changes nothing.
    return session.run(QByteArray("UPDATE quote_revision SET deleted = 1, customer_name = '', customer_phone = '', "
                                  "note = '', packed_lines = '', stored_us = ") +
                       kNowMicroseconds + " WHERE id = '" + quoted + "' AND deleted = 0");
}

// ---- fetching

FetchedPage fetchPage(CatalogueSession& session, const FetchCursor& after, int limit) {
    FetchedPage page;
    if (!session.isConnected()) {
        page.error = session.error();
        return page;
    }
    const QByteArray at = QByteArray::number(after.storedUs);
    // Keyset paging on (stored_us, id), the fetch_order key: rows that share one stored_us but
    // fall on two pages are neither lost nor fetched twice.
    const QByteArray statement = QByteArray("SELECT ") + kRevisionColumns + " FROM quote_revision WHERE stored_us > " +
                                 at + " OR (stored_us = " + at + " AND id > '" + session.escape(after.id) +
                                 "') ORDER BY stored_us, id LIMIT " + QByteArray::number(limit);
    if (!session.run(statement)) {
        page.error = session.error();
        return page;
    }
    RecordSet rows = session.takeRecordSet();
    if (!rows.isValid()) {
        page.error = session.error();
        return page;
    }
    const uint64_t count = rows.rowCount();
    page.revisions.reserve(count);
    rows.first();
    QByteArray value;
    // Every column is read as text and converted here; a value that fails to read stays as the
    // last one read, or empty.
    for (uint64_t i = 0; i < count; ++i) {
        FetchedRevision f;
        SharedRevision& r = f.revision;
        rows.readText("id", r.id);
        rows.readText("base_number", r.baseNumber);
        rows.readText("revision", value);
        r.revision = int(toInteger(value));
        rows.readText("counter", r.counter);
        rows.readText("created_ms", value);
        r.createdMs = toInteger(value);
        rows.readText("changed_ms", value);
        r.changedMs = toInteger(value);
        rows.readText("valid_until", value);
        // Text that is not an ISO date, such as a NULL column's, gives an invalid QDate, which
        // Values::date and changedColumns write back as NULL.
        r.validUntil = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
        rows.readText("customer_name", r.customerName);
        rows.readText("customer_phone", r.customerPhone);
        rows.readText("note", r.note);
        rows.readText("status", value);
        r.status = int(toInteger(value));
        rows.readText("decline_reason", r.declineReason);
        rows.readText("cost_total", r.costTotal);
        rows.readText("retail_total", r.retailTotal);
        rows.readText("profit", r.profit);
        rows.readText("capitals", r.capitals);
        rows.readText("packed_lines", value);
        // Packed lines of a deleted revision are empty and decode to all-empty lines.
        r.lines = decodeSharedLines(value);
        rows.readText("content_hash", f.digest);
        rows.readText("deleted", value);
        r.deleted = value != "0";
        rows.readText("stored_us", value);
        f.storedUs = toInteger(value);
        page.revisions.push_back(std::move(f));
        rows.next();
    }
    // A cursor only when the page came back full; a short page means caught up. A full last page
    // costs one more fetch that returns nothing.
    if (!page.revisions.empty() && count == uint64_t(limit))
        page.next = FetchCursor{page.revisions.back().storedUs, page.revisions.back().revision.id};
    return page;
}

std::optional<qint64> serverMicroseconds(CatalogueSession& session) {
    // The server's clock in the same units stored_us is written in.
    const auto now = firstValue(session, QByteArray("SELECT ") + kNowMicroseconds + " AS now_us", "now_us");
    if (!now)
        return std::nullopt;
    return toInteger(*now);
}

QByteArray sharedBookId(CatalogueSession& session) {
    // Empty when the row is missing or the read fails.
    return firstValue(session, "SELECT value FROM book_meta WHERE name = 'book_id'", "value").value_or(QByteArray());
}

qint64 sharedRevisionCount(CatalogueSession& session) {
    const auto count = firstValue(session, "SELECT COUNT(*) AS n FROM quote_revision WHERE deleted = 0", "n");
    // -1 when the count cannot be read; deleted revisions are not counted.
    return count ? toInteger(*count) : -1;
}

// ---- digest

QByteArray revisionDigest(const SharedRevision& r) {
    // Forty hex characters, the width of content_hash. Neither id, revision, deleted nor stored_us
    // is hashed, so a revision moved to another suffix keeps its digest.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    appendField(hash, r.baseNumber);
    appendField(hash, r.counter);
    appendField(hash, QByteArray::number(r.createdMs));
    appendField(hash, QByteArray::number(r.changedMs));
    appendField(hash, r.validUntil.isValid() ? r.validUntil.toString(Qt::ISODate).toLatin1() : QByteArray());
    appendField(hash, r.customerName);
    appendField(hash, r.customerPhone);
    appendField(hash, r.note);
    appendField(hash, QByteArray::number(r.status));
    appendField(hash, r.declineReason);
    appendField(hash, r.costTotal);
    appendField(hash, r.retailTotal);
    appendField(hash, r.profit);
    appendField(hash, r.capitals);
    // Every category's line is hashed, empty or not, in array order, unlike encodeSharedLines,
    // which skips empty lines.
    for (const SharedLine& line : r.lines) {
        for (const QByteArray* field : {&line.brand, &line.model, &line.platform, &line.picture, &line.costPrice,
                                        &line.warranty, &line.quantity, &line.retailPrice}) {
            appendField(hash, *field);
        }
    }
    return hash.result().toHex();
}

} // namespace velnor
