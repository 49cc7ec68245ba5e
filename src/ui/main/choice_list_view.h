#pragma once

#include "ui/main/choice_list_model.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <cstdint>
#include <vector>

namespace velnor {

// A report-style list with one selected row at a time. GUI thread only.
// Its rows live in a ChoiceListModel (GBK bytes, decoded when shown). Columns of width 0 carry data for
// the program and are hidden.
//
// The choice event (choiceMade) follows the current row: a click on a row, an arrow key, type-ahead or
// chooseRow() selects the row first and then makes it current, so the event always reads the row chosen.
class ChoiceListView : public QTreeView {
    Q_OBJECT
public:
    struct Column {
        const char* header; // UTF-8
        int width;
    };
    ChoiceListView(const QString& objectName, const QList<Column>& columns, QWidget* parent = nullptr);

    // What the list shows in place of rows while it has none.
    enum class LoadState {
        Idle,    // nothing (never loaded, or emptied)
        Loading, // "正在加载…"
        Failed,  // "加载失败，按 F5 重试"
        Loaded,  // the empty text (see setEmptyText), or the rows
    };

    // Starts a load of the list's rows: empties the list, shows that it loads, and puts every load started
    // before out of date. The number returned is the load's own: its rows and its end are for this list
    // only while it is the latest (isCurrentLoad), so that a load a later choice has overtaken writes nothing.
    uint64_t startLoad();
    bool isCurrentLoad(uint64_t load) const { return load == m_load; }
    // The end of load `load`; nothing when it is out of date.
    void endLoad(uint64_t load, bool failed);
    // Empties the list and puts every load under way out of date; shows nothing in place of rows.
    void discardRows();
    LoadState loadState() const { return m_loadState; }
    // Shown when a load that went well brought no rows; empty by default.
    void setEmptyText(const QString& text);
    // What the list shows in place of rows, or empty when it shows rows or nothing.
    QString placeholderText() const;

    // Whether Space and Enter on the chosen row choose it again, as a click on it does. Off by default.
    void setKeysChooseAgain(bool on) { m_keysChooseAgain = on; }

    // Appends rows at the end, in one insert; no choice event.
    void appendRows(const std::vector<ChoiceRow>& rows);
    void appendRows(std::vector<ChoiceRow>::const_iterator begin, std::vector<ChoiceRow>::const_iterator end);
    // Empties the list; no choice event.
    void clearRows();
    // A cell of the current row, which is the first selected row; empty when none is selected.
    QByteArray currentText(int column) const;
    int rowCount() const { return m_model->rowCount(); }
    int columnCount() const { return m_model->columnCount(); }
    QByteArray rowText(int row, int column) const { return m_model->bytes(row, column); }

    // Chooses `row` as a click on it does: selects it and makes it current, raising the choice event when
    // the current row changes (not when it is the current row already), and scrolls it into view. The
    // focus stays where it is. False, and nothing changes, when the list has no such row.
    bool chooseRow(int row);
    // Chooses the current row again, as a click on it does: selects it and raises the choice event. False, and
    // nothing happens, when there is no current row.
    bool chooseAgain();

    // The column that typed text is matched against (type-ahead); 0 unless set.
    void setSearchColumn(int column) { m_searchColumn = column; }
    int searchColumn() const { return m_searchColumn; }
    // Type-ahead: chooses the next row, from the current one and wrapping, whose search-column text starts
    // with the text typed so far, or failing that contains it (case-insensitive). Typing the same
    // character again steps on to the next row that starts with it.
    void keyboardSearch(const QString& search) override;

signals:
    // A row was chosen: it gained the focus (mouse or keyboard), or the user clicked the chosen row again (or
    // pressed Space or Enter on it, see setKeysChooseAgain). chooseRow() on the current row raises nothing.
    void choiceMade();
    // Delete was pressed in the list.
    void removeRequested();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseRowUnderPointer(const QModelIndex& index);
    bool typingGoesOn() const;
    int findRow(const QString& text, int from) const;
    int lastFullyVisibleRow() const;

    ChoiceListModel* m_model;
    int m_searchColumn = 0;
    QString m_typed;
    QElapsedTimer m_sinceTyped;
    // Set when the list is disabled while it has the focus: it takes the focus back when enabled again.
    bool m_regainFocus = false;
    bool m_keysChooseAgain = false;
    uint64_t m_load = 0;
    LoadState m_loadState = LoadState::Idle;
    QString m_emptyText;
    // Meanwhile: the control the toolkit gave the focus to when the window became active (the first of the tab
    // chain, as nothing had the focus), unless the user has put the focus somewhere since.
    QPointer<QWidget> m_focusOfActivation;
};

} // namespace velnor
