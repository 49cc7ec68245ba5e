#pragma once
// Child processes of the book's tests, started with posix_spawn rather than QProcess: once QProcess has forked
// a child, ThreadSanitizer stops the test at its next thread ("starting new threads after multi-threaded
// fork"), and the book starts threads of its own.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace testing {

// Runs a program to its end; its exit code, or -1.
inline int runProgram(const QStringList& args) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child with its standard input and output on pipes; killed and reaped when destroyed.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        closeInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitForExit(30000);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    bool start(const QString& program, const QStringList& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<QByteArray> bytes{program.toLocal8Bit()};
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    pid_t pid() const { return m_pid; }

    // The next whole line (without its '\n'), waiting at most timeoutMs; false when none came.
    bool readLine(QByteArray* line, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                *line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return true;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !fill(int(left)))
                return false;
        }
    }

    // Every whole line that comes within timeoutMs.
    std::vector<QByteArray> readLines(int timeoutMs) {
        std::vector<QByteArray> lines;
        QElapsedTimer timer;
        timer.start();
        QByteArray line;
        while (timer.elapsed() < timeoutMs && readLine(&line, int(timeoutMs - timer.elapsed())))
            lines.push_back(line);
        return lines;
    }

    void closeInput() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }

    void kill(int signal) {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }

    // The exit code (or 128 + signal), -1 when it has not ended within timeoutMs.
    int waitForExit(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (m_pid > 0) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (done < 0 && errno != EINTR)
                return -1;
            if (timer.elapsed() > timeoutMs)
                return -1;
            usleep(10000);
        }
        return m_exit;
    }

    // What is left to read once it has ended.
    QByteArray readRest() {
        while (fill(100)) {
        }
        QByteArray rest = m_buffer;
        m_buffer.clear();
        return rest;
    }

private:
    bool fill(int timeoutMs) {
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_exit = -1;
    QByteArray m_buffer;
};

} // namespace testing
