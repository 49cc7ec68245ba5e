#pragma once
// The shared book tests' hold on their servers (fixtures shared_book_db, shared_book_replicas, shared_book_galera):
// how to reach them, their root over the socket, their scripts (stop, start again, kill), and counters.
// Paths and ports come from the environment the fixtures set.

#include "book/quote_store_copy.h"
#include "book/shared_book.h"
#include "model/gbk.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <mysql.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

extern char** environ;

namespace testing {

inline QByteArray env(const char* name) {
    return qgetenv(name);
}

// The counters' account on servers at `hosts` ("host:port,…").
inline velnor::SharedBookSettings bookAt(const QByteArray& hosts,
                                         const QByteArray& account = env("SHARED_BOOK_ACCOUNT"),
                                         const QByteArray& password = env("SHARED_BOOK_PASSWORD")) {
    velnor::SharedBookSettings settings;
    settings.connection.host = hosts;
    settings.connection.account = account;
    settings.connection.password = password;
    settings.connection.port = 0;
    return settings;
}

inline QByteArray loopback(const QByteArray& port) {
    return "127.0.0.1:" + port;
}

// Runs a fixture script with its arguments; true when it ended with status 0. posix_spawn, not QProcess, so
// that ThreadSanitizer lets the test start threads afterwards.
inline bool runScript(const QByteArrayList& arguments) {
    std::vector<QByteArray> owned{"bash"};
    for (const QByteArray& a : arguments)
        owned.push_back(a);
    std::vector<char*> argv;
    for (QByteArray& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Statements as the root of the server whose folder is `dir` (over its socket), on the book's database.
// The first row's first column of the last statement, or nothing when a statement failed (a warning says why).
inline std::optional<QByteArray> asRoot(const QByteArray& dir, const QByteArrayList& statements) {
    const QByteArray socket = dir + "/mysqld.sock";
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "gbk");
    std::optional<QByteArray> value;
    if (mysql_real_connect(m, nullptr, "root", nullptr, "velnor_quotes", 0, socket.constData(), 0)) {
        value = QByteArray();
        for (const QByteArray& statement : statements) {
            if (mysql_real_query(m, statement.constData(), static_cast<unsigned long>(statement.size())) != 0) {
                qWarning("as root on %s: %s: %s", dir.constData(), statement.constData(), mysql_error(m));
                value.reset();
                break;
            }
            MYSQL_RES* result = mysql_store_result(m);
            if (result) {
                MYSQL_ROW row = mysql_fetch_row(result);
                value = row && row[0] ? QByteArray(row[0]) : QByteArray();
                mysql_free_result(result);
            }
        }
    } else {
        qWarning("as root on %s: %s", dir.constData(), mysql_error(m));
    }
    mysql_close(m);
    return value;
}

// The first column of every row a statement gives, as root of the server in `dir`.
inline QByteArrayList columnAsRoot(const QByteArray& dir, const QByteArray& statement) {
    const QByteArray socket = dir + "/mysqld.sock";
    MYSQL* m = mysql_init(nullptr);
    QByteArrayList values;
    if (mysql_real_connect(m, nullptr, "root", nullptr, "velnor_quotes", 0, socket.constData(), 0) &&
        mysql_real_query(m, statement.constData(), static_cast<unsigned long>(statement.size())) == 0) {
        if (MYSQL_RES* result = mysql_store_result(m)) {
            while (MYSQL_ROW row = mysql_fetch_row(result))
                values << QByteArray(row[0] ? row[0] : "");
            mysql_free_result(result);
        }
    } else {
        qWarning("as root on %s: %s: %s", dir.constData(), statement.constData(), mysql_error(m));
    }
    mysql_close(m);
    return values;
}

inline qint64 countAsRoot(const QByteArray& dir, const QByteArray& statement) {
    const auto value = asRoot(dir, {statement});
    return value ? value->toLongLong() : -1;
}

// An empty book: its tables dropped, so the next use makes them again.
inline bool emptyBook(const QByteArray& dir) {
    return asRoot(dir, {"DROP TABLE IF EXISTS quote_revision, book_meta"}).has_value();
}

// A few parts on a revision's lines, the prices varying with `variant`, and totals to match.
inline void fillLines(velnor::SharedRevision& r, int variant) {
    using velnor::ComponentCategory;
    velnor::SharedLine& board = r.line(ComponentCategory::Zb);
    board.brand = velnor::gbk("华硕");
    board.model = "TUF B650M-PLUS";
    board.platform = "AM5";
    board.picture = "zb/tuf-b650m.jpg";
    board.costPrice = QByteArray::number(1099 + variant);
    board.warranty = velnor::gbk("三年");
    board.retailPrice = QByteArray::number(1299 + variant);
    velnor::SharedLine& memory = r.line(ComponentCategory::Nc);
    memory.brand = "Kingston";
    memory.model = "FURY 16G DDR5 6000";
    memory.costPrice = "399";
    memory.quantity = "2";
    memory.retailPrice = "459";
    r.costTotal = QByteArray::number(1099 + variant + 2 * 399);
    r.retailTotal = QByteArray::number(1299 + variant + 2 * 459);
    r.profit = QByteArray::number(200 + 2 * 60);
}

// The folder of a counter's book, made before the book opens in it.
struct CounterFolder {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("quotes.sqlite")); }
};

inline std::unique_ptr<velnor::QuoteStore> openCounterBook(const QString& path) {
    velnor::StoreOptions options;
    options.syncOfChanges = velnor::SyncState::Waiting;
    velnor::BookProblem problem;
    auto store = velnor::QuoteStore::open(path, options, nullptr, &problem);
    if (!store)
        qWarning("counter book %s: %s", qPrintable(path), qPrintable(problem.message));
    return store;
}

// A counter: its own local book (a real file in a folder of its own), the copy and outbox a round works on,
// and what its staff do with it.
class Counter : private CounterFolder, public velnor::QuoteStoreCopy {
public:
    explicit Counter(QByteArray code)
        : QuoteStoreCopy(openCounterBook(CounterFolder::path())), m_code(std::move(code)) {}

    using CounterFolder::path;
    const QByteArray& code() const { return m_code; }

    velnor::SharedRevision save(const QByteArray& customer, const QByteArray& phone, int variant = 1) {
        velnor::SharedRevision lines;
        fillLines(lines, variant);
        velnor::QuoteRecord record = velnor::quoteRecordOf(lines);
        record.id.clear();
        record.counter = m_code;
        record.customerName = customer;
        record.customerPhone = phone;
        record.note = velnor::gbk("装机，要静音");
        if (!store().addQuote(record))
            qWarning("save: %s", qPrintable(store().problem().message));
        return *load(record.id);
    }
    // A new revision of the quote `id` belongs to.
    velnor::SharedRevision revise(const QByteArray& id, int variant) {
        velnor::SharedRevision lines;
        fillLines(lines, variant);
        velnor::QuoteRecord record = velnor::quoteRecordOf(lines);
        record.counter = m_code;
        if (!store().addRevision(record, id))
            qWarning("revise: %s", qPrintable(store().problem().message));
        return *load(record.id);
    }
    void markSent(const QByteArray& id) {
        if (!store().changeStatus(id, velnor::StatusChange::MarkSent))
            qWarning("mark sent: %s", qPrintable(store().problem().message));
    }
    void remove(const QByteArray& id) {
        if (!store().removeDraft(id))
            qWarning("remove: %s", qPrintable(store().problem().message));
    }

    // What the staff see: a deleted draft is not there.
    std::optional<velnor::SharedRevision> load(const QByteArray& id) {
        const auto record = store().load(id);
        if (!record || record->deleted)
            return std::nullopt;
        return velnor::sharedRevisionOf(*record);
    }
    std::optional<velnor::SyncState> syncOf(const QByteArray& id) {
        const auto record = store().load(id);
        return record ? std::optional(record->sync) : std::nullopt;
    }
    qint64 size() { return store().revisionCount(); }
    std::vector<velnor::SharedRevision> all() { return found(QString()); }
    std::vector<velnor::SharedRevision> byPhone(const QByteArray& phone) { return found(QString::fromLatin1(phone)); }
    std::vector<velnor::SharedRevision> revisionsOf(const QByteArray& id) {
        std::vector<velnor::SharedRevision> out;
        for (const velnor::QuoteRecord& r : store().revisionsOf(id)) {
            if (!r.deleted)
                out.push_back(velnor::sharedRevisionOf(r));
        }
        return out;
    }
    // Another connection to the same book, for a round on another thread.
    std::unique_ptr<velnor::LocalCopy> view() {
        QString error;
        auto copy = velnor::QuoteStoreCopy::open(path(), velnor::StoreOptions{}, &error);
        if (!copy)
            qWarning("view: %s", qPrintable(error));
        return copy;
    }

private:
    std::vector<velnor::SharedRevision> found(const QString& text) {
        std::vector<velnor::SharedRevision> out;
        qint64 before = 0;
        for (;;) {
            const velnor::QuotePage page = store().search(velnor::QuoteQuery(text), before, 500);
            for (const velnor::QuoteSummary& row : page.rows) {
                if (const auto r = load(row.id))
                    out.push_back(*r);
            }
            if (!page.more || page.rows.empty())
                return out;
            before = page.rows.back().seq;
        }
    }

    QByteArray m_code;
};

} // namespace testing
