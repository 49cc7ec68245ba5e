// The hand-over to a print server that is not there or does not answer: it comes back, in bounded time, with
// a reason the salesperson can read. (Queues that refuse, are stopped or vanished: tst_quote_print_queue.)
#include "quote/output/print_queue.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velnor;

namespace {

// A loopback port that listens (and lets connections in, through its backlog) but never answers, or, once
// closed, a port where nothing listens.
class Listener {
public:
    Listener() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { close(); }
    int port() const { return m_port; }
    void close() {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

PrintQueueRequest requestTo(int port, int timeoutMs) {
    PrintQueueRequest request;
    request.server = "127.0.0.1";
    request.port = port;
    request.user = "counter";
    request.printer = "front_desk";
    request.title = "未命名打印作业";
    request.document = "%PDF-1.4\n%%EOF\n";
    request.timeoutMs = timeoutMs;
    return request;
}

} // namespace

class TestPrintQueue : public QObject {
    Q_OBJECT
private slots:
    void serverNotThere();
    void serverThatNeverAnswers();
    void reasonsAsTheSalespersonReadsThem_data();
    void reasonsAsTheSalespersonReadsThem();
};

void TestPrintQueue::serverNotThere() {
    Listener listener;
    const int port = listener.port();
    QVERIFY(port > 0);
    listener.close();
    const PrintQueueResult result = submitToPrintQueue(requestTo(port, 5000));
    QCOMPARE(result.failure, PrintQueueFailure::Unreachable);
    QCOMPARE(result.jobId, 0);
    QCOMPARE(printQueueFailureText(result, "127.0.0.1"), QString::fromUtf8("连不上打印服务（127.0.0.1）"));
}

// A server that takes the connection and then says nothing: the hand-over gives up after its time-out instead
// of waiting for ever (the generous bound leaves room for a busy machine).
void TestPrintQueue::serverThatNeverAnswers() {
    Listener listener;
    QVERIFY(listener.port() > 0);
    QElapsedTimer waited;
    waited.start();
    const PrintQueueResult result = submitToPrintQueue(requestTo(listener.port(), 1000));
    QCOMPARE(result.failure, PrintQueueFailure::TimedOut);
    QVERIFY2(waited.elapsed() < 30000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(printQueueFailureText(result, "127.0.0.1"), QString::fromUtf8("打印服务没有回应"));
}

void TestPrintQueue::reasonsAsTheSalespersonReadsThem_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("serverMessage");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, PrintQueueFailure failure, const char* message, const char* text) {
        QTest::newRow(name) << int(failure) << QString::fromUtf8(message) << QString::fromUtf8(text);
    };
    row("printed", PrintQueueFailure::None, "", "");
    row("refused, with the administrator's reason", PrintQueueFailure::NotAccepting, "缺纸",
        "打印机不接受新的打印作业：缺纸");
    row("refused, no reason given", PrintQueueFailure::NotAccepting, "", "打印机不接受新的打印作业");
    row("stopped", PrintQueueFailure::Stopped, "media-jam", "打印机已暂停：media-jam");
    // The library's English words add nothing to ours.
    row("vanished", PrintQueueFailure::NoSuchPrinter, "The printer or class does not exist.",
        "打印机已不存在，可能已被删除或改名");
    row("turned down", PrintQueueFailure::Refused, "Unsupported document-format",
        "打印服务拒绝了这份作业：Unsupported document-format");
}

void TestPrintQueue::reasonsAsTheSalespersonReadsThem() {
    QFETCH(int, failure);
    QFETCH(QString, serverMessage);
    QFETCH(QString, text);
    PrintQueueResult result;
    result.failure = PrintQueueFailure(failure);
    result.serverMessage = serverMessage;
    QCOMPARE(printQueueFailureText(result, "print.shop.example"), text);
}

QTEST_MAIN(TestPrintQueue)
#include "tst_print_queue.moc"
