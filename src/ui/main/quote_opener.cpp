#include "ui/main/quote_opener.h"

#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/found_part_chooser.h"

#include <QWidget>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool onPlatform(ComponentCategory category) {
    return category == ComponentCategory::Zb || category == ComponentCategory::Cpu;
}

bool chosenFromList(const std::optional<LineCheck>& check) {
    return check && (check->change == PartChange::Unchanged || check->change == PartChange::PriceChanged);
}

} // namespace

QuoteOpener::QuoteOpener(QWidget* window, std::shared_ptr<GuiPoster> poster,
                         std::function<ConnectionSettings()> settings, ShowQuoted showQuoted, HasChoice hasChoice)
    : QObject(window), m_window(window), m_poster(std::move(poster)), m_settings(std::move(settings)),
      m_showQuoted(std::move(showQuoted)), m_hasChoice(std::move(hasChoice)) {}

QuoteOpener::~QuoteOpener() = default;

void QuoteOpener::open(const QuoteRecordLines& lines, Done done) {
    const uint64_t generation = ++m_generation;
    // An opening still under way is given up: its choosers say nothing more.
    for (FoundPartChooser* chooser : m_choosers) {
        chooser->disconnect(this);
        chooser->deleteLater();
    }
    m_choosers.clear();
    m_outstanding = 0;
    m_opening = true;
    m_lines = lines;
    m_done = std::move(done);
    m_check.reset();
    m_error.reset();
    // The comparison is the longest wait and every choice waits for it: its worker starts before the clicks.
    const ConnectionSettings settings = m_settings();
    std::shared_ptr<GuiPoster> poster = m_poster;
    startWorker([settings, lines, poster, generation, this] {
        std::optional<LoadError> error;
        std::optional<QuoteCheck> check = checkAgainstCatalogue(settings, lines, &error);
        // Runs on the GUI thread only while the window (and so this opener, its child) lives.
        poster->post([this, generation, check = std::move(check), error = std::move(error)] {
            compared(generation, check, error);
        });
    });
    startLoads();
}

void QuoteOpener::compared(uint64_t generation, std::optional<QuoteCheck> check, std::optional<LoadError> error) {
    if (generation != m_generation || !m_opening) {
        return;
    }
    m_check = std::move(check);
    m_error = std::move(error);
    std::vector<std::pair<ComponentCategory, FoundPartChooser*>> starts;
    for (ComponentCategory category : tabOrder()) {
        const size_t i = size_t(categoryIndex(category));
        if (m_lines[i].model.isEmpty()) {
            continue;
        }
        if (!m_check || !chosenFromList((*m_check)[i])) {
            keepQuoted(category);
            continue;
        }
        auto* chooser = new FoundPartChooser(this);
        m_choosers.push_back(chooser);
        ++m_outstanding;
        connect(chooser, &FoundPartChooser::finished, this,
                [this, category](bool chosen) { partFinished(category, chosen); });
        starts.emplace_back(category, chooser);
    }
    // Started once all are counted: a part chosen at once must not end the opening before the others start.
    for (const auto& [category, chooser] : starts) {
        const size_t i = size_t(categoryIndex(category));
        const CategoryInfo& info = categoryInfo(category);
        FoundPartChooser::Lists lists;
        lists.models = list(info.modelList);
        if (category != ComponentCategory::Cpu) {
            lists.brands = list(info.brandList);
        }
        if (onPlatform(category)) {
            lists.platforms = list("平台列表框");
        }
        const std::vector<ChoiceRow> cells = modelChoiceRows(category, {(*m_check)[i]->current});
        chooser->choose(lists, m_lines[i].brand, cells.front().cells);
    }
    if (m_outstanding == 0) {
        finish();
    }
}

// While the catalogue is compared, the lists the parts will be chosen from already load: the quote's platform
// (its motherboard brands and CPUs) and each other part's brand, clicked as the choosers would click them. A
// platform or brand no longer listed is left to the comparison.
void QuoteOpener::startLoads() {
    auto row = [](ChoiceListView* list, const QByteArray& text) {
        for (int r = 0; list != nullptr && r < list->rowCount(); ++r) {
            if (list->rowText(r, 0) == text) {
                return r;
            }
        }
        return -1;
    };
    QByteArray platform = m_lines[size_t(categoryIndex(ComponentCategory::Zb))].platform;
    if (platform.isEmpty()) {
        platform = m_lines[size_t(categoryIndex(ComponentCategory::Cpu))].platform;
    }
    if (!platform.isEmpty()) {
        auto* platforms = list("平台列表框");
        if (const int r = row(platforms, platform); r >= 0 && platforms->isEnabled()) {
            platforms->chooseRow(r);
        }
    }
    for (ComponentCategory category : tabOrder()) {
        const QuoteRecordLine& line = m_lines[size_t(categoryIndex(category))];
        if (onPlatform(category) || line.model.isEmpty() || line.brand.isEmpty()) {
            continue;
        }
        auto* brands = list(categoryInfo(category).brandList);
        if (const int r = row(brands, line.brand); r >= 0 && brands->isEnabled()) {
            brands->chooseRow(r);
        }
    }
}

void QuoteOpener::partFinished(ComponentCategory category, bool chosen) {
    if (chosen && !m_hasChoice(category)) {
        // The row was current already (the part taken out of the quote before, Ctrl+N): choosing it raises
        // nothing, so it is chosen again as a second click on it would.
        auto* models = list(categoryInfo(category).modelList);
        chosen = models != nullptr && models->chooseAgain() && m_hasChoice(category);
    }
    if (!chosen) {
        keepQuoted(category);
    }
    if (--m_outstanding == 0) {
        // After the chooser's own last step.
        QMetaObject::invokeMethod(
            this,
            [this, generation = m_generation] {
                if (generation == m_generation && m_opening && m_outstanding == 0) {
                    finish();
                }
            },
            Qt::QueuedConnection);
    }
}

ChoiceListView* QuoteOpener::list(const char* name) {
    // One walk of the window's tree for all its lists: a search of the whole tree per list cost as much as a click.
    if (m_lists.isEmpty()) {
        for (ChoiceListView* list : m_window->findChildren<ChoiceListView*>()) {
            if (!m_lists.contains(list->objectName())) {
                m_lists.insert(list->objectName(), list);
            }
        }
    }
    return m_lists.value(u(name));
}

void QuoteOpener::keepQuoted(ComponentCategory category) {
    m_showQuoted(category, m_lines[size_t(categoryIndex(category))]);
}

void QuoteOpener::finish() {
    m_opening = false;
    Done done = std::move(m_done);
    m_done = {};
    if (done) {
        done(m_check, m_error);
    }
}

} // namespace velnor
