/*
 * Binds through listeningSocket, which sets m_port, and serves from a thread started in the
 * constructor and joined in the destructor after the atomic stop flag is set. The loop polls every
 * 20 ms so that it notices the flag. It handles one connection at a time and closes each one after
 * a single reply.
 */
#pragma once
// A loopback web server that serves every path with a small page, except the paths it is told are
// missing, which get 404.

#include "../catalogue/local_server.h"

#include <QByteArray>
#include <QByteArrayList>

namespace testing {

class PageServer {
public:
    explicit PageServer(QByteArrayList missing) : m_missing(std::move(missing)) {
        // The socket listens before the thread starts, so serve never runs without m_fd and m_port
        // set.
        m_fd = listeningSocket(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PageServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }

private:
    void serve() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // A timeout returns 0 and goes back to test m_stop.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            const QByteArray head = readHead(client);
            // The path is the second word of the request line: "GET /a HTTP/1.1" gives "/a". A
            // line with no space gives an empty path.
            const QByteArrayList request = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray path = request.size() > 1 ? request[1] : QByteArray();
            // The match is exact, so "/a?x" is not treated as "/a".
            const bool missing = m_missing.contains(path);
            // The body repeats the path, so a test can tell which page it received.
            const QByteArray body = missing ? "<html>not found</html>" : "<html>" + path + "</html>";
            const QByteArray reply =
                QByteArray("HTTP/1.1 ") + (missing ? "404 Not Found" : "200 OK") +
                "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
            ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    static QByteArray readHead(int fd) {
        QByteArray data;
        char buf[1024];
        // Reads until the blank line that ends the headers; any request body is never read.
        while (!data.contains("\r\n\r\n")) {
            pollfd p{fd, POLLIN, 0};
            // Gives up after two seconds of silence, or at close or error, and returns whatever
            // arrived.
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, n);
        }
        return data;
    }

    QByteArrayList m_missing;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testing
