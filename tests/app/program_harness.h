#pragma once

// The program as main() builds it, for the window tests: the browser engine's switches before the application
// object, the application's font and translations after it, then the main window with its browser pane, all
// through the functions main() calls. Each test builds a program of its own on a state of its own.
//
//   VELNOR_PROGRAM_TEST_MAIN(TestClass)     in place of QTEST_MAIN
//   ProgramUnderTest program(deployment);   the shown main window; the quote editor it opens is closed with it
//   ProgramUnderTest program(deployment, dataHome);   the same with its quote book under dataHome/velnor (as
//                                          $XDG_DATA_HOME); without one, under a scratch folder of its own

#include "app/program/program_start.h"
#include "ui/book/quote_book_window.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/main_window.h"
#include "ui/main/program_exit.h"
#include "ui/quote/open_quote_editor.h"
#include "ui/quote/quote_editor_window.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace velnor {

class ProgramUnderTest {
public:
    explicit ProgramUnderTest(const Deployment& deployment, const QString& dataHome = {}) {
        m_state.loadingFlags = std::make_shared<LoadingFlags>();
        // The program finds its book where a user's would be; a test's never lands in the real home.
        qputenv("XDG_DATA_HOME", (dataHome.isEmpty() ? m_scratch.path() : dataHome).toLocal8Bit());
        m_window = openMainWindow(deployment, m_state);
    }
    ~ProgramUnderTest() {
        delete currentQuoteEditor();
        delete currentQuoteBookWindow();
        delete m_window;
        m_state.book.reset();
    }
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    MainWindow* window() const { return m_window; }
    ProgramState& state() { return m_state; }

    // Active, as a window manager makes a window the user has just started, and with the start-up lists in.
    bool started(int timeoutMs = 15000) {
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window)) {
            return false;
        }
        auto* notice = m_window->findChild<QLabel*>(QStringLiteral("数据加载"));
        return notice != nullptr && QTest::qWaitFor([notice] { return notice->isHidden(); }, timeoutMs);
    }

    template <typename T> T* find(const QString& name) const {
        T* child = m_window->findChild<T*>(name);
        if (child == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return child;
    }

private:
    QTemporaryDir m_scratch;
    ProgramState m_state;
    MainWindow* m_window = nullptr;
};

} // namespace velnor

#define VELNOR_PROGRAM_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char** argv) {                                                                                  \
        velnor::prepareProgram();                                                                                      \
        QApplication app(argc, argv);                                                                                  \
        velnor::setUpApplication();                                                                                    \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
