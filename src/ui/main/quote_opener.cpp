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
      m_showQuoted(std::move(showQuoted)), m_hasChoice(std::move(hasChoice)), m_chooser(new FoundPartChooser(this)) {
    connect(m_chooser, &FoundPartChooser::finished, this, [this](bool chosen) {
        if (!m_choosing) {
            return;
        }
        const ComponentCategory category = *m_choosing;
        m_choosing.reset();
        if (chosen && !m_hasChoice(category)) {
            // The row was current already (the part taken out of the quote before, Ctrl+N): choosing it raises
            // nothing, so it is chosen again as a second click on it would.
            auto* models = m_window->findChild<ChoiceListView*>(u(categoryInfo(category).modelList));
            chosen = models != nullptr && models->chooseAgain() && m_hasChoice(category);
        }
        if (!chosen) {
            keepQuoted(category);
        }
        // After the chooser's own last step.
        QMetaObject::invokeMethod(this, &QuoteOpener::next, Qt::QueuedConnection);
    });
}

QuoteOpener::~QuoteOpener() = default;

void QuoteOpener::open(const QuoteRecordLines& lines, Done done) {
    const uint64_t generation = ++m_generation;
    m_opening = true;
    m_lines = lines;
    m_done = std::move(done);
    m_check.reset();
    m_error.reset();
    m_pending.clear();
    m_choosing.reset();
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
}

void QuoteOpener::compared(uint64_t generation, std::optional<QuoteCheck> check, std::optional<LoadError> error) {
    if (generation != m_generation || !m_opening) {
        return;
    }
    m_check = std::move(check);
    m_error = std::move(error);
    for (ComponentCategory category : tabOrder()) {
        if (!m_lines[size_t(categoryIndex(category))].model.isEmpty()) {
            m_pending.push_back(category);
        }
    }
    // The platform first: its choice loads the motherboard brands and the CPUs that the next steps look in.
    QByteArray platform;
    for (ComponentCategory category : {ComponentCategory::Zb, ComponentCategory::Cpu}) {
        const size_t i = size_t(categoryIndex(category));
        if (platform.isEmpty() && m_check && chosenFromList((*m_check)[i])) {
            platform = m_lines[i].platform;
        }
    }
    if (!platform.isEmpty()) {
        auto* platforms = m_window->findChild<ChoiceListView*>(u("平台列表框"));
        for (int r = 0; platforms != nullptr && r < platforms->rowCount(); ++r) {
            if (platforms->rowText(r, 0) == platform) {
                if (platforms->isEnabled()) {
                    platforms->chooseRow(r);
                }
                break;
            }
        }
    }
    next();
}

void QuoteOpener::next() {
    if (!m_opening || m_choosing) {
        return;
    }
    while (!m_pending.empty()) {
        const ComponentCategory category = m_pending.front();
        m_pending.erase(m_pending.begin());
        const size_t i = size_t(categoryIndex(category));
        if (!m_check || !chosenFromList((*m_check)[i])) {
            keepQuoted(category);
            continue;
        }
        const CategoryInfo& info = categoryInfo(category);
        FoundPartChooser::Lists lists;
        lists.models = m_window->findChild<ChoiceListView*>(u(info.modelList));
        if (category != ComponentCategory::Cpu) {
            lists.brands = m_window->findChild<ChoiceListView*>(u(info.brandList));
        }
        if (onPlatform(category)) {
            lists.platforms = m_window->findChild<ChoiceListView*>(u("平台列表框"));
        }
        const ModelRow& row = (*m_check)[i]->current;
        const std::vector<ChoiceRow> cells = modelChoiceRows(category, {row});
        m_choosing = category;
        m_chooser->choose(lists, m_lines[i].brand, cells.front().cells);
        return;
    }
    finish();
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
