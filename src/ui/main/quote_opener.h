#pragma once

// Brings a kept quote back into the main window: the catalogue is compared with the quote on a worker first
// (book/catalogue_prices), then its parts are chosen as clicks on platform, brand and model would, each
// waiting for the loads its lists start (FoundPartChooser, as quick find does). The categories' lists are
// apart, so their parts are chosen side by side, and the platform and brands are clicked while the comparison
// runs: opening takes about as long as its slowest load. A part the
// catalogue no longer lists, or that cannot be chosen, keeps its quoted texts: nothing is re-priced or dropped
// silently; the caller shows the comparison line by line.
//
// Threads: GUI thread, except the comparison, which takes its settings and lines on the GUI thread, runs on
// a worker with a session of its own and posts its answer back through the window's GuiPoster.

#include "book/catalogue_prices.h"
#include "book/quote_record.h"
#include "catalogue/catalogue_session.h"
#include "model/categories.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace velnor {

class ChoiceListView;
class FoundPartChooser;
class GuiPoster;

class QuoteOpener : public QObject {
    Q_OBJECT
public:
    // Puts a line's quoted texts into the window's summary and the selection, for a part not chosen from a list.
    using ShowQuoted = std::function<void(ComponentCategory, const QuoteRecordLine&)>;
    // The parts are in (chosen or kept as quoted). `check` is the comparison, nothing when the catalogue could
    // not be asked (`error` says why).
    using Done = std::function<void(const std::optional<QuoteCheck>& check, const std::optional<LoadError>& error)>;

    // Whether the category has a part in the quote now.
    using HasChoice = std::function<bool(ComponentCategory)>;

    // `window` holds the platform list and the lists CategoryTable names.
    QuoteOpener(QWidget* window, std::shared_ptr<GuiPoster> poster, std::function<ConnectionSettings()> settings,
                ShowQuoted showQuoted, HasChoice hasChoice);
    ~QuoteOpener() override;

    // Starts choosing `lines`; a quote still being opened is given up.
    void open(const QuoteRecordLines& lines, Done done);
    bool isOpening() const { return m_opening; }

private:
    void startLoads();
    void compared(uint64_t generation, std::optional<QuoteCheck> check, std::optional<LoadError> error);
    void partFinished(ComponentCategory category, bool chosen);
    void keepQuoted(ComponentCategory category);
    // The window's list of that object name (nothing when the window has none); the window's lists are all built
    // before the opener.
    ChoiceListView* list(const char* name);
    void finish();

    QWidget* m_window;
    std::shared_ptr<GuiPoster> m_poster;
    std::function<ConnectionSettings()> m_settings;
    ShowQuoted m_showQuoted;
    HasChoice m_hasChoice;
    QHash<QString, QPointer<ChoiceListView>> m_lists; // by object name, the first found of each
    std::vector<FoundPartChooser*> m_choosers;        // of this opening, one per category being chosen

    uint64_t m_generation = 0;
    bool m_opening = false;
    QuoteRecordLines m_lines;
    Done m_done;
    std::optional<QuoteCheck> m_check;
    std::optional<LoadError> m_error;
    int m_outstanding = 0; // parts still being chosen
};

} // namespace velnor
