#pragma once

// The shared quote book: one MariaDB database (by default velnor_quotes) that every counter of a shop sends its
// revisions to and fetches the others' from. A counter's local book stays its copy and outbox (quote_store.h);
// these are the plain functions that speak to the server, over a CatalogueSession of their caller's thread,
// so they share the catalogue's host list, connect limits and retries.
//
// A revision is keyed by the UUID its counter made: the book takes it once, and a save sent again after its
// answer was lost finds it there and changes nothing. Numbers stay unique through a unique key on base number
// and suffix: a revision whose suffix another counter took first gets the next free one.
//
// Every function here may block for the session's bounded waits; none may run on the GUI thread.

#include "catalogue/catalogue_session.h"
#include "model/categories.h"
#include "model/deployment.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDate>

#include <array>
#include <optional>
#include <vector>

namespace velnor {

inline constexpr const char* kSharedBookDatabase = "velnor_quotes";

// The schema version this build writes, kept in the database (table book_meta).
inline constexpr int kSharedBookVersion = 1;

// One category's line of a revision as the shared book keeps it: the part and the texts as quoted (GBK).
struct SharedLine {
    QByteArray brand;
    QByteArray model;
    QByteArray platform;
    QByteArray picture;
    QByteArray costPrice;
    QByteArray warranty;
    QByteArray quantity = "1";
    QByteArray retailPrice;
    friend bool operator==(const SharedLine&, const SharedLine&) = default;
};

// One revision as the shared book keeps it: what every counter shows of it, without the local copy's
// bookkeeping. The local book converts its own record to and from this one.
struct SharedRevision {
    QByteArray id;         // UUID made by its counter
    QByteArray baseNumber; // "<counter>-<yyyymmdd>-<nnnn>"
    int revision = 1;      // the suffix from 2 on
    QByteArray counter;
    qint64 createdMs = 0; // milliseconds since the epoch, UTC
    qint64 changedMs = 0;
    QDate validUntil;
    QByteArray customerName;
    QByteArray customerPhone;
    QByteArray note;
    int status = 0; // as the local book numbers it: draft 0, sent 1, accepted 2, declined 3
    QByteArray declineReason;
    QByteArray costTotal;
    QByteArray retailTotal;
    QByteArray profit;
    QByteArray capitals;
    std::array<SharedLine, kCategoryCount> lines; // by ComponentCategory
    // A draft deleted at its counter: kept as a mark (its number is not given again), without customer or
    // lines, so that every copy drops it.
    bool deleted = false;

    SharedLine& line(ComponentCategory c) { return lines[size_t(categoryIndex(c))]; }
    const SharedLine& line(ComponentCategory c) const { return lines[size_t(categoryIndex(c))]; }
    friend bool operator==(const SharedRevision&, const SharedRevision&) = default;
};

// A revision's lines as the book keeps them in one column: one text line per category that is not empty (a line
// that differs from SharedLine{}), in canonical order: the category code and the eight fields, separated by
// tabs; within a field a backslash, tab, line feed and NUL byte are written \\, \t, \n and \0, byte by byte.
// GBK text stays GBK (a report reads it with CONVERT(packed_lines USING gbk)). Decoding skips what it cannot read.
QByteArray encodeSharedLines(const std::array<SharedLine, kCategoryCount>& lines);
std::array<SharedLine, kCategoryCount> decodeSharedLines(QByteArrayView packed);

// The number a revision is shown by: the base number, with "-<revision>" from the second revision on.
QByteArray sharedNumberText(const QByteArray& baseNumber, int revision);

// Where the shared book is: the [quotes] settings.
struct SharedBookSettings {
    ConnectionSettings connection; // host list, port, account, password
    QByteArray database = kSharedBookDatabase;
    friend bool operator==(const SharedBookSettings& a, const SharedBookSettings& b) {
        return a.connection.host == b.connection.host && a.connection.port == b.connection.port &&
               a.connection.account == b.connection.account && a.connection.password == b.connection.password &&
               a.database == b.database;
    }
};

// Whether the settings keep this machine's book as its copy of a shared book ([quotes] store = shared).
bool usesSharedBook(const Deployment& deployment);
// The shared book's [quotes] host, port, database, account and password.
SharedBookSettings sharedBookSettingsOf(const Deployment& deployment);

// Opens a session to the shared book's database with the catalogue's bounded waits and retries. A database
// that is not there yet is created when the account may (then the session uses it).
CatalogueSession openSharedBook(const SharedBookSettings& settings);

// ---- schema

struct SchemaStatus {
    enum class State {
        Ready,    // at this build's version
        Created,  // made now, or finished after an interrupted making or upgrade
        Upgraded, // brought from an older version now
        Missing,  // not (all) there, and the account may not create it: `statements` say what to run
        TooNew,   // written by a newer Velnor: this one sends and fetches nothing
        Failed,   // the server refused or broke off: `error` says why
    };
    State state = State::Failed;
    int version = 0;           // as found (0: none)
    QByteArrayList statements; // Missing: what an administrator runs, in order
    std::optional<LoadError> error;
};

// Every statement that makes the schema at this build's version from nothing, in order (each may be run again).
QByteArrayList sharedBookSchemaStatements();

// Checks the schema and makes or upgrades it when it is not at this build's version. DDL commits on its own in
// MariaDB, so each step's DDL may be run again (IF NOT EXISTS), and the step ends with one transaction that
// moves the version on from the version before it, the row locked: a step cut short, or run by two counters at
// once, is finished by the next run and counted once. With `mayCreate` false, nothing is changed.
SchemaStatus ensureSharedBookSchema(CatalogueSession& session, bool mayCreate = true);

// ---- sending

struct SendResult {
    enum class Outcome {
        Taken,        // stored now
        AlreadyThere, // the book held it as sent (a save sent again): nothing changed
        Deleted,      // the book holds it as deleted at its counter: nothing changed, the copy drops it
        Updated,      // a later change of a revision the book held
        NumberTaken,  // the number belongs to another quote (two counters with one counter code): not stored
        Failed,       // the server refused or broke off: `error` says why; send again later
    };
    Outcome outcome = Outcome::Failed;
    int revision = 0; // the suffix the book holds the revision under (it may differ from the one sent)
    std::optional<LoadError> error;
};

// Sends one revision in one transaction: stored when new, its changes when the book holds an older state of it,
// nothing when the book holds it as it is. A new revision whose suffix another counter's revision of the same
// quote holds already takes the next free suffix (SendResult::revision). The suffix of a revision the book
// holds never changes. A revision 1 whose number another quote holds is not stored (NumberTaken).
SendResult sendRevision(CatalogueSession& session, const SharedRevision& revision);

// Tells the book that a draft was deleted at its counter: the revision stays as a mark (its number is not
// given again, its customer and lines are gone) that the other counters' copies take. True when the book has
// it (also when it had it already, or never had the revision).
bool sendDeletion(CatalogueSession& session, const QByteArray& id);

// ---- fetching

// Where fetching goes on: after the revision stored at `storedUs` (the server's clock, microseconds) with id `id`.
struct FetchCursor {
    qint64 storedUs = 0;
    QByteArray id;
    friend bool operator==(const FetchCursor&, const FetchCursor&) = default;
};

// One revision of the book as fetched: the revision with its lines, or the mark of a deleted one.
struct FetchedRevision {
    SharedRevision revision;
    QByteArray digest; // revisionDigest() of the revision as it was last sent
    qint64 storedUs = 0;
};

struct FetchedPage {
    std::vector<FetchedRevision> revisions; // in fetch order
    std::optional<FetchCursor> next;        // where the next page starts; nothing when this page was the last
    std::optional<LoadError> error;
};

// The revisions stored (or changed, or deleted) after `after`, oldest first, at most `limit`.
FetchedPage fetchPage(CatalogueSession& session, const FetchCursor& after, int limit);
// The server's clock now, in microseconds since the epoch; nothing when it does not answer.
std::optional<qint64> serverMicroseconds(CatalogueSession& session);
// The book's own id (made with its schema): a copy fetched from one book is never taken for another's.
QByteArray sharedBookId(CatalogueSession& session);
// How many revisions the book holds (deletion marks not counted); -1 when it does not answer.
qint64 sharedRevisionCount(CatalogueSession& session);

// ---- the content a revision is compared by

// A digest of everything a counter shows of a revision except its suffix (which the book may change): equal
// digests, equal revisions. 40 hex digits.
QByteArray revisionDigest(const SharedRevision& revision);

} // namespace velnor
