#include "app/program/program_start.h"

#include "book/quote_book.h"
#include "catalogue/catalogue_session.h"
#include "ui/common/browser_engine.h"
#include "ui/common/toolkit_translations.h"
#include "ui/main/main_window.h"
#include "ui/main/program_exit.h"

#include <QApplication>
#include <QDir>
#include <QFont>

namespace velnor {

void prepareProgram() {
    prepareBrowserEngine();
}

void setUpApplication() {
    QGuiApplication::setDesktopFileName(QStringLiteral("velnor"));
    // A CJK face about 12 pixels high, so that Chinese fits the forms' 18- and 20-pixel rows everywhere,
    // message boxes and dialogs included.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    installToolkitTranslations(QLocale::system());
}

MainWindow* openMainWindow(const Deployment& deployment, ProgramState& state) {
    initCatalogueLibrary();
    auto* window = new MainWindow(deployment, state.selection, state.shared, nullptr, state.loadingFlags);
    if (!state.book) {
        // Only the settings in force say where the book lives; nothing is read from it before it is first used.
        state.book = std::make_unique<QuoteBook>(
            bookSettingsFrom(deployment, defaultBookPath(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath())));
    }
    window->setQuoteBook(state.book.get());
    quitWhenClosed(window);
    window->show();
    return window;
}

} // namespace velnor
