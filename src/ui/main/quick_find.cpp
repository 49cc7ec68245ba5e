#include "ui/main/quick_find.h"

#include "model/gbk.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/found_part_chooser.h"
#include "ui/main/main_window_keys.h"
#include "ui/main/quick_find_box.h"

#include <QApplication>
#include <QTabWidget>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool onPlatform(ComponentCategory category) {
    return category == ComponentCategory::Zb || category == ComponentCategory::Cpu;
}

// The cells of `row` as the category's model list holds them.
QList<QByteArray> modelCells(ComponentCategory category, const ModelRow& row) {
    return modelChoiceRows(category, {row}).front().cells;
}

std::vector<ChoiceRow> boxRows(const std::vector<FoundPart>& found) {
    std::vector<ChoiceRow> rows;
    rows.reserve(found.size());
    for (const FoundPart& part : found) {
        rows.push_back(makeChoiceRow({part.brand, part.row.model, part.row.price, part.row.warranty}));
    }
    return rows;
}

} // namespace

QuickFind::QuickFind(QWidget* window, QTabWidget* pages, std::shared_ptr<GuiPoster> poster,
                     std::function<ConnectionSettings()> settings)
    : QObject(window), m_window(window), m_pages(pages), m_poster(std::move(poster)), m_settings(std::move(settings)),
      m_box(new QuickFindBox(window)), m_chooser(new FoundPartChooser(this)) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(kTypingPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &QuickFind::startSearch);
    connect(m_box, &QuickFindBox::textChanged, this, &QuickFind::textChanged);
    connect(m_box, &QuickFindBox::enterPressed, this, &QuickFind::enterPressed);
    connect(m_box, &QuickFindBox::rowClicked, this, &QuickFind::choose);
    connect(m_box, &QuickFindBox::escapePressed, this, [this] { close(Focus::Back); });
    connect(m_chooser, &FoundPartChooser::finished, this, &QuickFind::choiceFinished);
    connect(m_chooser, &FoundPartChooser::notListed, this, &QuickFind::pickNotListed);
    // The box belongs to its page, and to the keyboard: it goes when either goes elsewhere.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { close(Focus::Page); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (isOpen() && now != nullptr && now != m_box && !m_box->isAncestorOf(now)) {
            close(Focus::Stay);
        }
    });
}

bool QuickFind::isOpen() const {
    return m_category.has_value();
}

std::optional<ComponentCategory> QuickFind::pageCategory() const {
    const int page = m_pages->currentIndex();
    for (ComponentCategory category : tabOrder()) {
        if (categoryInfo(category).tabPage == page) {
            return category;
        }
    }
    return std::nullopt;
}

void QuickFind::open() {
    if (isOpen()) {
        m_box->focusText();
        return;
    }
    const std::optional<ComponentCategory> category = pageCategory();
    if (!category) {
        return;
    }
    const CategoryInfo& info = categoryInfo(*category);
    const char* brandName = *category == ComponentCategory::Cpu ? "超级列表框1" : info.brandList;
    auto* brands = m_window->findChild<ChoiceListView*>(u(brandName));
    auto* models = m_window->findChild<ChoiceListView*>(u(info.modelList));
    if (brands == nullptr || models == nullptr) {
        return;
    }
    // Over the page's brand and model lists: the picture beside them and the summary grid below stay in
    // view.
    const QRect place = QRect(brands->mapTo(m_window, QPoint(0, 0)), brands->size())
                            .united(QRect(models->mapTo(m_window, QPoint(0, 0)), models->size()));
    const QString prompt =
        (onPlatform(*category) ? u("在所选平台的") : u("在各品牌的")) + u(info.tabText) + u("中查找型号");

    m_returnFocus = QApplication::focusWidget();
    if (m_returnFocus == nullptr) {
        // A list that had the keyboard when its choice started a load keeps it, though nothing has the
        // focus meanwhile (ChoiceListView).
        for (ChoiceListView* list : m_pages->currentWidget()->findChildren<ChoiceListView*>()) {
            if (!list->isEnabled()) {
                m_returnFocus = list;
                break;
            }
        }
    }
    m_category = category;
    ++m_edit;
    m_shownEdit = m_edit;
    m_found.clear();
    m_enterPending = false;
    m_pickMissed = false;
    m_box->start(place, prompt);
}

void QuickFind::pickNotListed() {
    // The part was found, but its brand or its row is not in the lists: the catalogue has changed since. The
    // box comes back with the same text, searched again, and says so; unless the user has gone to another page.
    if (pageCategory() != m_pickedCategory) {
        return;
    }
    if (!isOpen()) {
        open();
        if (!isOpen()) {
            return;
        }
        m_box->setText(m_pickedText);
    }
    m_pickMissed = true;
    m_box->setHint(kPickMissed);
}

QString QuickFind::hintAfter(const QString& outcome) const {
    if (!m_pickMissed) {
        return outcome;
    }
    return outcome.isEmpty() ? kPickMissed : kPickMissed + u("；") + outcome;
}

void QuickFind::close(Focus focus) {
    if (!isOpen()) {
        return;
    }
    m_category.reset();
    ++m_edit; // rows still on their way are for nobody now
    m_pause.stop();
    m_searchAgain = false;
    m_enterPending = false;
    m_pickMissed = false;
    m_found.clear();
    // The keyboard moves before the box hides, so that it takes no detour.
    const bool hadFocus = m_box->isAncestorOf(QApplication::focusWidget());
    QWidget* back = m_returnFocus;
    if (focus == Focus::Back && back != nullptr && back->isVisible()) {
        if (back->isEnabled()) {
            back->setFocus(Qt::OtherFocusReason);
        } else if (hadFocus) {
            // Still loading: the list takes the keyboard back when its load has ended.
            QApplication::focusWidget()->clearFocus();
        }
    } else if (focus == Focus::Page && hadFocus) {
        keyboardPlace(m_pages->currentWidget())->setFocus(Qt::OtherFocusReason);
    }
    m_box->hide();
}

void QuickFind::textChanged() {
    ++m_edit;
    m_enterPending = false;
    m_pickMissed = false;
    const QString text = m_box->text();
    // Nothing to look for, or a character no catalogue text can hold: no statement.
    if (text.trimmed().isEmpty() || fromGbk(toGbk(text)) != text) {
        m_pause.stop();
        m_searchAgain = false;
        m_shownEdit = m_edit;
        m_found.clear();
        m_box->setRows({});
        m_box->setHint(text.trimmed().isEmpty() ? QString() : u("没有找到"));
        return;
    }
    m_pause.start();
}

void QuickFind::startSearch() {
    m_pause.stop();
    if (!isOpen()) {
        return;
    }
    if (m_running) {
        m_searchAgain = true;
        return;
    }
    m_searchAgain = false;
    const ComponentCategory category = *m_category;
    const QByteArray typed = toGbk(m_box->text());
    QByteArray platform;
    if (onPlatform(category)) {
        if (auto* platforms = m_window->findChild<ChoiceListView*>(u("平台列表框"))) {
            platform = platforms->currentText(0);
        }
    }
    const ConnectionSettings settings = m_settings();
    SearchReport report = m_reportStart ? m_reportStart() : SearchReport();
    const uint64_t edit = m_edit;
    m_running = true;
    emit searchStarted(typed);

    QPointer<QuickFind> self(this);
    std::shared_ptr<GuiPoster> poster = m_poster;
    startWorker([=] {
        std::optional<LoadError> error;
        std::vector<FoundPart> found = findParts(settings, category, typed, platform, &error);
        poster->post([=, found = std::move(found)]() mutable {
            if (report) {
                report(error);
            }
            if (self != nullptr) {
                self->searchEnded(edit, typed, std::move(found), error.has_value());
            }
        });
    });
}

void QuickFind::searchEnded(uint64_t edit, const QByteArray& typed, std::vector<FoundPart> found, bool failed) {
    m_running = false;
    if (isOpen() && edit == m_edit) {
        m_shownEdit = edit;
        m_found = std::move(found);
        m_box->setRows(boxRows(m_found));
        const int count = int(m_found.size());
        m_box->setHint(hintAfter(failed                      ? QString()
                                 : count == 0                ? u("没有找到")
                                 : count >= kPartSearchLimit ? u("只列出前%1个").arg(kPartSearchLimit)
                                                             : u("找到%1个").arg(count)));
        emit resultsShown(typed, count);
        if (m_enterPending) {
            m_enterPending = false;
            if (m_box->currentRow() >= 0) {
                choose(m_box->currentRow());
            }
        }
        return;
    }
    if (m_searchAgain) {
        startSearch();
    }
}

void QuickFind::enterPressed() {
    if (m_shownEdit != m_edit) {
        // Typed faster than the search: Enter takes effect when the rows of the text typed are in.
        m_enterPending = true;
        if (m_pause.isActive()) {
            startSearch();
        }
        return;
    }
    if (m_box->currentRow() >= 0) {
        choose(m_box->currentRow());
    }
}

void QuickFind::choose(int row) {
    if (!isOpen() || row < 0 || size_t(row) >= m_found.size()) {
        return;
    }
    const ComponentCategory category = *m_category;
    const FoundPart part = m_found[size_t(row)];
    const CategoryInfo& info = categoryInfo(category);
    m_pickedCategory = category;
    m_pickedText = m_box->text();
    FoundPartChooser::Lists lists;
    lists.models = m_window->findChild<ChoiceListView*>(u(info.modelList));
    if (category != ComponentCategory::Cpu) {
        lists.brands = m_window->findChild<ChoiceListView*>(u(info.brandList));
    }
    if (onPlatform(category)) {
        lists.platforms = m_window->findChild<ChoiceListView*>(u("平台列表框"));
    }
    // The keyboard goes where the part is chosen, so that the arrow keys then step to its neighbours; it
    // leaves the box before the box hides, so that it takes no detour.
    if (lists.models != nullptr) {
        lists.models->setFocus(Qt::OtherFocusReason);
    }
    close(Focus::Stay);
    m_chooser->choose(lists, part.brand, modelCells(category, part.row));
}

} // namespace velnor
