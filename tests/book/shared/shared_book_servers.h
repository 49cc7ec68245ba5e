#pragma once
// The shared book tests' hold on their servers (fixtures shared_book_db, shared_book_replicas, shared_book_galera):
// how to reach them, their root over the socket, their scripts (stop, start again, kill), and counters.
// Paths and ports come from the environment the fixtures set.

#include "book/shared_book.h"
#include "memory_copy.h"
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

// A counter: its own local book.
using Counter = MemoryCopy;

} // namespace testing
