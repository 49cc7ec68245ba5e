#include "ui/common/browser_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWidget>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace velnor {

namespace {

// Dynamic properties: on a window, that it has been painted; on a view, the address waiting for that paint.
const char* const kPaintedProperty = "velnorPainted";
const char* const kWaitingUrlProperty = "velnorWaitingUrl";
const char* const kWatchName = "velnorFirstPaintWatch";

QtMessageHandler g_nextHandler = nullptr;

// Without OpenGL, Qt WebEngine's own start still asks for a GL context once and Chromium reports that it has
// none; both are expected then, and the program itself logs nothing.
void dropSoftwareRenderingNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        (message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
         message.startsWith(QLatin1String("No suitable graphics backend found")))) {
        return;
    }
    g_nextHandler(type, context, message);
}

void setIfUnset(const char* name, const QByteArray& value) {
    if (!qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
}

// Watches one window for its first paint and then queues the calls waiting for it. A widget window paints
// when its native window is first exposed (synchronously, while the expose event is handled), so a call
// queued from that event runs once the window's first frame is on the screen.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QLatin1String(kWatchName));
        // The native window comes with the first show.
        window->installEventFilter(this);
        watchNativeWindow();
        // A web view draws through a Qt Quick widget made with its page. Drawn with OpenGL, such a widget
        // arriving in a window already on screen makes Qt recreate the window (a flash, and a modal window
        // loses its modality); one hidden from the start has the window made for it.
        (new QQuickWidget(window))->hide();
    }
    void add(std::function<void()> then) { m_waiting.push_back(std::move(then)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            watchNativeWindow();
        } else if (watched == m_native && event->type() == QEvent::Expose && m_native->isExposed()) {
            m_window->removeEventFilter(this);
            m_native->removeEventFilter(this);
            m_window->setProperty(kPaintedProperty, true);
            for (std::function<void()>& then : std::exchange(m_waiting, {})) {
                QMetaObject::invokeMethod(m_window, std::move(then), Qt::QueuedConnection);
            }
            deleteLater();
        }
        return false;
    }

private:
    void watchNativeWindow() {
        QWindow* native = m_window->windowHandle();
        if (native != nullptr && native != m_native) {
            if (m_native != nullptr) {
                m_native->removeEventFilter(this);
            }
            m_native = native;
            native->installEventFilter(this);
        }
    }

    QWidget* m_window;
    QPointer<QWindow> m_native;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace

BrowserEngineSetup browserEngineSetup(bool gpuPresent, const QByteArray& givenFlags) {
    BrowserEngineSetup setup;
    setup.softwareRendering = !gpuPresent;
    // The second zygote starts helpers that run without a sandbox; with the network service in the browser
    // process (Qt's default) nothing uses it. The shop's pages share one renderer.
    QList<QByteArray> flags{"--no-unsandboxed-zygote", "--renderer-process-limit=1"};
    if (setup.softwareRendering) {
        flags << "--disable-gpu";
    }
    if (!givenFlags.trimmed().isEmpty()) {
        flags << givenFlags.trimmed();
    }
    setup.chromiumFlags = flags.join(' ');
    return setup;
}

bool gpuPresent(const QString& devFolder) {
    const QDir dev(devFolder);
    return !QDir(dev.filePath(QStringLiteral("dri")))
                .entryList({QStringLiteral("renderD*")}, QDir::Files | QDir::System)
                .isEmpty() ||
           !dev.entryList({QStringLiteral("nvidia[0-9]*")}, QDir::Files | QDir::System).isEmpty();
}

void prepareBrowserEngine() {
    // The engine reports its GL set-up on every start; the program itself logs nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    const BrowserEngineSetup setup = browserEngineSetup(gpuPresent(), qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", setup.chromiumFlags);
    if (setup.softwareRendering) {
        // The software GL driver (Mesa with LLVM) alone adds some 90 MB to the program and a tenth of a second
        // to its start.
        setIfUnset("QT_XCB_GL_INTEGRATION", "none");
        setIfUnset("QT_QUICK_BACKEND", "software");
        g_nextHandler = qInstallMessageHandler(dropSoftwareRenderingNotes);
    } else {
        // The web views draw with the GL context Qt shares between them.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

void afterFirstPaint(QWidget* window, std::function<void()> then) {
    auto* watch = static_cast<FirstPaintWatch*>(
        window->findChild<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly));
    if (watch == nullptr && window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
        window->setProperty(kPaintedProperty, true); // on the screen before anyone watched
    }
    if (window->property(kPaintedProperty).toBool()) {
        QMetaObject::invokeMethod(window, std::move(then), Qt::QueuedConnection);
        return;
    }
    if (watch == nullptr) {
        watch = new FirstPaintWatch(window);
    }
    watch->add(std::move(then));
}

void loadAfterFirstPaint(QWebEngineView* view, const QUrl& url) {
    // A load still waiting is replaced even once the paint has happened: it is queued to run after it.
    if (view->property(kWaitingUrlProperty).isValid()) {
        view->setProperty(kWaitingUrlProperty, url);
        return;
    }
    if (view->window()->property(kPaintedProperty).toBool()) {
        view->setUrl(url);
        return;
    }
    view->setProperty(kWaitingUrlProperty, url);
    afterFirstPaint(view->window(), [view = QPointer<QWebEngineView>(view)] {
        if (view != nullptr) {
            const QUrl waiting = view->property(kWaitingUrlProperty).toUrl();
            view->setProperty(kWaitingUrlProperty, QVariant());
            view->setUrl(waiting);
        }
    });
}

} // namespace velnor
