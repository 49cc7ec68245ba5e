#pragma once

// The configurator's start window. GUI thread only: it owns its controls, mirrors the program's plain
// state (selection, totals, settings) into them, and hands catalogue loads to catalogue_loader.

#include "catalogue/catalogue_session.h"
#include "model/categories.h"
#include "model/deployment.h"
#include "model/selection_state.h"
#include "ui/common/gbk_label.h"

#include <QByteArray>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QWebEngineView;

namespace velnor {

class ChoiceListView;
class ElidingLabel;
class GuiPoster;
class LoadErrorNotice;
class LoadingFlags;
class PictureFetcher;
class QuoteBook;
class QuoteBookLink;
class QuoteOpener;
class QuoteEditorWindow;
struct QuoteRecordLine;
class StartupLists;
class TotalNotes;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `flags` are the start-up loaders' marks; a fresh set is made when none is given.
    MainWindow(const Deployment& deployment, SelectionState& selection, SharedTexts& shared, QWidget* parent = nullptr,
               std::shared_ptr<LoadingFlags> flags = {});
    ~MainWindow() override;

    // Sums the twelve price labels into 合计 and writes it in capital-money words into 金额大写.
    void recomputeTotal();
    // The model choice procedure of one category, on the current row of its model list.
    void chooseModel(ComponentCategory category);
    // Read from the hidden settings page, as every load does before it starts.
    ConnectionSettings connectionSettings() const;

    // The quote book of the program (it outlives the window); its keys work from then on. The book is opened
    // in the background after the window's first paint, never before.
    void setQuoteBook(QuoteBook* book);
    QuoteBookLink* quoteBookLink() const { return m_bookLink; }
    // Opens (or raises) the quote editor, its book keys answered here.
    QuoteEditorWindow* openEditor();
    // Ctrl+N: every part leaves the quote; the lists keep their rows.
    void clearChoices();
    // A kept quote's part that no list offers now: its quoted texts in the summary and the selection.
    void showQuotedPart(ComponentCategory category, const QuoteRecordLine& line);
    // The status bar's line for the quote book (hidden when empty).
    void showBookNotice(const QString& text);
    void showBookSync(const QString& text);

private:
    struct CategoryControls {
        ChoiceListView* brands = nullptr; // cpu: 超级列表框1, which nothing fills
        ChoiceListView* models = nullptr;
        QLabel* picture = nullptr;
        QLabel* model = nullptr;
        QLabel* price = nullptr;
        QLabel* warranty = nullptr;
    };

    void buildForm();
    void buildSummary();
    void buildPlatformPage(QWidget* page);
    void buildCategoryPage(QWidget* page, ComponentCategory category);
    void buildSystemInfoPage(QWidget* page);
    void buildButtons();
    void startUp();
    void startBrowser();

    void chooseBrand(ComponentCategory category);
    void choosePlatform();
    void chooseBoardBrand();
    // Delete on a model list: the category's part leaves the quote (its summary row, the total, the selection).
    void removePart(ComponentCategory category);
    // F5: the current page's lists that failed load again; with none failed, the page's chosen brand's models.
    void loadPageAgain();
    void showTotalNotes();
    // Hands the heap's free pages back after a choice (malloc_trim); held while a quote is being opened.
    void trimMemory();
    CategoryControls& controls(ComponentCategory category) { return m_categories[size_t(categoryIndex(category))]; }

    Deployment m_deployment;
    SelectionState& m_selection;
    SharedTexts& m_shared;
    std::shared_ptr<LoadingFlags> m_flags;
    std::shared_ptr<GuiPoster> m_poster;

    std::array<CategoryControls, kCategoryCount> m_categories;
    QTabWidget* m_tabs = nullptr;
    ChoiceListView* m_platforms = nullptr;
    QPlainTextEdit* m_platformNote = nullptr;
    QLabel* m_platformPrompt = nullptr;
    QLabel* m_loadingNotice = nullptr;
    QLabel* m_boardHint = nullptr;
    QLabel* m_cpuHint = nullptr;
    QLineEdit* m_total = nullptr;
    QLabel* m_capitals = nullptr;
    TotalNotes* m_notes = nullptr;
    // The graphics marks of the board and CPU last chosen (their summary rows say whether one is chosen).
    bool m_boardGraphics = false;
    bool m_boardConnector = false;
    bool m_cpuGraphics = false;
    QStatusBar* m_statusBar = nullptr;
    ElidingLabel* m_statusText = nullptr;
    LoadErrorNotice* m_loadErrors = nullptr;
    QLabel* m_bookNotice = nullptr;
    QLabel* m_bookSync = nullptr;
    QuoteBookLink* m_bookLink = nullptr;
    QuoteOpener* m_opener = nullptr;
    bool m_trimAfterOpening = false; // a choice's trim held until the opening's end
    StartupLists* m_startupLists = nullptr;
    PictureFetcher* m_pictures = nullptr;
    QWebEngineView* m_browser = nullptr;
    bool m_painted = false;
    bool m_listsFilled = false;
    bool m_browserStarted = false;
    QLineEdit* m_statusTextBox = nullptr;
    QLineEdit* m_hostBox = nullptr;
    QLineEdit* m_accountBox = nullptr;
    QLineEdit* m_passwordBox = nullptr;
    QLineEdit* m_portBox = nullptr;
    QLineEdit* m_titleBox = nullptr;
};

} // namespace velnor
