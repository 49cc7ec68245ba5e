#pragma once
// A loopback web server that misbehaves on purpose, one way per server: it never answers, sends its head and
// goes silent, trickles the body a byte at a time, or answers with a body of any size, with or without a
// length, at once, after a pause, or once the test releases it. It listens on an ephemeral port and serves every
// request in the same way, one after another, until it is destroyed.

#include "local_server.h"

#include <QByteArray>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace testing {

class HttpFaultServer {
public:
    enum class Fault {
        None,            // the whole reply
        NeverAnswer,     // accepts the connection, never reads or writes
        SilentAfterHead, // reads the request, sends the status and headers, then nothing
        Trickle,         // sends the body one byte every 200 ms
    };
    struct Reply {
        Fault fault = Fault::None;
        QByteArray status = "200 OK";
        QByteArray body{};
        bool sendLength = true; // false: no Content-Length, the body ends when the connection closes
        int delayMs = 0;        // a pause between the request and the answer
        bool held = false;      // no answer until release()
    };

    explicit HttpFaultServer(Reply reply) : m_reply(std::move(reply)) {
        m_fd = listeningSocket(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HttpFaultServer() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_held)
            ::close(fd);
        ::close(m_fd);
    }
    HttpFaultServer(const HttpFaultServer&) = delete;
    HttpFaultServer& operator=(const HttpFaultServer&) = delete;

    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    int connections() const { return m_connections; }
    // A held server answers from now on.
    void release() { m_released = true; }

private:
    void serve() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            if (m_reply.fault == Fault::NeverAnswer) {
                m_held.push_back(client);
                continue;
            }
            readHead(client);
            for (int waited = 0; waited < m_reply.delayMs && !m_stop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (m_reply.held && !m_released && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QByteArray head = "HTTP/1.1 " + m_reply.status + "\r\nContent-Type: application/octet-stream\r\n";
            if (m_reply.sendLength)
                head += "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            if (!sendAll(client, head) || m_reply.fault == Fault::SilentAfterHead) {
                m_held.push_back(client);
                continue;
            }
            if (m_reply.fault == Fault::Trickle) {
                for (qsizetype i = 0; i < m_reply.body.size() && !m_stop; ++i) {
                    if (!sendAll(client, m_reply.body.mid(i, 1)))
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            } else {
                sendAll(client, m_reply.body);
            }
            ::close(client);
        }
    }
    // Gives up when the client has gone or the server is stopping; a client that stops reading is waited for.
    bool sendAll(int fd, const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size() && !m_stop) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n =
                ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return sent == bytes.size();
    }
    static void readHead(int fd) {
        QByteArray data;
        char buf[1024];
        while (!data.contains("\r\n\r\n")) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, n);
        }
    }

    Reply m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_held;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// An uncompressed 32-bit BMP of width × height pixels, in one colour: a valid picture of a chosen size.
inline QByteArray bmpPicture(int width, int height) {
    const quint32 pixelBytes = quint32(width) * quint32(height) * 4;
    QByteArray bmp(54, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    bmp[26] = 1;  // planes
    bmp[28] = 32; // bits per pixel
    put32(34, pixelBytes);
    bmp.append(QByteArray(qsizetype(pixelBytes), char(0x60)));
    return bmp;
}

} // namespace testing
