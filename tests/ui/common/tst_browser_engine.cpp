// The browser engine as the program sets it up (prepareBrowserEngine runs before the application object), and
// pages that wait for their window's first paint. Uses the demo web server for pages of one site.
#include "deployment_defaults.h"
#include "ui/common/browser_engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using namespace velnor;

namespace {

// Upper bound for waits on page loads and on the first page pixels.
constexpr int kLoadTimeoutMs = 30000;

// A top-level window holding one web view, and the addresses whose loads the view started.
struct ViewWindow {
    // The window owns the view as a child. Both connections use the view as context, so the
    // lambdas are dropped with the view. started records the view's address each time a load
    // begins.
    ViewWindow() : window(std::make_unique<QWidget>()), view(new QWebEngineView(window.get())) {
        window->setGeometry(60, 60, 320, 240);
        view->setGeometry(0, 0, 320, 240);
        QObject::connect(view, &QWebEngineView::loadStarted, view, [this] { started << view->url(); });
        QObject::connect(view, &QWebEngineView::loadFinished, view, [this](bool ok) { finished << ok; });
    }
    std::unique_ptr<QWidget> window;
    QWebEngineView* view;
    QList<QUrl> started;
    QList<bool> finished;
};

// The address is the deployment's picture server with the path appended.
QUrl shopPage(const char* path) {
    return QUrl(QString::fromLatin1(deploymentDefaults().pictureServer + path));
}

// The direct children of this process, with their command lines.
QStringList childCommandLines() {
    QStringList out;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process that ends between the listing and the open is skipped.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (cmdline.open(QIODevice::ReadOnly)) {
                // Arguments in cmdline are NUL-separated; replacing the NULs with spaces lets
                // filter() search whole command lines.
                out << QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
            }
        }
    }
    return out;
}

} // namespace

class TestBrowserEngine : public QObject {
    Q_OBJECT
public:
    // As the program: the engine's set-up happens before the application object exists.
    static void initMain() { prepareBrowserEngine(); }

private slots:
    void gpuPresent_data();
    void gpuPresent();
    void setupKeepsGivenSwitches_data();
    void setupKeepsGivenSwitches();

    void withoutGpuPagesShowWithoutOpenGl();
    void shopPagesShareOneRenderer();

    void loadWaitsForFirstPaint();
    void laterCallReplacesWaitingLoad_data();
    void laterCallReplacesWaitingLoad();
    void loadsAtOnceOncePainted();
};

void TestBrowserEngine::gpuPresent_data() {
    // Paths are relative to a temporary device folder; a dri folder is made in every row.
    QTest::addColumn<QStringList>("files"); // under the device folder
    QTest::addColumn<bool>("present");
    QTest::newRow("no devices") << QStringList{} << false;
    QTest::newRow("display only, no render node") << QStringList{"dri/card0"} << false;
    QTest::newRow("render node") << QStringList{"dri/card0", "dri/renderD128"} << true;
    QTest::newRow("nvidia device") << QStringList{"nvidiactl", "nvidia0"} << true;
    // nvidiactl and nvidia-modeset alone do not count; a numbered nvidia0 or a renderD node does.
    QTest::newRow("nvidia control alone") << QStringList{"nvidiactl", "nvidia-modeset"} << false;
}

void TestBrowserEngine::gpuPresent() {
    QFETCH(QStringList, files);
    QFETCH(bool, present);
    QTemporaryDir dev;
    // dri exists in every row, so only the files inside decide the result.
    QVERIFY(QDir(dev.path()).mkpath(QStringLiteral("dri")));
    for (const QString& name : files) {
        QFile f(dev.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(velnor::gpuPresent(dev.path()), present);
}

void TestBrowserEngine::setupKeepsGivenSwitches_data() {
    QTest::addColumn<bool>("gpu");
    QTest::addColumn<QByteArray>("given");
    QTest::newRow("no GPU") << false << QByteArray();
    QTest::newRow("GPU") << true << QByteArray();
    QTest::newRow("administrator's switches") << false << QByteArray("  --renderer-process-limit=4 --lang=zh-CN ");
}

void TestBrowserEngine::setupKeepsGivenSwitches() {
    QFETCH(bool, gpu);
    QFETCH(QByteArray, given);
    const BrowserEngineSetup setup = browserEngineSetup(gpu, given);
    QCOMPARE(setup.softwareRendering, !gpu);
    const QList<QByteArray> flags = setup.chromiumFlags.split(' ');
    // No empty token means no doubled, leading or trailing spaces, even with the padded switches
    // of the third row.
    QVERIFY(!flags.contains(QByteArray()));
    QCOMPARE(flags.contains("--disable-gpu"), !gpu);
    // Always present; the administrator row's --renderer-process-limit=4 comes later in the
    // string.
    QVERIFY(flags.contains("--renderer-process-limit=1"));
    QVERIFY(flags.contains("--no-unsandboxed-zygote"));
    // Chromium takes the last of repeated switches: what was given comes last, so it wins.
    QVERIFY(setup.chromiumFlags.endsWith(given.trimmed()));
}

void TestBrowserEngine::withoutGpuPagesShowWithoutOpenGl() {
    // Without an argument gpuPresent looks at this machine's own devices.
    if (velnor::gpuPresent()) {
        QSKIP("this machine has a GPU: the engine draws with OpenGL");
    }
    ViewWindow w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w.view->setHtml(QStringLiteral("<html><body style='margin:0;background:#2080e0'></body></html>"));
    QTRY_COMPARE_WITH_TIMEOUT(w.finished, QList<bool>{true}, kLoadTimeoutMs);

    // The page is on screen, drawn in software.
    const QPoint centre = w.view->mapToGlobal(w.view->rect().center());
    // Grabs the one screen pixel under the view's centre; QTRY repeats it until the page colour
    // shows.
    auto shown = [&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0).name();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("#2080e0"), kLoadTimeoutMs);

    // And no GL driver was ever loaded into the process.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Substrings of library names that would appear in the process's memory map if a GL driver
    // were loaded.
    for (const char* driver : {"_dri.so", "libGLX_mesa", "libLLVM"}) {
        QVERIFY2(!mapped.contains(driver), driver);
    }
}

void TestBrowserEngine::shopPagesShareOneRenderer() {
    ViewWindow a;
    ViewWindow b;
    a.window->show();
    b.window->show();
    a.view->setUrl(shopPage("/zel_zel.htm"));
    b.view->setUrl(shopPage("/zel_bjq.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(a.finished, QList<bool>{true}, kLoadTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(b.finished, QList<bool>{true}, kLoadTimeoutMs);
    QVERIFY(a.view->page()->renderProcessPid() > 0);
    // Two windows on pages of one site are expected to share one render process.
    QCOMPARE(b.view->page()->renderProcessPid(), a.view->page()->renderProcessPid());

    // One zygote: the second, for helpers run without a sandbox, is not started.
    const QStringList children = childCommandLines();
    // Counted among this process's direct children only.
    QCOMPARE(children.filter(QStringLiteral("--type=zygote")).size(), 1);
    QVERIFY2(children.filter(QStringLiteral("--no-zygote-sandbox")).isEmpty(), qPrintable(children.join('\n')));
}

void TestBrowserEngine::loadWaitsForFirstPaint() {
    ViewWindow w;
    // The window is not shown, so there is no paint; after 300 ms no load has begun and the view
    // has no address.
    loadAfterFirstPaint(w.view, shopPage("/zel_tz.htm"));
    QTest::qWait(300);
    QVERIFY(w.started.isEmpty());
    QVERIFY(w.view->url().isEmpty());

    w.window->show();
    QTRY_COMPARE_WITH_TIMEOUT(w.finished, QList<bool>{true}, kLoadTimeoutMs);
    QCOMPARE(w.started, QList<QUrl>{shopPage("/zel_tz.htm")});
}

void TestBrowserEngine::laterCallReplacesWaitingLoad_data() {
    QTest::addColumn<bool>("afterPaint");
    QTest::newRow("before the paint") << false;
    // The window has been painted and the waiting load queued, but it has not run yet.
    QTest::newRow("after the paint, before the queued load") << true;
}

void TestBrowserEngine::laterCallReplacesWaitingLoad() {
    QFETCH(bool, afterPaint);
    ViewWindow w;
    if (afterPaint) {
        // Queued after the paint ahead of the waiting load, so it runs in between.
        afterFirstPaint(w.window.get(), [&w] { loadAfterFirstPaint(w.view, shopPage("/zel_yh.htm")); });
        loadAfterFirstPaint(w.view, shopPage("/zel_tz.htm"));
    } else {
        loadAfterFirstPaint(w.view, shopPage("/zel_tz.htm"));
        loadAfterFirstPaint(w.view, shopPage("/zel_yh.htm"));
    }
    w.window->show();
    QTRY_COMPARE_WITH_TIMEOUT(w.finished, QList<bool>{true}, kLoadTimeoutMs);
    QTest::qWait(300);
    // Only the later address was ever started; the replaced load never ran.
    QCOMPARE(w.started, QList<QUrl>{shopPage("/zel_yh.htm")});
    QCOMPARE(w.view->url(), shopPage("/zel_yh.htm"));
}

void TestBrowserEngine::loadsAtOnceOncePainted() {
    ViewWindow w;
    loadAfterFirstPaint(w.view, shopPage("/zel_tz.htm"));
    w.window->show();
    QTRY_COMPARE_WITH_TIMEOUT(w.finished, QList<bool>{true}, kLoadTimeoutMs);

    loadAfterFirstPaint(w.view, shopPage("/zel_lx.htm"));
    // Once the window has painted, the address is set at once, within the call.
    QCOMPARE(w.view->url(), shopPage("/zel_lx.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(w.finished, (QList<bool>{true, true}), kLoadTimeoutMs);
    QCOMPARE(w.started, (QList<QUrl>{shopPage("/zel_tz.htm"), shopPage("/zel_lx.htm")}));
}

QTEST_MAIN(TestBrowserEngine)
#include "tst_browser_engine.moc"
