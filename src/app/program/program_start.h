#pragma once

// What main() builds once its command line is through, kept apart from main() so that the window tests
// build the very same program: the same engine switches, application settings, state and window. GUI thread.

#include "model/deployment.h"

namespace velnor {

class MainWindow;
struct ProgramState;

// Before the application object exists: the browser engine's switches.
void prepareProgram();

// Once the application object exists: its desktop name, the forms' font and the toolkit's own texts (dialog
// buttons, the file and print dialogs) in the user's language (toolkit_translations.h).
void setUpApplication();

// The main window on `deployment` over `state`, shown; the message loop ends when it closes. The window has
// no parent and lives as long as the caller keeps it; `state` must outlive it. The state's quote book is made
// here (at $XDG_DATA_HOME/velnor, under the settings in force) unless the caller made one.
MainWindow* openMainWindow(const Deployment& deployment, ProgramState& state);

} // namespace velnor
