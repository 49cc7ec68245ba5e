// Picture addresses and fetching against a loopback HTTP server.
#include "catalogue/picture_fetch.h"
#include "model/gbk.h"

#include "http_fault_server.h"
#include "local_server.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velnor;
using testing::HttpFaultServer;
using testing::TinyHttpServer;

// Declaring the fault enum as a metatype lets it serve as a QTest data column, so the fault rows
// below can pass it through QFETCH.
Q_DECLARE_METATYPE(HttpFaultServer::Fault)

class TestPictureFetch : public QObject {
    Q_OBJECT

private slots:
    // The rows pin pictureUrl's escaping. The name goes after "/tp/" with bytes up to and
    // including space, 0x7F, bytes from 0x80 up, '#' and '?' written as upper-case %XX, while
    // other printable ASCII, '/' and '%' included, pass unchanged. For example, "a b.jpg" becomes
    // "/tp/a%20b.jpg".
    void pictureUrlEncoding_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("plain") << QByteArray("b650.jpg") << QByteArray("/tp/b650.jpg");
        QTest::newRow("empty name") << QByteArray() << QByteArray("/tp/");
        QTest::newRow("space") << QByteArray("a b.jpg") << QByteArray("/tp/a%20b.jpg");
        QTest::newRow("control bytes") << QByteArray("a\tb\x01.jpg") << QByteArray("/tp/a%09b%01.jpg");
        QTest::newRow("NUL byte") << QByteArray("a\0b", 3) << QByteArray("/tp/a%00b");
        QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray("/tp/a%7F");
        QTest::newRow("GBK bytes, upper-case hex") << gbk("主板.jpg") << QByteArray("/tp/%D6%F7%B0%E5.jpg");
        QTest::newRow("0x80 and 0xFF") << QByteArray("\x80\xff") << QByteArray("/tp/%80%FF");
        QTest::newRow("fragment and query marks") << QByteArray("a#b?c") << QByteArray("/tp/a%23b%3Fc");
        // An existing "%20" stays as three bytes rather than becoming "%2520", and the slash keeps
        // its meaning as a path separator.
        QTest::newRow("slash and percent pass") << QByteArray("x/y%20.jpg") << QByteArray("/tp/x/y%20.jpg");
        QTest::newRow("printable edges pass") << QByteArray("!~&=+'\"<>") << QByteArray("/tp/!~&=+'\"<>");
    }

    void pictureUrlEncoding() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, path);
        // The base is joined with no separator of its own, so every expected path supplies the
        // leading "/tp/".
        QCOMPARE(pictureUrl("http://shop.example", name), "http://shop.example" + path);
    }

    // The body is handed back exactly as the server sent it for any status, so an error page comes
    // back as if it were the picture.
    void bodyWhateverTheStatus_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        // The explicit length keeps the two NULs and the text after them: 8 bytes of signature, 2
        // NULs and 6 letters make 16. Built from a bare literal, the bytes would stop at the first
        // NUL.
        QTest::newRow("200") << QByteArray("200 OK") << QByteArray("\x89PNG\r\n\x1a\n\0\0binary", 16);
        QTest::newRow("404 page") << QByteArray("404 Not Found") << QByteArray("<html>no such picture</html>");
        QTest::newRow("500 page") << QByteArray("500 Internal Server Error") << QByteArray("oops");
        QTest::newRow("empty 200") << QByteArray("200 OK") << QByteArray();
    }

    void bodyWhateverTheStatus() {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        TinyHttpServer server(TinyHttpServer::Mode::Answer, status, body);
        QCOMPARE(fetchPicture(server.address(), "p.jpg"), body);
        // A single request line for each fetch shows that an error status is not retried.
        QCOMPARE(server.requestLines(), QByteArrayList{"GET /tp/p.jpg HTTP/1.1"});
    }

    void namesReachServerEncoded_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::newRow("space") << QByteArray("my pic.jpg") << QByteArray("GET /tp/my%20pic.jpg HTTP/1.1");
        QTest::newRow("GBK") << gbk("主板.jpg") << QByteArray("GET /tp/%D6%F7%B0%E5.jpg HTTP/1.1");
        // The dot segments reach the server as written; the path is not normalised before sending.
        QTest::newRow("dot segments kept") << QByteArray("a/../b.jpg") << QByteArray("GET /tp/a/../b.jpg HTTP/1.1");
    }

    void namesReachServerEncoded() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, requestLine);
        TinyHttpServer server(TinyHttpServer::Mode::Answer, "200 OK", "x");
        QCOMPARE(fetchPicture(server.address(), name), QByteArray("x"));
        QCOMPARE(server.requestLines(), QByteArrayList{requestLine});
    }

    // Two identical fetches make two requests, so nothing is cached between calls.
    void everyCallGoesToTheServer() {
        TinyHttpServer server(TinyHttpServer::Mode::Answer, "200 OK", "img");
        QCOMPARE(fetchPicture(server.address(), "a.jpg"), QByteArray("img"));
        QCOMPARE(fetchPicture(server.address(), "a.jpg"), QByteArray("img"));
        QCOMPARE(server.requestLines().size(), 2);
    }

    // The picture server's address is built in; a proxy named in the environment must not reroute or
    // swallow the request.
    void environmentProxyIgnored_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("http_proxy") << QByteArray("http_proxy");
        QTest::newRow("all_proxy") << QByteArray("all_proxy");
        QTest::newRow("ALL_PROXY") << QByteArray("ALL_PROXY");
    }

    void environmentProxyIgnored() {
        QFETCH(QByteArray, variable);
        TinyHttpServer server(TinyHttpServer::Mode::Answer, "200 OK", "img");
        // The proxy answers with a body of its own, so a rerouted request would show up in the
        // result as well as in the proxy's request log.
        TinyHttpServer proxy(TinyHttpServer::Mode::Answer, "200 OK", "from the proxy");
        // The variable is cleared before any comparison, because a failing QCOMPARE returns from
        // the slot and would otherwise leave the proxy set for the slots that follow.
        qputenv(variable.constData(), proxy.address());
        const QByteArray body = fetchPicture(server.address(), "a.jpg");
        qunsetenv(variable.constData());
        QCOMPARE(body, QByteArray("img"));
        QCOMPARE(server.requestLines(), QByteArrayList{"GET /tp/a.jpg HTTP/1.1"});
        QVERIFY(proxy.requestLines().isEmpty());
    }

    // Three kinds of failure are covered: a refused connection, a name under .invalid that does
    // not resolve, and a response cut short. Each gives empty bytes, just like the "empty 200"
    // row, so the caller cannot tell them apart by the result alone.
    void failuresGiveEmptyBytes() {
        QVERIFY(fetchPicture("http://127.0.0.1:" + QByteArray::number(testing::closedPort()), "a.jpg").isEmpty());
        QVERIFY(fetchPicture("http://no-such-host.invalid", "a.jpg").isEmpty());
        {
            // The inner scope shuts the cut-short server as soon as its check is done.
            TinyHttpServer cut(TinyHttpServer::Mode::CutShort, "200 OK", "partial");
            QVERIFY(fetchPicture(cut.address(), "a.jpg").isEmpty());
        }
    }

    // What a check of the web server is told: the status and type of a response, or why none came.
    void resultSaysHowItWent_data() {
        // The mode travels as an int and is cast back when the server is built, because only the
        // fault enum is declared as a metatype above.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<long>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("timedOut");
        using M = TinyHttpServer::Mode;
        QTest::newRow("200") << int(M::Answer) << QByteArray("200 OK") << 200L << QByteArray("page") << false << false;
        QTest::newRow("404 with its page")
            << int(M::Answer) << QByteArray("404 Not Found") << 404L << QByteArray("no such page") << false << false;
        // A response cut short gives no status, no body and no type, and it sets an error without
        // counting as a timeout.
        QTest::newRow("cut short") << int(M::CutShort) << QByteArray("200 OK") << 0L << QByteArray() << true << false;
        // Only a server that never answers runs into the 500 limit passed below, which is what
        // sets timedOut.
        QTest::newRow("never answers") << int(M::NeverAnswer) << QByteArray() << 0L << QByteArray() << true << true;
    }
    void resultSaysHowItWent() {
        QFETCH(int, mode);
        QFETCH(QByteArray, statusLine);
        QFETCH(long, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, failed);
        QFETCH(bool, timedOut);
        TinyHttpServer server(TinyHttpServer::Mode(mode), statusLine, body);
        // The small limit keeps the "never answers" row short; the answered rows finish well
        // within it.
        const FetchResult r = fetchUrlResult(server.address() + "/zel_tz.htm", 500);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        QCOMPARE(!r.error.isEmpty(), failed);
        QCOMPARE(r.timedOut, timedOut);
        // Answered rows expect application/octet-stream whatever their status, while failed ones
        // expect no type at all.
        QCOMPARE(r.contentType, failed ? QByteArray() : QByteArray("application/octet-stream"));
    }

    void resultOfRefusedConnection() {
        const FetchResult r =
            fetchUrlResult("http://127.0.0.1:" + QByteArray::number(testing::closedPort()) + "/zel_tz.htm");
        QCOMPARE(r.status, 0L);
        // "onnect" matches the message whether its first letter is upper or lower case.
        QVERIFY2(r.error.contains("onnect"), r.error.constData());
        QVERIFY(!r.timedOut);
    }

    // A server that accepts and never answers must not hold the caller for good. The default limit
    // is used on purpose; how long it takes is measured elsewhere.
    void silentServerGivesEmptyBytes() {
        TinyHttpServer silent(TinyHttpServer::Mode::NeverAnswer);
        QVERIFY(fetchPicture(silent.address(), "a.jpg").isEmpty());
        // An explicit limit of 200 gives the same empty result as the default limit.
        QVERIFY(fetchUrl(silent.address() + "/zel_zel.htm", 200).isEmpty());
    }

    // A wedged or crawling web server holds a fetch for the 3 s limit and no longer. Checked with slack both
    // ways: the limit is neither stretched nor cut short.
    void wedgedServerHoldsForTheLimitOnly_data() {
        QTest::addColumn<HttpFaultServer::Fault>("fault");
        QTest::newRow("never answers") << HttpFaultServer::Fault::NeverAnswer;
        QTest::newRow("silent after the head") << HttpFaultServer::Fault::SilentAfterHead;
        QTest::newRow("a byte every 200 ms") << HttpFaultServer::Fault::Trickle;
    }
    void wedgedServerHoldsForTheLimitOnly() {
        QFETCH(HttpFaultServer::Fault, fault);
        // A 100-byte body at one byte every 200 ms would take 20 s to finish trickling, so the
        // Trickle row can only end through the limit.
        HttpFaultServer server({.fault = fault, .body = QByteArray(100, 'x')});
        QElapsedTimer clock;
        clock.start();
        const QByteArray body = fetchPicture(server.address(), "a.jpg");
        const qint64 ms = clock.elapsed();
        QVERIFY(body.isEmpty());
        // The window runs from 2500 to 5000 ms around the 3000 ms limit: the upper bound catches a
        // limit that is stretched, the lower one a limit that is cut short.
        QVERIFY2(ms < 5000, QByteArray::number(ms).constData());
        QVERIFY2(ms >= 2500, QByteArray::number(ms).constData());
        // A single connection shows that the fetch does not reconnect after its limit runs out.
        QCOMPARE(server.connections(), 1);
    }

    // A fetch nobody wants any more gives up well before its limit, whatever the server does, and gives nothing;
    // one told so before it starts does not wait for the server at all. The promise is "about a second".
    void abandonedFetchGivesUp_data() {
        QTest::addColumn<HttpFaultServer::Fault>("fault");
        QTest::addColumn<int>("abandonAfterMs"); // -1: before the fetch starts
        QTest::newRow("never answers") << HttpFaultServer::Fault::NeverAnswer << 100;
        QTest::newRow("silent after the head") << HttpFaultServer::Fault::SilentAfterHead << 100;
        QTest::newRow("a byte every 200 ms") << HttpFaultServer::Fault::Trickle << 100;
        QTest::newRow("abandoned before it starts") << HttpFaultServer::Fault::NeverAnswer << -1;
    }
    void abandonedFetchGivesUp() {
        QFETCH(HttpFaultServer::Fault, fault);
        QFETCH(int, abandonAfterMs);
        HttpFaultServer server({.fault = fault, .body = QByteArray(100, 'x')});
        // For the -1 row the flag is already set before the fetch begins, so no wait should happen
        // at all.
        std::atomic<bool> abandon{abandonAfterMs < 0};
        QElapsedTimer clock;
        clock.start();
        // The thread only sleeps and then sets the flag; for the -1 row it returns at once. It is
        // joined after the clock is read, so joining adds nothing to the measured time.
        std::thread later([&] {
            if (abandonAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(abandonAfterMs));
                abandon = true;
            }
        });
        // With a 20000 ms limit, only the abandon flag can bring the fetch back under 5 s.
        const QByteArray body = fetchPicture(server.address(), "a.jpg", 20000, &abandon);
        const qint64 ms = clock.elapsed();
        later.join();
        QVERIFY(body.isEmpty());
        QVERIFY2(ms < 5000, QByteArray::number(ms).constData()); // its own limit is 20 s here
    }

    // With nobody giving up, the same wait reaches the body.
    void notAbandonedFetchArrives() {
        // The flag is never set, so the 1500 ms delay must run its course; polling the flag must
        // not end a healthy fetch on its own.
        HttpFaultServer server({.body = "img", .delayMs = 1500});
        std::atomic<bool> abandon{false};
        QCOMPARE(fetchPicture(server.address(), "a.jpg", 20000, &abandon), QByteArray("img"));
    }

    // A picture body past the cap is dropped whole, whether the server announces its length or not; one at the
    // cap arrives whole.
    void bodyCappedAtTheLimit_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("50 MB with length") << qsizetype(50'000'000) << true << false;
        QTest::newRow("50 MB without length") << qsizetype(50'000'000) << false << false;
        QTest::newRow("one byte past the cap") << kPictureMaxBytes + 1 << false << false;
        QTest::newRow("one byte past the cap, with length") << kPictureMaxBytes + 1 << true << false;
        QTest::newRow("exactly the cap") << kPictureMaxBytes << false << true;
        QTest::newRow("exactly the cap, with length") << kPictureMaxBytes << true << true;
    }
    void bodyCappedAtTheLimit() {
        QFETCH(qsizetype, size);
        QFETCH(bool, sendLength);
        QFETCH(bool, delivered);
        // Keeping the cap at no more than 8 MiB guarantees that the 50 MB rows really lie past it.
        QVERIFY(kPictureMaxBytes <= 8 * 1024 * 1024);
        QByteArray body(size, 'p');
        // The distinct last byte lets the full comparison catch a body that arrives at the right
        // size but with its final byte lost or shifted.
        body[size - 1] = 'z';
        HttpFaultServer server({.body = body, .sendLength = sendLength});
        const QByteArray got = fetchPicture(server.address(), "big.bmp");
        if (delivered) {
            QCOMPARE(got.size(), size);
            QVERIFY(got == body);
        } else {
            // An oversize body gives nothing at all, not the first kPictureMaxBytes bytes of it.
            QCOMPARE(got.size(), qsizetype(0));
        }
    }
};

// The main function builds a QCoreApplication without a GUI, so the fetches run with an
// application object present.
QTEST_GUILESS_MAIN(TestPictureFetch)
#include "tst_picture_fetch.moc"
