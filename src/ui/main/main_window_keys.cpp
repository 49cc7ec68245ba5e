#include "ui/main/main_window_keys.h"

#include "model/categories.h"
#include "ui/main/choice_list_view.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabWidget>

namespace velnor {

namespace {

constexpr int kModelTextColumn = 1;

// The next page in direction `step` that the user could open with the mouse, wrapping around.
int pageAfter(const QTabWidget* pages, int step) {
    const int count = pages->count();
    int page = pages->currentIndex();
    for (int i = 0; i < count; ++i) {
        page = (page + step + count) % count;
        if (pages->isTabEnabled(page) && pages->isTabVisible(page)) {
            return page;
        }
    }
    return pages->currentIndex();
}

void turnPage(QTabWidget* pages, int step) {
    const int page = pageAfter(pages, step);
    if (page == pages->currentIndex()) {
        return;
    }
    QWidget* place = keyboardPlace(pages->widget(page));
    pages->setCurrentIndex(page);
    place->setFocus(Qt::OtherFocusReason);
}

bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Enter (or the keypad's Enter) on a brand list hands the keyboard to the page's model list. Pressed
// while the brand's models load (the brand list is disabled and nothing has the focus, so the key
// reaches the window), it does so when they are in.
class BrandEnterKey : public QObject {
public:
    BrandEnterKey(QWidget* window, QTabWidget* pages) : QObject(window), m_window(window), m_pages(pages) {
        window->installEventFilter(this);
    }
    void add(ChoiceListView* brands, ChoiceListView* models) {
        m_lists.insert(brands, {brands, models});
        brands->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            if (isEnter(event) && QApplication::focusWidget() == nullptr) {
                for (const Lists& lists : std::as_const(m_lists)) {
                    if (!lists.brands->isEnabled() && m_pages->currentWidget()->isAncestorOf(lists.brands)) {
                        m_pending = lists.brands;
                        return true;
                    }
                }
            }
            return false;
        }
        // Looked up, not cast: a list is still watched while its QWidget part is destroyed.
        const auto found = m_lists.constFind(watched);
        if (found == m_lists.cend()) {
            return false;
        }
        ChoiceListView* brands = found->brands;
        if (isEnter(event)) {
            m_pending = nullptr;
            found->models->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Seen before the list itself takes the keyboard back.
        if (event->type() == QEvent::EnabledChange && brands->isEnabled() && m_pending == brands) {
            m_pending = nullptr;
            if (brands->isVisible() && m_window->focusWidget() == nullptr) {
                found->models->setFocus(Qt::OtherFocusReason);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    QTabWidget* m_pages;
    struct Lists {
        ChoiceListView* brands;
        ChoiceListView* models; // the brand's page's model list
    };
    QHash<const QObject*, Lists> m_lists; // by the brand list, as watched
    ChoiceListView* m_pending = nullptr;
};

} // namespace

// The CPU page's brand list stays empty: its CPU list takes the keyboard.
QWidget* keyboardPlace(QWidget* page) {
    if (QWidget* last = page->focusWidget(); last != nullptr && last->isEnabled() && last->isVisibleTo(page)) {
        return last;
    }
    const QList<ChoiceListView*> lists = page->findChildren<ChoiceListView*>();
    for (ChoiceListView* list : lists) {
        if (list->isEnabled() && list->rowCount() > 0) {
            return list;
        }
    }
    return lists.isEmpty() ? page : lists.first();
}

void installMainWindowKeys(QWidget* window, QTabWidget* pages) {
    const struct {
        QKeyCombination keys;
        int step;
    } pageKeys[] = {{Qt::CTRL | Qt::Key_PageDown, 1},
                    {Qt::CTRL | Qt::Key_Tab, 1},
                    {Qt::CTRL | Qt::Key_PageUp, -1},
                    // Shift+Tab arrives as Backtab.
                    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1}};
    for (const auto& k : pageKeys) {
        auto* shortcut = new QShortcut(QKeySequence(k.keys), window);
        shortcut->setContext(Qt::WindowShortcut);
        const int step = k.step;
        QObject::connect(shortcut, &QShortcut::activated, pages, [pages, step] { turnPage(pages, step); });
    }

    auto* enterKey = new BrandEnterKey(window, pages);
    for (ComponentCategory category : tabOrder()) {
        const CategoryInfo& info = categoryInfo(category);
        const char* brandName = category == ComponentCategory::Cpu ? "超级列表框1" : info.brandList;
        auto* brands = window->findChild<ChoiceListView*>(QString::fromUtf8(brandName));
        auto* models = window->findChild<ChoiceListView*>(QString::fromUtf8(info.modelList));
        if (brands == nullptr || models == nullptr) {
            continue;
        }
        enterKey->add(brands, models);
        models->setSearchColumn(kModelTextColumn);
    }
}

} // namespace velnor
