#pragma once

// The quick find of the main window (Ctrl+F): a box over the current category page that lists, as the
// user types, the models of that page's category whose name holds the typed text, from every brand the
// page's brand list can show (for motherboards and CPUs, those of the chosen platform), and chooses the one
// picked as a click on its brand and then on its model would. A part picked that its lists no longer hold
// (the catalogue has changed since the search) brings the box back, searched again, with a hint saying so.
//
// Threads: GUI thread only, except the search itself. Everything a search needs (settings, category,
// text, platform) is taken on the GUI thread before it starts; it runs on a worker like every catalogue
// load and posts its rows back through the window's GuiPoster. One search runs at a time; the rows of a
// search that newer typing has overtaken are dropped.

#include "catalogue/catalogue_session.h"
#include "catalogue/part_search.h"
#include "model/categories.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTabWidget;
class QWidget;

namespace velnor {

class FoundPartChooser;
class GuiPoster;
class QuickFindBox;

class QuickFind : public QObject {
    Q_OBJECT
public:
    // How a search ended, for the window's report of failed loads: nothing when it went well.
    using SearchReport = std::function<void(const std::optional<LoadError>&)>;
    // The pause in typing after which a search starts: typing a word sends one statement, not one a key.
    static constexpr int kTypingPauseMs = 150;
    // The hint when a part picked from the box is no longer in its lists.
    static inline const QString kPickMissed = QString::fromUtf8("目录已变动，未能选中");

    // `window` holds the tab control `pages`, whose pages hold the lists CategoryTable names, and the
    // platform list. `settings` reads the hidden settings page, as every load does before it starts.
    QuickFind(QWidget* window, QTabWidget* pages, std::shared_ptr<GuiPoster> poster,
              std::function<ConnectionSettings()> settings);

    // Ctrl+F: opens the box over the current page, or gives it the keyboard again when it is open. Nothing
    // on a page without models of its own (the platform page).
    void open();
    bool isOpen() const;
    // `start` is called as each search starts; the report it returns is called once the search has ended.
    void setReportStart(std::function<SearchReport()> start) { m_reportStart = std::move(start); }

signals:
    void searchStarted(const QByteArray& typed);
    // The rows of the search for the text in the box now are shown (none when it failed).
    void resultsShown(const QByteArray& typed, int rows);
    // A part picked from the box is chosen, or its choice was given up (see FoundPartChooser).
    void choiceFinished(bool chosen);

private:
    void textChanged();
    void startSearch();
    void searchEnded(uint64_t edit, const QByteArray& typed, std::vector<FoundPart> found, bool failed);
    void enterPressed();
    void choose(int row);
    void pickNotListed();
    // The hint for a search's outcome, after the word that the last pick could not be chosen, if so.
    QString hintAfter(const QString& outcome) const;
    // Where the keyboard goes as the box closes: back where it was when the box opened, to the page
    // turned to, or nowhere new (it has gone elsewhere already).
    enum class Focus { Back, Page, Stay };
    void close(Focus focus);
    std::optional<ComponentCategory> pageCategory() const;

    QWidget* m_window;
    QTabWidget* m_pages;
    std::shared_ptr<GuiPoster> m_poster;
    std::function<ConnectionSettings()> m_settings;
    std::function<SearchReport()> m_reportStart;
    QuickFindBox* m_box;
    FoundPartChooser* m_chooser;
    QTimer m_pause;

    std::optional<ComponentCategory> m_category; // while the box is open
    QPointer<QWidget> m_returnFocus;
    uint64_t m_edit = 0;         // counts changes of the text (and openings and closings)
    uint64_t m_shownEdit = 0;    // the change whose search's rows are shown
    bool m_running = false;      // a search is under way
    bool m_searchAgain = false;  // the text changed while it ran
    bool m_enterPending = false; // Enter came before the rows of the text typed
    std::vector<FoundPart> m_found;
    // The last part picked: its page and the text it was found with; and whether it could not be chosen,
    // which the hint says until the text changes.
    std::optional<ComponentCategory> m_pickedCategory;
    QString m_pickedText;
    bool m_pickMissed = false;
};

} // namespace velnor
