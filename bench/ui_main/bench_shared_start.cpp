// A counter joining a shared quote book that already holds many quotes (bench_shared_book leaves 100,000 on
// its server): the program built as main() builds it, its local copy empty, [quotes] store = shared. Each run
// opens such a program and, as its peer, the same program with a book of this machine alone (store = local):
//   - from the window's opening to the end of its first paint, for both;
//   - how long the shared one takes to bring its copy in step, and the longest GUI-thread stall meanwhile,
//     beside the local one's longest stall over a span as long (the browser pane starts in both).
// Usage: bench_shared_start CATALOGUE_PORT BOOK_HOST:PORT [RUNS] [ACCOUNT PASSWORD]
//   (the book's account of tests/book/shared/accounts.sql by default)
#include "app/program/program_start.h"
#include "book/book_sync.h"
#include "book/quote_book.h"
#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/main_window.h"
#include "ui/main/program_exit.h"

#include "window_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <mysql.h>

#include <cstdio>
#include <cstdlib>

using namespace velnor;
using namespace velnor::benchmark;

namespace {

struct Opened {
    double paintMs = -1;  // opening to the end of the first paint
    double inStepMs = -1; // opening to the copy in step (shared only)
    double syncMs = -1;   // opening to its sync made, once the book is open (shared only)
    double stallMs = 0;   // longest GUI-thread stall from the first paint over the span watched
    double busyMs = 0;    // the GUI thread's own work between two ticks at most, over the same span
    qint64 fetched = 0;
};

qint64 quotesHeld(const Deployment& d) {
    MYSQL* db = mysql_init(nullptr);
    qint64 held = -1;
    if (mysql_real_connect(db, d.quotesHost.constData(), d.quotesAccount.constData(), d.quotesPassword.constData(),
                           "velnor_quotes", d.quotesPort.toUInt(), nullptr, 0) != nullptr &&
        mysql_query(db, "SELECT COUNT(*) FROM quote_revision") == 0) {
        if (MYSQL_RES* result = mysql_store_result(db)) {
            if (MYSQL_ROW row = mysql_fetch_row(result))
                held = std::atoll(row[0]);
            mysql_free_result(result);
        }
    }
    if (held < 0)
        std::fprintf(stderr, "bench_shared_start: the shared book does not answer: %s\n", mysql_error(db));
    mysql_close(db);
    return held;
}

// One program on an empty book in a scratch folder. A shared one is watched until its copy holds `expected`
// quotes; a local one for `watchMs` after its first paint.
Opened openProgram(const Deployment& deployment, qint64 expected, double watchMs) {
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    Opened result;
    ProgramState state;
    state.loadingFlags = std::make_shared<LoadingFlags>();
    QElapsedTimer clock;
    clock.start();
    MainWindow* window = openMainWindow(deployment, state);
    {
        FirstPaint painted(window, clock);
        if (!waitFor([&] { return painted.ms() >= 0; }, 60000)) {
            std::fprintf(stderr, "bench_shared_start: the window was not painted\n");
            std::exit(1);
        }
        result.paintMs = painted.ms();
    }
    StallWatch watch;
    watch.start();
    if (expected > 0) {
        bool connected = false;
        bool inStep = false;
        const bool done = waitFor(
            [&] {
                if (!connected && state.book->sync() != nullptr) {
                    connected = true;
                    result.syncMs = clock.nsecsElapsed() / 1e6;
                    QObject::connect(state.book->sync(), &BookSync::roundDone, [&](const SyncResult& round) {
                        result.fetched += round.fetched;
                        if (round.finished && result.fetched >= expected && !inStep) {
                            inStep = true;
                            result.inStepMs = clock.nsecsElapsed() / 1e6;
                        }
                    });
                }
                return inStep;
            },
            300000);
        if (!done) {
            std::fprintf(stderr, "bench_shared_start: the copy did not come in step (%lld of %lld fetched)\n",
                         result.fetched, expected);
            std::exit(1);
        }
    } else {
        runEventsFor(int(watchMs));
    }
    watch.stop();
    result.stallMs = watch.longestGapMs();
    result.busyMs = watch.longestBusyMs();
    delete window;
    QCoreApplication::processEvents();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: bench_shared_start CATALOGUE_PORT BOOK_HOST:PORT [RUNS] [ACCOUNT PASSWORD]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    prepareProgram();
    QApplication app(argc, argv);
    setUpApplication();
    initCatalogueLibrary();
    const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3;

    Deployment local = deploymentDefaults();
    local.dbHost = "127.0.0.1";
    local.dbPort = argv[1];
    local.pictureServer = "http://127.0.0.1:1"; // no pictures: the book is what is measured
    local.quotesStore = "local";
    Deployment shared = local;
    shared.quotesStore = "shared";
    const QByteArray book = argv[2];
    shared.quotesHost = book.left(book.lastIndexOf(':'));
    shared.quotesPort = book.mid(book.lastIndexOf(':') + 1);
    shared.quotesAccount = argc == 6 ? QByteArray(argv[4]) : QByteArray("velnor_book");
    shared.quotesPassword = argc == 6 ? QByteArray(argv[5]) : QByteArray("counters_share_one_book");
    const qint64 expected = quotesHeld(shared);
    if (expected <= 0) {
        std::fprintf(stderr,
                     "bench_shared_start: the shared book on %s holds no quotes (run bench_shared_book "
                     "first)\n",
                     book.constData());
        return 1;
    }

    (void)openProgram(local, 0, 1000); // what only the first window of a process pays (fonts, the browser engine)
    std::vector<double> sharedPaint, localPaint, inStep, sharedStall, localStall;
    for (int run = 0; run < runs; ++run) {
        const Opened s = openProgram(shared, expected, 0);
        const Opened l = openProgram(local, 0, s.inStepMs - s.paintMs);
        std::printf("run %d: first paint %.1f ms with a shared book of %lld quotes to fetch, %.1f ms with a local "
                    "book; copy in step after %.1f ms (%lld fetched; its sync made after %.1f ms); longest GUI-thread "
                    "stall meanwhile %.1f ms (own work %.1f ms), local over as long %.1f ms (own work %.1f ms)\n",
                    run + 1, s.paintMs, expected, l.paintMs, s.inStepMs, s.fetched, s.syncMs, s.stallMs, s.busyMs,
                    l.stallMs, l.busyMs);
        sharedPaint.push_back(s.paintMs);
        localPaint.push_back(l.paintMs);
        inStep.push_back(s.inStepMs);
        sharedStall.push_back(s.stallMs);
        localStall.push_back(l.stallMs);
    }
    std::printf("first paint with a shared book of %lld quotes to fetch, median: %.1f ms; with a local book: %.1f ms; "
                "ratio %.2f\n",
                expected, median(sharedPaint), median(localPaint), median(sharedPaint) / median(localPaint));
    std::printf("copy in step, median: %.1f ms; longest GUI-thread stall meanwhile, median: %.1f ms (local over as "
                "long: %.1f ms)\n",
                median(inStep), median(sharedStall), median(localStall));
    std::fflush(stdout);
    std::_Exit(0); // the browser engine's threads are not torn down between windows of a benchmark
}
