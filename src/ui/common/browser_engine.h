#pragma once

// The browser engine behind the three windows' web views (Chromium, through Qt WebEngine), which all use
// the one default profile.
//
// Start-up: the engine's start takes a good part of a second and holds the GUI thread, so no window asks
// it for a page before the window has been painted once (loadAfterFirstPaint). Memory: its switches are
// set by prepareBrowserEngine before the application object exists. GUI thread only.

#include <QByteArray>
#include <QString>

#include <functional>

class QUrl;
class QWebEngineView;
class QWidget;

namespace velnor {

// How the engine is to run on a machine.
struct BrowserEngineSetup {
    // No GPU: OpenGL stays unloaded in the whole program (Qt's GL integration off, Qt Quick's software
    // renderer for the web views) and Chromium draws in software.
    bool softwareRendering = false;
    // Chromium's switches, space-separated: the program's first, then those already given in
    // QTWEBENGINE_CHROMIUM_FLAGS, which so win where both set the same switch.
    QByteArray chromiumFlags;
};

BrowserEngineSetup browserEngineSetup(bool gpuPresent, const QByteArray& givenFlags);

// Whether the machine shows programs a GPU: a DRM render node (/dev/dri/renderD*) or an NVIDIA device.
bool gpuPresent(const QString& devFolder = QStringLiteral("/dev"));

// Applies browserEngineSetup for this machine, keeping what the environment already chooses
// (QT_XCB_GL_INTEGRATION, QT_QUICK_BACKEND). Once per process, before the QApplication is created.
void prepareBrowserEngine();

// Calls `then` once, queued after the first paint of `window` is on the screen; queued at once if the window
// is on the screen already.
void afterFirstPaint(QWidget* window, std::function<void()> then);

// Loads `url` into `view`: at once when the view's window has been painted, else after its first paint. A
// call while an earlier one still waits replaces it, so the page last asked for is the one shown.
void loadAfterFirstPaint(QWebEngineView* view, const QUrl& url);

} // namespace velnor
