#pragma once
// The fault tests' hold on their catalogue server (fixture catalogue_faults_db): take it away, kill it, bring
// it back, or change its catalogue as its root. Paths and ports come from the environment the fixture sets.

#include <cerrno>

#include <QByteArray>
#include <QString>

#include <mysql.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testing {

inline QByteArray faultsEnv(const char* name) {
    return qgetenv(name);
}

// catalogue-db.sh on the faults server: "stop", "up" or "kill".
// posix_spawn, not QProcess: once QProcess has started a child here, ThreadSanitizer stops the test at its next
// thread ("starting new threads after multi-threaded fork").
inline bool faultsServer(const char* action) {
    const QByteArray script = faultsEnv("CATALOGUE_DB_SCRIPT");
    const QByteArray dir = faultsEnv("FAULTS_DB_DIR");
    char* argv[] = {const_cast<char*>("bash"), const_cast<char*>(script.constData()), const_cast<char*>(action),
                    const_cast<char*>(dir.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Stops the server for its lifetime.
struct ServerAway {
    bool stopped = faultsServer("stop");
    ~ServerAway() { faultsServer("up"); }
    ServerAway() = default;
    ServerAway(const ServerAway&) = delete;
    ServerAway& operator=(const ServerAway&) = delete;
};

// A statement as the server's root, over its socket.
inline bool asRoot(const QByteArray& statement) {
    const QByteArray socket = faultsEnv("FAULTS_DB_DIR") + "/mysqld.sock";
    MYSQL* m = mysql_init(nullptr);
    const bool ok = mysql_real_connect(m, nullptr, "root", nullptr, "zel_k", 0, socket.constData(), 0) &&
                    mysql_real_query(m, statement.constData(), static_cast<unsigned long>(statement.size())) == 0;
    if (!ok)
        qWarning("as root: %s: %s", statement.constData(), mysql_error(m));
    mysql_close(m);
    return ok;
}

// A table renamed away until putBack() or the end of the scope.
struct RenamedTable {
    QByteArray from, to;
    bool done = false;
    RenamedTable(QByteArray f, QByteArray t) : from(std::move(f)), to(std::move(t)) {
        done = asRoot("rename table " + from + " to " + to);
    }
    void putBack() {
        if (done)
            done = !asRoot("rename table " + to + " to " + from);
    }
    ~RenamedTable() { putBack(); }
    RenamedTable(const RenamedTable&) = delete;
    RenamedTable& operator=(const RenamedTable&) = delete;
};

} // namespace testing
