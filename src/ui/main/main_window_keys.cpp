#include "ui/main/main_window_keys.h"

#include "model/categories.h"
#include "ui/main/choice_list_view.h"

#include <QApplication>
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

// Where the keyboard goes on a page: the control it last had there, else the first list with rows
// (the CPU page's brand list stays empty), else the first list.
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

void turnPage(QTabWidget* pages, int step) {
    const int page = pageAfter(pages, step);
    if (page == pages->currentIndex()) {
        return;
    }
    QWidget* place = keyboardPlace(pages->widget(page));
    pages->setCurrentIndex(page);
    place->setFocus(Qt::OtherFocusReason);
}

// Enter (or the keypad's Enter) on a brand list hands the keyboard to the page's model list.
class BrandEnterKey : public QObject {
public:
    BrandEnterKey(QWidget* brands, QWidget* models) : QObject(brands), m_models(models) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        m_models->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    QWidget* m_models;
};

} // namespace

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

    for (ComponentCategory category : tabOrder()) {
        const CategoryInfo& info = categoryInfo(category);
        const char* brandName = category == ComponentCategory::Cpu ? "超级列表框1" : info.brandList;
        auto* brands = window->findChild<ChoiceListView*>(QString::fromUtf8(brandName));
        auto* models = window->findChild<ChoiceListView*>(QString::fromUtf8(info.modelList));
        if (brands == nullptr || models == nullptr) {
            continue;
        }
        brands->installEventFilter(new BrandEnterKey(brands, models));
        models->setSearchColumn(kModelTextColumn);
    }
}

} // namespace velnor
