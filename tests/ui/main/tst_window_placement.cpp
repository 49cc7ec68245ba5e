// Where the three windows land on a desktop with a real window manager (openbox, on a display of its own:
// see run-under-openbox.sh). A form's position is that of the window's frame, so each frame's top-left corner
// is at 50,50, whatever the decoration adds.
#include "deployment_defaults.h"
#include "ui/info/info_pages_window.h"
#include "ui/main/main_window.h"
#include "ui/quote/quote_editor_window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

using namespace velnor;

namespace {

constexpr int kWindowManagerTimeoutMs = 15000;

// The window's outermost ancestor below the root, as the X server has it: the frame the window manager put
// around it. Its absolute position, read with xwininfo; nothing of Qt's own bookkeeping is used.
std::optional<QPoint> frameOriginOnServer(WId window) {
    auto xwininfo = [](const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("xwininfo"), arguments);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    const QString rootInfo = xwininfo({QStringLiteral("-root")});
    const QRegularExpression idPattern(QStringLiteral("Window id: (0x[0-9a-f]+)"));
    const QString root = idPattern.match(rootInfo).captured(1);
    QString current = QStringLiteral("0x%1").arg(window, 0, 16);
    for (int depth = 0; depth < 10; ++depth) {
        const QString tree = xwininfo({QStringLiteral("-tree"), QStringLiteral("-id"), current});
        const QString parent =
            QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree).captured(1);
        if (parent.isEmpty()) {
            return std::nullopt;
        }
        if (parent == root) {
            const QString info = xwininfo({QStringLiteral("-id"), current});
            const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
            const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
            if (!x.hasMatch() || !y.hasMatch()) {
                return std::nullopt;
            }
            return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
        }
        current = parent;
    }
    return std::nullopt;
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void frameAtFormPosition_data();
    void frameAtFormPosition();

private:
    Deployment m_deployment;
    SelectionState m_selection;
    SharedTexts m_shared;
};

void TestWindowPlacement::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QProcess wm;
    wm.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    QVERIFY(wm.waitForFinished(10000));
    QVERIFY2(wm.readAllStandardOutput().contains("window id"), "no window manager: run under run-under-openbox.sh");
    m_deployment = deploymentDefaults();
    // Nothing listens there: the windows' loads and pages fail at once, which placement does not care about.
    m_deployment.dbPort = "1";
    m_deployment.pictureServer = "http://127.0.0.1:1";
}

using WindowFactory = std::function<QWidget*(const Deployment&, SelectionState&, SharedTexts&)>;
Q_DECLARE_METATYPE(WindowFactory)

void TestWindowPlacement::frameAtFormPosition_data() {
    QTest::addColumn<WindowFactory>("make");
    QTest::addColumn<QSize>("formSize"); // as the form gives it; for the editor the outer size
    QTest::addColumn<bool>("outerSize");
    QTest::newRow("main window") << WindowFactory([](const Deployment& d, SelectionState& s, SharedTexts& t) {
        return new MainWindow(d, s, t);
    }) << QSize(800, 590) << false;
    QTest::newRow("quote editor") << WindowFactory([](const Deployment& d, SelectionState& s, SharedTexts& t) {
        return new QuoteEditorWindow(d, s, t);
    }) << QSize(685, 590) << true;
    QTest::newRow("information pages") << WindowFactory([](const Deployment& d, SelectionState&, SharedTexts& t) {
        return new InfoPagesWindow(t, d.pictureServer);
    }) << QSize(580, 450) << false;
}

void TestWindowPlacement::frameAtFormPosition() {
    QFETCH(WindowFactory, make);
    QFETCH(QSize, formSize);
    QFETCH(bool, outerSize);
    std::unique_ptr<QWidget> window(make(m_deployment, m_selection, m_shared));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The decoration is known once the window manager has framed the window.
    QTRY_VERIFY_WITH_TIMEOUT(window->frameGeometry().size() != window->size(), kWindowManagerTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().topLeft(), QPoint(50, 50), kWindowManagerTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(frameOriginOnServer(window->winId()), std::optional<QPoint>(QPoint(50, 50)),
                              kWindowManagerTimeoutMs);
    // The client area sits inside the frame, below the title bar.
    QVERIFY(window->geometry().top() > 50);
    QTRY_COMPARE_WITH_TIMEOUT(outerSize ? window->frameGeometry().size() : window->size(), formSize, 5000);
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
