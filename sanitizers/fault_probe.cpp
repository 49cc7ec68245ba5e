// Commits one deliberate fault of our own, named by the first argument, in a program set up as the tests
// of its build are (application, web view, the GUI shims, the suppressions). The sanitizer tests run it once per
// fault and expect the sanitizer's report: proof that neither the shims nor a suppression hides our code.
//
// Faults: new-delete-mismatch, leak, heap-overflow, signed-overflow (AddressSanitizer build);
//         data-race (ThreadSanitizer build).

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

namespace {

struct Small {
    int value = 0;
};
struct Large : Small {
    char payload[64] = {};
};

// Pointers the optimiser must not see through.
void* volatile g_sink = nullptr;

[[gnu::noinline]] void deleteWithWrongSize() {
    Small* object = new Large;
    g_sink = object;
    ::operator delete(g_sink, sizeof(Small));
}

[[gnu::noinline]] void leakFromQtCallback() {
    g_sink = new char[100];
    g_sink = nullptr;
}

[[gnu::noinline]] int readPastTheEnd(int index) {
    char* bytes = new char[8];
    std::memset(bytes, 1, 8);
    const int value = bytes[index];
    delete[] bytes;
    return value;
}

[[gnu::noinline]] int overflow(int by) {
    int value = INT_MAX;
    value += by;
    return value;
}

int g_counter = 0;

[[gnu::noinline]] void raceOnCounter() {
    std::thread other([] { ++g_counter; });
    ++g_counter;
    other.join();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fault_probe new-delete-mismatch|leak|heap-overflow|signed-overflow|data-race\n");
        return 2;
    }
    const QByteArray fault = argv[1];
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The browser engine and its GL driver loaded and running, as in every window test. The thread tests
    // create no web view, and so neither does their probe.
    std::optional<QWebEngineView> view;
    if (fault != "data-race") {
        view.emplace();
        view->setHtml(QStringLiteral("<p>probe</p>"), QUrl(QStringLiteral("http://127.0.0.1/")));
        view->show();
    }
    int result = 0;
    QTimer::singleShot(500, &app, [&] {
        if (fault == "new-delete-mismatch") {
            deleteWithWrongSize();
        } else if (fault == "leak") {
            leakFromQtCallback();
        } else if (fault == "heap-overflow") {
            result = readPastTheEnd(argc + 6);
        } else if (fault == "signed-overflow") {
            result = overflow(argc);
        } else if (fault == "data-race") {
            raceOnCounter();
        } else {
            std::fprintf(stderr, "fault_probe: unknown fault %s\n", fault.constData());
            result = 2;
        }
        app.quit();
    });
    app.exec();
    std::printf("fault_probe: %s committed\n", fault.constData());
    return result == 2 ? 2 : 0;
}
