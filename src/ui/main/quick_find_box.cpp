/*
 * A floating frame with a typing line, a hint label and a row list over a ChoiceListModel, shown
 * over a given rectangle. The keyboard stays on the typing line: an event filter there passes the
 * arrow and page keys to the list and turns Enter and Escape into signals. A click on a row emits
 * rowClicked. If that click hid the box, SecondClickGuard is armed so the second click of a double
 * click does not land on whatever lay beneath. The list viewport's mouse release is recorded
 * first, so the guard knows the spot.
 */
#include "ui/main/quick_find_box.h"

#include "ui/common/widget_of.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Brand, model, price, warranty: as wide as the brand and model lists the box covers allow.
constexpr int kColumnWidths[] = {90, 330, 55, 55};

} // namespace

// A click on a part closes the box; the second click of a double click then lands on the list that was
// beneath it and would choose there. For the length of a double click after the box has closed this way,
// a press near the same spot on the same window is dropped, with its release.
class QuickFindBox::SecondClickGuard : public QObject {
public:
    explicit SecondClickGuard(QWidget* box) : QObject(box), m_box(box) {}

    void clickedAt(const QPoint& global) { m_at = global; }
    // The filter watches every object in the application, but only until the double-click interval
    // ends or until one press or release has been dropped.
    void arm() {
        m_since.start();
        m_dropRelease = false;
        qApp->installEventFilter(this);
        // If no press was dropped in time, the filter goes; if one was, it stays until the
        // matching release removes it.
        QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
            if (!m_dropRelease) {
                qApp->removeEventFilter(this);
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease) {
            return false;
        }
        QWidget* widget = widgetOf(watched);
        // Events whose target maps to no widget, or to a widget in another window, pass untouched.
        if (widget == nullptr || widget->window() != m_box->window()) {
            return false;
        }
        // A release is dropped only after its press was, and then the guard stops watching: it
        // drops at most one press and one release.
        if (type == QEvent::MouseButtonRelease) {
            if (!m_dropRelease) {
                return false;
            }
            qApp->removeEventFilter(this);
            return true;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        // Both time and distance must hold: with a distance of 5, a press at (102, 201) after a
        // click at (100, 200) has a Manhattan length of 3 and is dropped; a press at (110, 200) is
        // not.
        m_dropRelease = m_since.elapsed() <= QApplication::doubleClickInterval() &&
                        (mouse->globalPosition().toPoint() - m_at).manhattanLength() <= near;
        if (!m_dropRelease) {
            qApp->removeEventFilter(this);
        }
        return m_dropRelease;
    }

private:
    QWidget* m_box;
    QPoint m_at;
    QElapsedTimer m_since;
    bool m_dropRelease = false;
};

QuickFindBox::QuickFindBox(QWidget* parent)
    : QFrame(parent), m_text(new QLineEdit(this)), m_hint(new QLabel(this)), m_results(new QTreeView(this)),
      m_model(new ChoiceListModel({u("品牌"), u("型号"), u("价格"), u("保修")}, this)),
      m_secondClick(new SecondClickGuard(this)) {
    setObjectName(u("快速查找"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);

    m_text->setObjectName(u("快速查找框"));
    m_text->setClearButtonEnabled(true);
    m_text->installEventFilter(this);
    m_hint->setObjectName(u("快速查找提示"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_results->setObjectName(u("快速查找列表框"));
    m_results->setModel(m_model);
    // The keyboard stays on the typing line; the arrow keys reach the list from there.
    m_results->setFocusPolicy(Qt::NoFocus);
    m_results->setRootIsDecorated(false);
    m_results->setItemsExpandable(false);
    m_results->setUniformRowHeights(true);
    m_results->setAllColumnsShowFocus(true);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_results->header()->setStretchLastSection(false);
    m_results->header()->setSectionsMovable(false);
    for (int c = 0; c < int(std::size(kColumnWidths)); ++c) {
        m_results->setColumnWidth(c, kColumnWidths[c]);
    }
    m_results->viewport()->installEventFilter(this);
    connect(m_results, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            emit rowClicked(index.row());
            // rowClicked can close the box before it returns; only a click that hid the box arms
            // the guard.
            if (!isVisible()) {
                m_secondClick->arm();
            }
        }
    });
    connect(m_text, &QLineEdit::textChanged, this, &QuickFindBox::textChanged);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_text, 3);
    top->addWidget(m_hint, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addWidget(m_results, 1);
    hide();
}

void QuickFindBox::start(const QRect& place, const QString& prompt) {
    // Blocked so that clearing the line emits no textChanged while the box opens.
    const QSignalBlocker quiet(m_text);
    m_text->clear();
    m_text->setPlaceholderText(prompt);
    m_model->clear();
    m_hint->clear();
    setGeometry(place);
    show();
    raise();
    m_text->setFocus(Qt::ShortcutFocusReason);
}

void QuickFindBox::focusText() {
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

QString QuickFindBox::text() const {
    return m_text->text();
}

void QuickFindBox::setText(const QString& text) {
    m_text->setText(text);
}

void QuickFindBox::setRows(const std::vector<ChoiceRow>& rows) {
    m_model->clear();
    m_model->append(rows.begin(), rows.end());
    // The first row becomes current, so Enter picks it at once; with no rows none is made current
    // and currentRow() gives -1.
    if (!rows.empty()) {
        m_results->setCurrentIndex(m_model->index(0, 0));
    }
    m_results->scrollToTop();
}

int QuickFindBox::rowCount() const {
    return m_model->rowCount();
}

int QuickFindBox::currentRow() const {
    const QModelIndex current = m_results->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void QuickFindBox::setHint(const QString& hint) {
    m_hint->setText(hint);
}

bool QuickFindBox::eventFilter(QObject* watched, QEvent* event) {
    // The viewport sees the release before the view emits clicked from it, so the spot is recorded
    // before arm() runs.
    if (watched == m_results->viewport() && event->type() == QEvent::MouseButtonRelease) {
        m_secondClick->clickedAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    }
    if (watched != m_text || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked so that keypad arrows and the keypad Enter count as unmodified.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (held == Qt::NoModifier) {
            // The list moves its current row as it would with the keyboard of its own.
            QKeyEvent moved(QEvent::KeyPress, key->key(), Qt::NoModifier);
            QApplication::sendEvent(m_results, &moved);
            return true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (held == Qt::NoModifier) {
            emit enterPressed();
            return true;
        }
        break;
    case Qt::Key_Escape:
        // Escape closes whatever modifiers are held.
        emit escapePressed();
        return true;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace velnor
