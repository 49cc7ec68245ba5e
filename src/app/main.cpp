#include "catalogue/catalogue_session.h"
#include "command_line.h"
#include "ui/common/browser_engine.h"
#include "ui/main/main_window.h"
#include "ui/main/program_exit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("velnor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNOR_VERSION));
    QCommandLineParser parser;
    velnor::addOptions(parser);
    // Before anything needs a display: a mistyped option says so, even over ssh.
    velnor::refuseWrongArguments(parser, argc, argv);
    // Help, version, settings and the check answer on the terminal: no display is needed or touched.
    if (velnor::runsWithoutWindow(argc, argv)) {
        QCoreApplication app(argc, argv);
        parser.process(app);
        return velnor::runWithoutWindow(parser);
    }

    velnor::prepareBrowserEngine();
    // Never destroyed: leaveProgram ends the process while detached loaders may still post to the window.
    auto* app = new QApplication(argc, argv);
    // The toolkit has taken its own options (-platform, -display, …); anything else left is refused.
    parser.process(*app);
    velnor::refuseArguments(parser);
    QGuiApplication::setDesktopFileName(QStringLiteral("velnor"));
    // A CJK face about 12 pixels high, so that Chinese fits the forms' 18- and 20-pixel rows everywhere,
    // message boxes and dialogs included.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    const velnor::InstallationSettings settings = velnor::settingsInForce();
    velnor::initCatalogueLibrary();
    velnor::ProgramState& state = velnor::startProgram();
    auto* window = new velnor::MainWindow(settings.values, state.selection, state.shared, nullptr, state.loadingFlags);
    velnor::quitWhenClosed(window);
    window->show();
    app->exec();
    velnor::leaveProgram(0);
}
