#pragma once

// The program's command line. Asked for help, the version, the settings or a check, it answers on
// standard output without a window (and without a display); otherwise it opens the main window.

#include "model/settings_file.h"

#include <QString>

class QCommandLineParser;
class QCoreApplication;

namespace velnor {

// True when the arguments ask for something that needs no window, so that no GUI application is made.
bool runsWithoutWindow(int argc, char** argv);

// The options both ways of running know, so that help lists them all and a wrong one is refused either way.
void addOptions(QCommandLineParser& parser);

// Answers the windowless options (the parser has processed `app`'s arguments); returns the exit code.
int runWithoutWindow(const QCommandLineParser& parser);

// The built-in values with the machine's and the user's settings files laid over them; each problem
// found goes to standard error.
InstallationSettings settingsInForce();

// The quote book's file: $XDG_DATA_HOME/velnor/quotes.sqlite (~/.local/share/velnor/quotes.sqlite).
QString quoteBookPath();

// Refuses stray arguments once the parser has processed them (it refuses unknown options itself).
void refuseArguments(const QCommandLineParser& parser);

// Refuses unknown options and stray arguments before anything needs a display, so that a mistyped option
// says so over ssh too: exits 1 with a message on standard error. The toolkit's own options (-platform,
// -display, -style, …) pass, for the window's application to take.
void refuseWrongArguments(QCommandLineParser& parser, int argc, char** argv);

} // namespace velnor
