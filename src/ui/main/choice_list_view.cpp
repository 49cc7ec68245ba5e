#include "ui/main/choice_list_view.h"

#include "ui/common/widget_of.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velnor {

namespace {

QStringList headerTexts(const QList<ChoiceListView::Column>& columns) {
    QStringList headers;
    for (const ChoiceListView::Column& column : columns) {
        headers.append(QString::fromUtf8(column.header));
    }
    return headers;
}

} // namespace

ChoiceListView::ChoiceListView(const QString& objectName, const QList<Column>& columns, QWidget* parent)
    : QTreeView(parent), m_model(new ChoiceListModel(headerTexts(columns), this)) {
    setObjectName(objectName);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Columns have the form's fixed widths; a scroll bar would only cover the last row.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, columns[i].width);
        setColumnHidden(i, columns[i].width == 0);
    }
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) {
                    emit choiceMade();
                }
            });
}

uint64_t ChoiceListView::startLoad() {
    clearRows();
    m_loadState = LoadState::Loading;
    viewport()->update();
    return ++m_load;
}

void ChoiceListView::endLoad(uint64_t load, bool failed) {
    if (!isCurrentLoad(load)) {
        return;
    }
    m_loadState = failed ? LoadState::Failed : LoadState::Loaded;
    viewport()->update();
}

void ChoiceListView::discardRows() {
    clearRows();
    ++m_load;
    m_loadState = LoadState::Idle;
    viewport()->update();
}

void ChoiceListView::setEmptyText(const QString& text) {
    m_emptyText = text;
    viewport()->update();
}

QString ChoiceListView::placeholderText() const {
    if (rowCount() > 0) {
        return {};
    }
    switch (m_loadState) {
    case LoadState::Loading:
        return QString::fromUtf8("正在加载…");
    case LoadState::Failed:
        return QString::fromUtf8("加载失败，按 F5 重试");
    case LoadState::Loaded:
        return m_emptyText;
    case LoadState::Idle:
        break;
    }
    return {};
}

void ChoiceListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    QString text = placeholderText();
    if (text.isEmpty()) {
        return;
    }
    // An empty list says why it is empty: loading, failed, or nothing to list.
    QPainter painter(viewport());
    painter.setPen(m_loadState == LoadState::Failed ? QColor(0xa0, 0x10, 0x10)
                                                    : palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(4, 6, -4, -4);
    // Too long for a narrow list (a brand list): broken after its comma rather than before its last character.
    if (fontMetrics().horizontalAdvance(text) > area.width()) {
        text.replace(QString::fromUtf8("，"), QString::fromUtf8("，\n"));
    }
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void ChoiceListView::appendRows(const std::vector<ChoiceRow>& rows) {
    appendRows(rows.begin(), rows.end());
}

void ChoiceListView::appendRows(std::vector<ChoiceRow>::const_iterator begin,
                                std::vector<ChoiceRow>::const_iterator end) {
    m_model->append(begin, end);
}

void ChoiceListView::clearRows() {
    const bool wasBlocked = blockSignals(true);
    m_model->clear();
    blockSignals(wasBlocked);
}

QByteArray ChoiceListView::currentText(int column) const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first < 0 ? QByteArray() : m_model->bytes(first, column);
}

bool ChoiceListView::chooseRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return false;
    }
    const QModelIndex index = m_model->index(row, 0);
    // Selected before it becomes current, so that the choice event reads this row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    return true;
}

void ChoiceListView::chooseRowUnderPointer(const QModelIndex& index) {
    if (!index.isValid() || index.row() == currentIndex().row()) {
        return;
    }
    // The row stays under the pointer: no scrolling while the button is down.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(m_model->index(index.row(), 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setAutoScroll(autoScroll);
}

bool ChoiceListView::chooseAgain() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return false;
    }
    // Selected first (it may have lost its selection), so that the choice reads this row.
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit choiceMade();
    return true;
}

void ChoiceListView::mousePressEvent(QMouseEvent* event) {
    // Any click on a row chooses that row, whatever keys are held. The view itself would make the row
    // current before selecting it, so the choice would read the row selected before the click.
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click on the chosen row chooses it again: a part taken out of the quote comes back, a brand or platform
    // loads again.
    const bool again = event->button() == Qt::LeftButton && index.isValid() && index.row() == currentIndex().row();
    chooseRowUnderPointer(index);
    QTreeView::mousePressEvent(event);
    if (again) {
        chooseAgain();
    }
}

bool ChoiceListView::typingGoesOn() const {
    return !m_typed.isEmpty() && m_sinceTyped.isValid() &&
           m_sinceTyped.elapsed() <= QApplication::keyboardInputInterval();
}

void ChoiceListView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Delete) {
            emit removeRequested();
            event->accept();
            return;
        }
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // A space typed within a model's name goes on with the type-ahead.
        const bool space = event->key() == Qt::Key_Space && !typingGoesOn();
        if (m_keysChooseAgain && (enter || space) && currentIndex().isValid()) {
            chooseAgain();
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void ChoiceListView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the button down chooses each row passed over, as the arrow keys do.
    if (event->buttons() & Qt::LeftButton) {
        chooseRowUnderPointer(indexAt(event->position().toPoint()));
    }
    QTreeView::mouseMoveEvent(event);
}

QItemSelectionModel::SelectionFlags ChoiceListView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    // One chosen row at a time, always one once chosen: Ctrl with a click or Space does not unselect it.
    QItemSelectionModel::SelectionFlags flags = QTreeView::selectionCommand(index, event);
    if (flags.testFlag(QItemSelectionModel::Deselect)) {
        flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return flags;
}

QModelIndex ChoiceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (currentIndex().isValid() || rowCount() == 0) {
        return QTreeView::moveCursor(action, modifiers);
    }
    // No current row yet. The tree view would start from the first row whatever the key; here each key
    // goes where it says.
    const QModelIndex top = indexAt(QPoint(0, 0));
    switch (action) {
    case MoveDown:
    case MoveUp:
    case MoveHome:
        return m_model->index(0, 0);
    case MoveEnd:
        return m_model->index(rowCount() - 1, 0);
    case MovePageUp:
        return m_model->index(top.isValid() ? top.row() : 0, 0);
    case MovePageDown:
        return m_model->index(lastFullyVisibleRow(), 0);
    default: // sideways, or Tab between cells: no row to go to
        return {};
    }
}

int ChoiceListView::lastFullyVisibleRow() const {
    const int height = viewport()->height();
    const QModelIndex bottom = indexAt(QPoint(0, height - 1));
    if (!bottom.isValid()) {
        return rowCount() - 1; // the rows end above the bottom of the view
    }
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (visualRect(bottom).bottom() >= height && top.isValid() && bottom.row() > top.row()) {
        return bottom.row() - 1;
    }
    return bottom.row();
}

void ChoiceListView::keyboardSearch(const QString& search) {
    const int rows = rowCount();
    if (rows == 0 || search.isEmpty()) {
        return;
    }
    const bool continuing = m_sinceTyped.isValid() && m_sinceTyped.elapsed() <= QApplication::keyboardInputInterval();
    m_sinceTyped.start();
    m_typed = continuing ? m_typed + search : search;

    // A new search starts after the current row; more of the same search may still match it.
    bool skipCurrent = !continuing;
    QString wanted = m_typed;
    if (m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size()) {
        wanted = m_typed.back();
        skipCurrent = true;
    }
    const int current = currentIndex().row();
    const int from = current < 0 ? 0 : (skipCurrent ? (current + 1) % rows : current);
    const int row = findRow(wanted, from);
    if (row >= 0) {
        chooseRow(row);
    }
}

int ChoiceListView::findRow(const QString& text, int from) const {
    // A row that starts with the text wins over one before it that only contains it.
    const int rows = rowCount();
    int containing = -1;
    for (int i = 0; i < rows; ++i) {
        const int row = (from + i) % rows;
        const QString cell = m_model->text(row, m_searchColumn);
        if (cell.startsWith(text, Qt::CaseInsensitive)) {
            return row;
        }
        if (containing < 0 && cell.contains(text, Qt::CaseInsensitive)) {
            containing = row;
        }
    }
    return containing;
}

void ChoiceListView::focusInEvent(QFocusEvent* event) {
    if (m_regainFocus) {
        qApp->removeEventFilter(this);
    }
    m_regainFocus = false;
    // Gaining the focus gives no row the focus: the view would make the first row current, and so choose
    // it without selecting it. An explicitly set (empty) current index stops that; the selection stays.
    if (!currentIndex().isValid()) {
        const QItemSelection selected = selectionModel()->selection();
        setCurrentIndex(QModelIndex());
        selectionModel()->select(selected, QItemSelectionModel::Select);
    }
    QTreeView::focusInEvent(event);
    // Text from an input method (Chinese brand and model names) goes to type-ahead as typed keys do.
    setAttribute(Qt::WA_InputMethodEnabled, true);
}

bool ChoiceListView::focusNextPrevChild(bool next) {
    // Disabling a widget that has the focus passes the focus on through this call. The keyboard stays with
    // this list instead: nothing has the focus until the list, enabled again, takes it back.
    if (!isEnabled()) {
        if (!m_regainFocus) {
            m_regainFocus = true;
            m_focusOfActivation = nullptr;
            qApp->installEventFilter(this);
        }
        return false;
    }
    return QTreeView::focusNextPrevChild(next);
}

void ChoiceListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && isEnabled() && m_regainFocus) {
        m_regainFocus = false;
        qApp->removeEventFilter(this);
        // Not if the user has put the focus somewhere meanwhile, or turned to another page. The window becoming
        // active meanwhile (a click on a window that was not, or the user coming back to it) does not count: the
        // toolkit then hands the focus to the first control of the tab chain by itself.
        QWidget* focus = window()->focusWidget();
        if (isVisible() && (focus == nullptr || focus == m_focusOfActivation)) {
            setFocus(Qt::OtherFocusReason);
        }
        m_focusOfActivation = nullptr;
    }
}

// Installed on the application only while the list waits to take the focus back.
bool ChoiceListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn || watched == this)
        return false;
    if (QWidget* widget = widgetOf(watched); widget != nullptr && widget->window() == window()) {
        const bool byActivation = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
        m_focusOfActivation = byActivation ? widget : nullptr;
    }
    return false;
}

} // namespace velnor
