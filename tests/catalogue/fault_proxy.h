#pragma once
// A loopback TCP proxy in front of a catalogue server that injects network faults:
//   Forward              passes everything both ways;
//   NeverAnswer          accepts and then never reads, writes or closes (a wedged server, a half-open link);
//   SilentAfterStatement passes the handshake, then swallows everything the server sends once the client has
//                        sent a statement, and keeps both connections open;
//   PauseInResult        passes the first `pauseAfter` bytes of a statement's answer, then stops reading from
//                        the server (which soon blocks mid-result) until resume() lets the rest through;
//   SlowGreeting         holds the server's greeting back for setGreetingDelay() ms after the connection is
//                        accepted (a server resolving the client's name), and counts the connections the client
//                        gives up before it has passed the greeting on;
//   Trickle              once the client has sent a statement, passes the answer one byte at a time, one every
//                        setTrickle()'s everyMs, for forMs; the rest then goes at once.
// A connection keeps the mode it was accepted in. One thread serves every connection; all sockets are closed
// when the proxy is destroyed.

#include "local_server.h"

#include <QByteArray>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace testing {

class FaultProxy {
public:
    enum class Mode { Forward, NeverAnswer, SilentAfterStatement, PauseInResult, SlowGreeting, Trickle };

    FaultProxy(int targetPort, Mode mode, size_t pauseAfter = 64 * 1024)
        : m_target(targetPort), m_mode(mode), m_pauseAfter(pauseAfter) {
        m_listen = listeningSocket(m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~FaultProxy() {
        m_stop = true;
        m_thread.join();
        for (const Link& link : m_links) {
            closeLink(link);
        }
        ::close(m_listen);
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return m_port; }
    QByteArray hostPort() const { return "127.0.0.1:" + QByteArray::number(m_port); }
    void setMode(Mode mode) { m_mode = mode; }
    int accepted() const { return m_accepted; }
    // Connections that have sent a statement.
    int statements() const { return m_statements; }
    // PauseInResult: connections holding back the rest of an answer.
    int paused() const { return m_paused; }
    void resume() { m_resume = true; }
    // SlowGreeting; set before the first connection.
    void setGreetingDelay(int ms) { m_greetingDelayMs = ms; }
    // SlowGreeting: connections the client closed before the greeting reached it.
    int givenUpBeforeGreeting() const { return m_givenUp; }
    // SlowGreeting: connections whose greeting was passed on.
    int greeted() const { return m_greeted; }
    // Trickle; set before the first connection.
    void setTrickle(int everyMs, int forMs) {
        m_trickleEveryMs = everyMs;
        m_trickleForMs = forMs;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Link {
        int client = -1;
        int server = -1; // -1: never connected upstream (NeverAnswer)
        Mode mode = Mode::Forward;
        bool queried = false;
        bool paused = false;
        size_t answered = 0; // bytes of answers passed since the first statement
        Clock::time_point accepted;
        bool greeted = false;        // SlowGreeting: the server's first bytes passed on
        Clock::time_point queriedAt; // Trickle
        Clock::time_point nextByte;  // Trickle
        QByteArray held;             // Trickle: read from the server, not yet passed on
    };

    // SlowGreeting: the server's first bytes wait for the delay.
    bool holdsGreeting(const Link& link) const {
        return link.mode == Mode::SlowGreeting && !link.greeted &&
               Clock::now() - link.accepted < std::chrono::milliseconds(int(m_greetingDelayMs));
    }
    bool trickling(const Link& link) const {
        return link.mode == Mode::Trickle && link.queried &&
               Clock::now() - link.queriedAt < std::chrono::milliseconds(int(m_trickleForMs));
    }
    // Trickle: passes on what is due; false when the client is gone.
    bool trickle(Link& link) {
        if (link.held.isEmpty()) {
            return true;
        }
        if (!trickling(link)) {
            const bool sent = sendAll(link.client, link.held.constData(), link.held.size());
            link.held.clear();
            return sent;
        }
        if (Clock::now() < link.nextByte) {
            return true;
        }
        link.nextByte = Clock::now() + std::chrono::milliseconds(int(m_trickleEveryMs));
        const bool sent = sendAll(link.client, link.held.constData(), 1);
        link.held.remove(0, 1);
        return sent;
    }

    static int connectTo(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small window, so that a server answering with megabytes blocks as soon as the proxy stops reading.
        int window = 32 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static void closeLink(const Link& link) {
        ::close(link.client);
        if (link.server >= 0) {
            ::close(link.server);
        }
    }
    static bool sendAll(int fd, const char* data, ssize_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    void accept() {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        Link link;
        link.client = client;
        link.mode = m_mode;
        link.accepted = Clock::now();
        ++m_accepted;
        if (link.mode != Mode::NeverAnswer) {
            link.server = connectTo(m_target);
            if (link.server < 0) { // the server is down: so is the proxy's answer
                ::close(client);
                return;
            }
        }
        m_links.push_back(link);
    }

    // False when the link is finished.
    bool fromClient(Link& link) {
        char buf[64 * 1024];
        const ssize_t n = ::recv(link.client, buf, sizeof buf, 0);
        if (n <= 0) {
            if (link.mode == Mode::SlowGreeting && !link.greeted) {
                ++m_givenUp;
            }
            return false;
        }
        // After the handshake every command starts a packet numbered 0; 3 is COM_QUERY.
        if (!link.queried && n >= 5 && buf[3] == 0 && buf[4] == 3) {
            link.queried = true;
            link.queriedAt = Clock::now();
            ++m_statements;
        }
        return sendAll(link.server, buf, n);
    }

    bool fromServer(Link& link) {
        char buf[16 * 1024];
        size_t want = sizeof buf;
        if (link.mode == Mode::PauseInResult && link.queried && !m_resume) {
            want = std::min(want, m_pauseAfter - link.answered);
        }
        const ssize_t n = ::recv(link.server, buf, want, 0);
        if (n <= 0) {
            return false;
        }
        if (link.mode == Mode::SilentAfterStatement && link.queried) {
            return true; // swallowed
        }
        if (link.queried) {
            link.answered += size_t(n);
        }
        if (link.mode == Mode::SlowGreeting && !link.greeted) {
            link.greeted = true;
            ++m_greeted;
        }
        if (trickling(link) || !link.held.isEmpty()) {
            link.held.append(buf, n);
            return trickle(link);
        }
        return sendAll(link.client, buf, n);
    }

    void run() {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (Link& link : m_links) {
                const bool hold =
                    link.mode == Mode::PauseInResult && link.queried && !m_resume && link.answered >= m_pauseAfter;
                if (hold && !link.paused) {
                    link.paused = true;
                    ++m_paused;
                }
                // A wedged link is never read: its peer's bytes stay in the socket buffers.
                const short clientEvents = link.mode == Mode::NeverAnswer ? 0 : POLLIN;
                fds.push_back({link.client, clientEvents, 0});
                // A trickled answer is read only as far as a few packets ahead of what is passed on.
                const bool full = link.held.size() > 64 * 1024;
                fds.push_back({link.server, short(hold || holdsGreeting(link) || full ? 0 : POLLIN), 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0) {
                // Nothing came: a trickle still goes on.
                std::vector<Link> kept;
                for (Link& link : m_links) {
                    if (link.mode != Mode::Trickle || trickle(link)) {
                        kept.push_back(link);
                    } else {
                        closeLink(link);
                    }
                }
                m_links = std::move(kept);
                continue;
            }
            if (fds[0].revents & POLLIN) {
                accept();
            }
            std::vector<Link> kept;
            for (size_t i = 0; i < m_links.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
                Link& link = m_links[i];
                const short c = fds[1 + 2 * i].revents;
                const short s = fds[2 + 2 * i].revents;
                bool alive = true;
                if (link.mode != Mode::NeverAnswer && (c & (POLLIN | POLLHUP | POLLERR))) {
                    alive = fromClient(link);
                }
                if (alive && link.server >= 0 && (s & (POLLIN | POLLHUP | POLLERR))) {
                    alive = fromServer(link);
                }
                if (alive && link.mode == Mode::Trickle) {
                    alive = trickle(link);
                }
                if (alive) {
                    kept.push_back(link);
                } else {
                    closeLink(link);
                }
            }
            // Links accepted in this round have no poll entry yet.
            for (size_t i = (fds.size() - 1) / 2; i < m_links.size(); ++i) {
                kept.push_back(m_links[i]);
            }
            m_links = std::move(kept);
        }
    }

    int m_target;
    std::atomic<Mode> m_mode;
    size_t m_pauseAfter;
    int m_listen = -1;
    int m_port = 0;
    std::vector<Link> m_links; // proxy thread only
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_resume{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_statements{0};
    std::atomic<int> m_paused{0};
    std::atomic<int> m_greetingDelayMs{0};
    std::atomic<int> m_givenUp{0};
    std::atomic<int> m_greeted{0};
    std::atomic<int> m_trickleEveryMs{1000};
    std::atomic<int> m_trickleForMs{0};
    std::thread m_thread;
};

} // namespace testing
