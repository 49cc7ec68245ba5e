#pragma once
// A loopback TCP proxy in front of a MariaDB server that loses the answer to a chosen statement: the statement
// reaches the server (which carries it out), and then
//   Cut   the connection is cut before the answer reaches the client (a network broken at the worst moment);
//   Hold  the answer is never passed on and the connection stays open (a server wedged in the middle).
// Armed for the first statement that starts with a prefix (Cut), or for every one from then on (Hold, on every
// connection). Every other byte passes both ways. One thread serves every connection; all sockets close with
// the proxy.

#include "../../catalogue/local_server.h"

#include <QByteArray>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testing {

class AnswerCuttingProxy {
public:
    enum class Fault { Cut, Hold };

    explicit AnswerCuttingProxy(int targetPort) : m_target(targetPort) {
        m_listen = listeningSocket(m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~AnswerCuttingProxy() {
        m_stop = true;
        m_thread.join();
        for (const Link& link : m_links) {
            ::close(link.client);
            ::close(link.server);
        }
        ::close(m_listen);
    }
    AnswerCuttingProxy(const AnswerCuttingProxy&) = delete;
    AnswerCuttingProxy& operator=(const AnswerCuttingProxy&) = delete;

    QByteArray hostPort() const { return "127.0.0.1:" + QByteArray::number(m_port); }
    // The answer to the next statement starting with `prefix` (case as sent) is lost: cut once, or held, as
    // every later one is.
    void arm(const QByteArray& prefix = "COMMIT", Fault fault = Fault::Cut) {
        std::lock_guard lock(m_mutex);
        m_prefix = prefix;
        m_fault = fault;
        m_armed = true;
    }
    int answersLost() const { return m_lost; }

private:
    struct Link {
        int client = -1;
        int server = -1;
        bool losing = false; // a chosen statement went through: its answer is not passed on
        Fault fault = Fault::Cut;
        bool counted = false;
    };

    static int connectTo(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
    static bool sendAll(int fd, const char* data, ssize_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // Whether this client packet is a statement whose answer is to be lost.
    bool chosen(const char* buf, ssize_t n, Fault* fault) {
        // A command packet: 3 bytes of length, sequence 0, then COM_QUERY (3) and the statement.
        if (n < 5 || buf[3] != 0 || buf[4] != 3)
            return false;
        std::lock_guard lock(m_mutex);
        if (!m_armed || !QByteArray(buf + 5, n - 5).startsWith(m_prefix))
            return false;
        *fault = m_fault;
        if (m_fault == Fault::Cut)
            m_armed = false;
        return true;
    }

    void run() {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Link& link : m_links) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
                continue;
            std::vector<Link> kept;
            for (size_t i = 0; i < m_links.size(); ++i) {
                Link& link = m_links[i];
                bool alive = true;
                char buf[64 * 1024];
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(link.client, buf, sizeof buf, 0);
                    if (n > 0 && !link.losing && chosen(buf, n, &link.fault))
                        link.losing = true;
                    alive = n > 0 && sendAll(link.server, buf, n);
                }
                if (alive && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(link.server, buf, sizeof buf, 0);
                    if (link.losing && n > 0) {
                        // The server has carried the statement out and answered: the client never hears it.
                        if (link.fault == Fault::Cut) {
                            ++m_lost;
                            alive = false;
                        } else if (!link.counted) {
                            ++m_lost;
                            link.counted = true;
                        }
                    } else {
                        alive = n > 0 && sendAll(link.client, buf, n);
                    }
                }
                if (alive) {
                    kept.push_back(link);
                } else {
                    ::close(link.client);
                    ::close(link.server);
                }
            }
            m_links = std::move(kept);
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                if (client >= 0) {
                    const int server = connectTo(m_target);
                    if (server < 0)
                        ::close(client);
                    else
                        m_links.push_back({client, server});
                }
            }
        }
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::vector<Link> m_links; // proxy thread only
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards the arming
    bool m_armed = false;
    QByteArray m_prefix;
    Fault m_fault = Fault::Cut;
    std::atomic<int> m_lost{0};
    std::thread m_thread;
};

} // namespace testing
