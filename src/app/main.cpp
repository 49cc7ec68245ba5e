#include "app/program/program_start.h"
#include "command_line.h"
#include "ui/main/program_exit.h"

#include <QApplication>
#include <QCommandLineParser>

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

    velnor::prepareProgram();
    // Never destroyed: leaveProgram ends the process while detached loaders may still post to the window.
    auto* app = new QApplication(argc, argv);
    // The toolkit has taken its own options (-platform, -display, …); anything else left is refused.
    parser.process(*app);
    velnor::refuseArguments(parser);
    velnor::setUpApplication();
    const velnor::InstallationSettings settings = velnor::settingsInForce();
    velnor::openMainWindow(settings.values, velnor::startProgram());
    app->exec();
    velnor::leaveProgram(0);
}
