// Main window figures against the demo services (see the usage text); the picture server defaults to the
// build's. bench/run runs them all.
//   startup PORT      process start to the window's first paint and to the loading notice hidden, beside
//                     the mariadb client running the eleven start-up statements; the shop's page loaded;
//                     resident memory, again after 200 model choices, and with the quote editor open;
//                     the quote editor's and the information window's opening times
//   lists PORT        start-up alone: ends once the notice is hidden (for profilers and repeated runs)
//   bigbrand PORT [RUNS]  brand Bench10k of category yp: click to model list filled, longest GUI-thread
//                     stall, and loadModels of that brand alone; RUNS times (5), then the medians
//   pictures PORT [RUNS]  brand Bench10k of category yp, then 20 of its models stepped through with the Down key
//                     (one every 50 ms) while the web server takes every connection and never answers: the
//                     longest GUI-thread stall from the first key until the last picture fetch has given up;
//                     RUNS times (5), then the medians
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/picture_fetch.h"
#include "deployment_defaults.h"
#include "model/categories.h"
#include "model/gbk.h"
#include "ui/common/browser_engine.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"
#include "ui/quote/open_quote_editor.h"
#include "ui/quote/quote_editor_window.h"

#include "http_fault_server.h"
#include "window_watch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace velnor;
using namespace velnor::benchmark;

namespace {

QElapsedTimer g_sinceMain;

long vmRssKb(int pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

// Proportional set size: each shared page counted once over all the processes that map it.
long pssKb(int pid) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:")) {
            return line.mid(4).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

// The process and every descendant (the browser engine's helper processes): the sum of `perProcess`.
long treeKb(int root, int* count, long (*perProcess)(int)) {
    std::multimap<int, int> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok) {
            continue;
        }
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) {
            children.emplace(fields[1].toInt(), pid);
        }
    }
    long total = 0;
    *count = 0;
    QList<int> todo{root};
    while (!todo.isEmpty()) {
        const int pid = todo.takeFirst();
        total += perProcess(pid);
        ++*count;
        auto [b, e] = children.equal_range(pid);
        for (auto it = b; it != e; ++it) {
            todo << it->second;
        }
    }
    return total;
}

void printMemory(const char* when) {
    const int self = int(QCoreApplication::applicationPid());
    int processes = 0;
    const long tree = treeKb(self, &processes, vmRssKb);
    std::printf("memory %-28s main process VmRSS %6ld kB; %d processes together %7ld kB\n", when, vmRssKb(self),
                processes, tree);
    std::printf("memory %-28s PSS, each shared page counted once: main process %6ld kB; together %7ld kB\n", when,
                pssKb(self), treeKb(self, &processes, pssKb));
}

template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

// Milliseconds after main() when `view` finished its first load, or -1 while it has not.
class PageLoaded : public QObject {
public:
    explicit PageLoaded(QWebEngineView* view) {
        connect(view, &QWebEngineView::loadFinished, this, [this] {
            if (m_ms < 0) {
                m_ms = g_sinceMain.nsecsElapsed() / 1e6;
            }
        });
    }
    double ms() const { return m_ms; }

private:
    double m_ms = -1;
};

double mariadbClientMs(const Deployment& d) {
    QStringList statements{QString::fromLatin1(platformStatement())};
    for (ComponentCategory c : startupBrandOrder()) {
        statements << QString::fromLatin1(brandStatement(c));
    }
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("-h%1").arg(QString::fromLatin1(d.dbHost)),
                  QStringLiteral("-P%1").arg(QString::fromLatin1(d.dbPort)),
                  QStringLiteral("-u%1").arg(QString::fromLatin1(d.dbAccount)),
                  QStringLiteral("-p%1").arg(QString::fromLatin1(d.dbPassword)), QStringLiteral("zel_k"),
                  QStringLiteral("-e"), statements.join(QStringLiteral(";"))});
    client.waitForFinished(60000);
    return t.nsecsElapsed() / 1e6;
}

// Start-up alone, for profilers and repeated runs: ends as soon as the eleven lists are filled.
int listsFilled(MainWindow& window, const FirstPaint& painted) {
    QLabel* notice = child<QLabel>(&window, "数据加载");
    waitFor([&] { return notice->isHidden(); });
    const double startupMs = g_sinceMain.nsecsElapsed() / 1e6;
    waitFor([&] { return painted.ms() >= 0; });
    std::printf("window first painted %.1f ms after main()\n", painted.ms());
    std::printf("start-up: main() to notice hidden %.1f ms\n", startupMs);
    return 0;
}

// The quote editor (or an information window) opened by its button: click to painted, click to page loaded.
void openingTimes(MainWindow& window, const char* button, const char* what) {
    QElapsedTimer click;
    click.start();
    const double clickMs = g_sinceMain.nsecsElapsed() / 1e6;
    child<QPushButton>(&window, button)->click();
    QWidget* opened = QApplication::activeModalWidget();
    if (opened == nullptr) {
        opened = currentQuoteEditor();
    }
    if (opened == nullptr) {
        std::printf("%s: did not open\n", what);
        return;
    }
    QPointer<QWidget> guard = opened;
    FirstPaint painted(opened, g_sinceMain);
    PageLoaded loaded(opened->findChild<QWebEngineView*>());
    waitFor([&] { return painted.ms() >= 0 && loaded.ms() >= 0; }, 20000);
    std::printf("%s: click to window painted %.1f ms; click to its page loaded %.1f ms\n", what, painted.ms() - clickMs,
                loaded.ms() - clickMs);
}

int startup(MainWindow& window, const Deployment& d, const FirstPaint& painted, const PageLoaded& pageLoaded) {
    QLabel* notice = child<QLabel>(&window, "数据加载");
    waitFor([&] { return notice->isHidden(); });
    const double startupMs = g_sinceMain.nsecsElapsed() / 1e6;
    waitFor([&] { return painted.ms() >= 0; });
    std::printf("window first painted %.1f ms after main()\n", painted.ms());
    std::printf("start-up: main() to notice hidden %.1f ms (port %s)\n", startupMs, d.dbPort.constData());
    std::printf("mariadb client, the same eleven statements, one connection: %.1f ms\n", mariadbClientMs(d));
    waitFor([&] { return pageLoaded.ms() >= 0; });
    std::printf("shop page in the main window loaded %.1f ms after main()\n", pageLoaded.ms());
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 3000; }); // let the browser pane settle
    printMemory("after start-up:");

    // 200 model choices spread over the ten ordinary categories.
    int choices = 0;
    QElapsedTimer choiceTime;
    qint64 choiceNs = 0;
    for (int round = 0; choices < 200 && round < 100; ++round) {
        for (ComponentCategory c : startupBrandOrder()) {
            auto* brands = child<ChoiceListView>(&window, categoryInfo(c).brandList);
            auto* models = child<ChoiceListView>(&window, categoryInfo(c).modelList);
            if (brands->rowCount() == 0) {
                continue;
            }
            if (round == 0) {
                brands->chooseRow(0);
                waitFor([&] { return brands->isEnabled(); });
            }
            if (models->rowCount() < 2) {
                continue;
            }
            for (int k = 0; k < 2 && choices < 200; ++k) {
                const int row = (round * 2 + k) % models->rowCount();
                if (models->currentIndex().row() == row) {
                    continue;
                }
                choiceTime.start();
                models->chooseRow(row);
                choiceNs += choiceTime.nsecsElapsed();
                ++choices;
                QCoreApplication::processEvents();
            }
        }
    }
    std::printf("%d model choices, %.2f ms each on average (picture fetch started)\n", choices,
                choices ? choiceNs / 1e6 / choices : 0.0);
    printMemory("after the model choices:");

    openingTimes(window, "编辑器", "quote editor");
    settle.start();
    waitFor([&] { return settle.elapsed() > 3000; });
    printMemory("with the quote editor open:");

    openingTimes(window, "最新通知", "information window");
    if (QWidget* info = QApplication::activeModalWidget()) {
        info->close();
    }
    return 0;
}

// Waits in an event loop, as the program does, until `list` is enabled again, and returns the time it was
// (ns on `clock`). Polling the event loop instead would keep a core busy that the load itself needs.
qint64 waitUntilEnabled(QWidget* list, const QElapsedTimer& clock, int timeoutMs = 60000) {
    struct Watch : QObject {
        QEventLoop loop;
        qint64 at = -1;
        const QElapsedTimer* clock = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled()) {
                at = clock->nsecsElapsed();
                loop.quit();
            }
            return false;
        }
    } watch;
    watch.clock = &clock;
    if (list->isEnabled()) {
        return clock.nsecsElapsed();
    }
    list->installEventFilter(&watch);
    QTimer::singleShot(timeoutMs, &watch.loop, &QEventLoop::quit);
    watch.loop.exec();
    list->removeEventFilter(&watch);
    return watch.at >= 0 ? watch.at : clock.nsecsElapsed();
}

// The same load without the window: on a worker thread of this process set up as the loaders' are.
double loadAloneMs(const ConnectionSettings& settings) {
    double ms = 0;
    std::thread([&] {
        CatalogueThreadScope scope;
        QElapsedTimer t;
        t.start();
        const std::vector<ModelRow> rows = loadModels(settings, ComponentCategory::Yp, "Bench10k");
        ms = t.nsecsElapsed() / 1e6;
        if (rows.size() != 10000) {
            std::fprintf(stderr, "loadModels gave %zu rows\n", rows.size());
        }
    }).join();
    return ms;
}

int bigBrand(MainWindow& window, int runs) {
    QLabel* notice = child<QLabel>(&window, "数据加载");
    waitFor([&] { return notice->isHidden(); });
    auto* brands = child<ChoiceListView>(&window, "硬盘品牌列表框");
    auto* models = child<ChoiceListView>(&window, "硬盘列表框");
    int row = -1;
    for (int r = 0; r < brands->rowCount(); ++r) {
        if (brands->rowText(r, 0) == "Bench10k") {
            row = r;
        }
    }
    if (row < 0) {
        std::fprintf(stderr, "no brand Bench10k in yp: is this the large catalogue?\n");
        return 1;
    }
    const ConnectionSettings settings = window.connectionSettings();
    // The browser pane loads its page just after start-up and holds the GUI thread meanwhile; the
    // figures are the list's.
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 3000; });
    StallWatch watch;
    std::vector<double> clickMs, loadMs, stallMs, busyMs;
    for (int run = 0; run < runs; ++run) {
        const int other = row == 0 ? 1 : 0;
        watch.start();
        QElapsedTimer t;
        t.start();
        brands->chooseRow(other);
        waitUntilEnabled(brands, t);
        watch.stop();
        if (run > 0) {
            std::printf("another brand after it (%d models listed): longest GUI-thread stall %.1f ms\n",
                        models->rowCount(), watch.longestGapMs());
        }
        watch.start();
        t.start();
        brands->chooseRow(row);
        const double ms = waitUntilEnabled(brands, t) / 1e6;
        watch.stop();
        std::printf("brand Bench10k: click to %d models listed %.1f ms; longest GUI-thread stall %.1f ms\n",
                    models->rowCount(), ms, watch.longestGapMs());
        std::printf("GUI thread's own work meanwhile: at most %.1f ms of CPU time between two ticks\n",
                    watch.longestBusyMs());
        clickMs.push_back(ms);
        stallMs.push_back(watch.longestGapMs());
        busyMs.push_back(watch.longestBusyMs());
        loadMs.push_back(loadAloneMs(settings));
        std::printf("loadModels alone, same brand, on a worker of this process: %.1f ms\n", loadMs.back());
    }
    const double click = median(clickMs);
    const double load = median(loadMs);
    std::printf("median of %d runs: click to listed %.1f ms, loadModels alone %.1f ms, ratio %.2f; "
                "longest GUI-thread stall %.1f ms (median), %.1f ms (max); its own work between two ticks "
                "%.1f ms (median), %.1f ms (max)\n",
                runs, click, load, load > 0 ? click / load : 0.0, median(stallMs),
                *std::max_element(stallMs.begin(), stallMs.end()), median(busyMs),
                *std::max_element(busyMs.begin(), busyMs.end()));
    return 0;
}

// 20 models of brand Bench10k stepped through with Down, one key every 50 ms (as a held key repeats), while the
// web server (`window`'s picture server) never answers a picture. The GUI thread is watched from the first key
// until well after the last fetch's limit, when every fetch has ended.
int stepThroughPictures(MainWindow& window, int runs) {
    constexpr int kSteps = 20;
    constexpr int kKeyGapMs = 50;
    QLabel* notice = child<QLabel>(&window, "数据加载");
    waitFor([&] { return notice->isHidden(); });
    auto* brands = child<ChoiceListView>(&window, "硬盘品牌列表框");
    auto* models = child<ChoiceListView>(&window, "硬盘列表框");
    int row = -1;
    for (int r = 0; r < brands->rowCount(); ++r) {
        if (brands->rowText(r, 0) == "Bench10k") {
            row = r;
        }
    }
    if (row < 0) {
        std::fprintf(stderr, "no brand Bench10k in yp: is this the large catalogue?\n");
        return 1;
    }
    // The browser pane starts its engine just after start-up and holds the GUI thread meanwhile.
    runEventsFor(3000);
    brands->chooseRow(row);
    waitFor([&] { return brands->isEnabled(); });
    if (models->rowCount() < kSteps + 1) {
        std::fprintf(stderr, "brand Bench10k has %d models\n", models->rowCount());
        return 1;
    }
    auto* pages = child<QTabWidget>(&window, "光驱选择夹");
    pages->setCurrentIndex(categoryInfo(ComponentCategory::Yp).tabPage);
    std::vector<double> stallMs, busyMs;
    StallWatch watch;
    for (int run = 0; run < runs; ++run) {
        models->chooseRow(0);
        runEventsFor(kPictureTimeoutMs + 1000); // the first choice's fetch ends before the watch starts
        watch.start();
        for (int k = 0; k < kSteps; ++k) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(models, &down);
            runEventsFor(kKeyGapMs);
        }
        // Every fetch has given up by now (the pictures' limit, and its check once a second).
        runEventsFor(kPictureTimeoutMs + 1500);
        watch.stop();
        std::printf("pictures: %d model choices, web server never answering (row %d): longest GUI-thread stall "
                    "%.1f ms; its own work between two ticks at most %.1f ms\n",
                    kSteps, models->currentIndex().row(), watch.longestGapMs(), watch.longestBusyMs());
        stallMs.push_back(watch.longestGapMs());
        busyMs.push_back(watch.longestBusyMs());
    }
    std::printf("median of %d runs: stepping through pictures, longest GUI-thread stall %.1f ms (median), %.1f ms "
                "(max); its own work %.1f ms (median)\n",
                runs, median(stallMs), *std::max_element(stallMs.begin(), stallMs.end()), median(busyMs));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    g_sinceMain.start();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known, also into a pipe
    velnor::prepareBrowserEngine();           // as the program does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList modes{QStringLiteral("startup"), QStringLiteral("lists"), QStringLiteral("bigbrand"),
                            QStringLiteral("pictures")};
    if (args.size() < 3 || !modes.contains(args[1])) {
        std::fprintf(stderr, "usage: bench_main_window startup|lists|bigbrand|pictures PORT [RUNS] [PICTURE-SERVER]\n");
        return 2;
    }
    // The application font, as the program sets it.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    initCatalogueLibrary();
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = args[2].toLatin1();
    int runs = 5;
    for (const QString& arg : args.mid(3)) {
        if (arg.startsWith(QLatin1String("http"))) {
            deployment.pictureServer = arg.toLatin1();
        } else {
            runs = std::max(1, arg.toInt());
        }
    }
    // A web server that takes every connection and never answers, for the pictures.
    std::unique_ptr<testing::HttpFaultServer> silent;
    if (args[1] == QLatin1String("pictures")) {
        silent = std::make_unique<testing::HttpFaultServer>(
            testing::HttpFaultServer::Reply{.fault = testing::HttpFaultServer::Fault::NeverAnswer});
        deployment.pictureServer = silent->address();
    }
    SelectionState selection;
    SharedTexts shared;
    const double appMs = g_sinceMain.nsecsElapsed() / 1e6;
    MainWindow window(deployment, selection, shared);
    const double builtMs = g_sinceMain.nsecsElapsed() / 1e6;
    const FirstPaint painted(&window, g_sinceMain);
    const PageLoaded pageLoaded(window.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框2")));
    window.show();
    std::printf("application object %.1f ms, window built (loaders started) %.1f ms after main()\n", appMs, builtMs);
    int rc = 0;
    if (args[1] == QLatin1String("lists")) {
        rc = listsFilled(window, painted);
    } else if (args[1] == QLatin1String("startup")) {
        rc = startup(window, deployment, painted, pageLoaded);
    } else if (args[1] == QLatin1String("pictures")) {
        rc = stepThroughPictures(window, runs);
    } else {
        rc = bigBrand(window, runs);
    }
    std::fflush(stdout);
    std::_Exit(rc);
}
