/*
 * Builds the quote book window: a row of filters, a table of quotes, a row of action buttons and a
 * message label. Every filter change calls search(), which builds a QuoteQuery and resets the list
 * model. Each action calls QuoteBook and then refreshKeeping(), which reloads the list and puts
 * the current row back on the quote it acted on. Whenever the current row changes or the model
 * resets, updateActions() enables the buttons through the book's canChangeStatus/canDelete rules.
 * The label shows the row count, or the book's problem message while it has one. A file-level
 * QPointer holds the single window and becomes null once the window is deleted on close.
 */
#include "ui/book/quote_book_window.h"

#include "model/gbk.h"
#include "ui/book/quote_list_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The object name is the button's own text, so each button can be found by its label.
QPushButton* addButton(QWidget* parent, QBoxLayout* layout, const char* text) {
    auto* button = new QPushButton(u(text), parent);
    button->setObjectName(u(text));
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

// QPointer becomes null when the window is deleted, which happens because openQuoteBookWindow sets
// WA_DeleteOnClose; the next open then builds a new window.
QPointer<QuoteBookWindow> g_window;

// The filter's entries: every status, then each shown status.
const ShownStatus kFilterStatuses[] = {ShownStatus::Draft,    ShownStatus::Sent,       ShownStatus::Accepted,
                                       ShownStatus::Declined, ShownStatus::Superseded, ShownStatus::Expired};

} // namespace

QuoteBookWindow::QuoteBookWindow(QuoteBook& book, QWidget* parent) : QWidget(parent), m_book(book) {
    setObjectName(u("报价簿"));
    setWindowTitle(u("报价簿"));
    resize(940, 560);

    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    layout->addLayout(filters);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u("搜索框"));
    m_search->setPlaceholderText(u("单号、客户、电话、备注或型号"));
    m_search->setClearButtonEnabled(true);
    filters->addWidget(m_search, 1);
    m_status = new QComboBox(this);
    m_status->setObjectName(u("状态筛选"));
    m_status->addItem(u("全部状态"));
    // Entry 0 carries no data and means every status; each later entry stores int(ShownStatus) as
    // user data, which search() turns into a bit position.
    for (ShownStatus s : kFilterStatuses)
        m_status->addItem(fromGbk(shownStatusText(s)), int(s));
    filters->addWidget(m_status);
    m_byDate = new QCheckBox(u("日期从"), this);
    m_byDate->setObjectName(u("按日期"));
    filters->addWidget(m_byDate);
    // The range defaults to the 30 days ending today by the book's clock. Both date edits stay
    // disabled until the checkbox turns the range on.
    const QDate today = book.settings().now().date();
    m_from = new QDateEdit(today.addDays(-30), this);
    m_from->setObjectName(u("起始日期"));
    m_to = new QDateEdit(today, this);
    m_to->setObjectName(u("结束日期"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
    }
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(u("到"), this));
    filters->addWidget(m_to);

    m_model = new QuoteListModel(book, this);
    m_list = new QTableView(this);
    m_list->setObjectName(u("报价列表"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setStretchLastSection(false);
    const int widths[QuoteListModel::ColumnCount] = {190, 120, 110, 110, 80, 70, 60, 90};
    for (int c = 0; c < QuoteListModel::ColumnCount; ++c)
        m_list->setColumnWidth(c, widths[c]);
    // The filter catches keys on the list (Enter, Delete, Find, Up on the first row); the search
    // box gets the same filter further down.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    auto* actions = new QHBoxLayout;
    layout->addLayout(actions);
    m_open = addButton(this, actions, "打开");
    m_sent = addButton(this, actions, "标为已发出");
    m_accepted = addButton(this, actions, "标为已成交");
    m_declined = addButton(this, actions, "标为未成交");
    m_revise = addButton(this, actions, "修订");
    m_copy = addButton(this, actions, "复制为新报价");
    m_delete = addButton(this, actions, "删除草稿");
    actions->addStretch(1);
    m_message = new QLabel(this);
    m_message->setObjectName(u("报价簿提示"));
    layout->addWidget(m_message);

    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &QuoteBookWindow::search);
    connect(m_search, &QLineEdit::returnPressed, this, &QuoteBookWindow::openFirst);
    connect(m_status, &QComboBox::currentIndexChanged, this, &QuoteBookWindow::search);
    connect(m_byDate, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        search();
    });
    connect(m_from, &QDateEdit::dateChanged, this, &QuoteBookWindow::search);
    connect(m_to, &QDateEdit::dateChanged, this, &QuoteBookWindow::search);
    connect(m_list, &QTableView::doubleClicked, this, &QuoteBookWindow::openCurrent);
    // A row change and a model reset both re-check the buttons. rowsInserted comes only from
    // fetchMore appending a page, so only the count needs updating.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &QuoteBookWindow::updateActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &QuoteBookWindow::updateActions);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &QuoteBookWindow::showCount);
    connect(m_open, &QPushButton::clicked, this, &QuoteBookWindow::openCurrent);
    connect(m_sent, &QPushButton::clicked, this, &QuoteBookWindow::markSent);
    connect(m_accepted, &QPushButton::clicked, this, &QuoteBookWindow::markAccepted);
    connect(m_declined, &QPushButton::clicked, this, &QuoteBookWindow::askDeclineReason);
    connect(m_revise, &QPushButton::clicked, this, &QuoteBookWindow::reviseCurrent);
    connect(m_copy, &QPushButton::clicked, this, &QuoteBookWindow::copyCurrent);
    connect(m_delete, &QPushButton::clicked, this, &QuoteBookWindow::askDeleteDraft);
    // Saved elsewhere (the editor, another window): the list looks again, keeping its row.
    connect(&m_book, &QuoteBook::changed, this, [this] {
        // The current id is read before the model resets, because the reset drops the current
        // index.
        const std::optional<QuoteSummary> current = currentSummary();
        refreshKeeping(current ? current->id : QByteArray());
    });

    // With the search box as the focus proxy, window->setFocus in openQuoteBookWindow lands in the
    // search box.
    setFocusProxy(m_search);
    search();
}

QuoteBookWindow::~QuoteBookWindow() = default;

void QuoteBookWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->selectAll();
}

void QuoteBookWindow::search() {
    // A mask of 0 means no status filter. Any other entry sets the single bit at its status value:
    // an entry whose data is 3 gives 1u << 3 = 8.
    unsigned statuses = 0;
    if (m_status->currentIndex() > 0)
        statuses = 1u << m_status->currentData().toInt();
    QuoteQuery query(m_search->text(), statuses);
    // The date range joins the query only while the checkbox is on; otherwise from and to keep the
    // values QuoteQuery was built with.
    if (m_byDate->isChecked()) {
        query.from = m_from->date();
        query.to = m_to->date();
    }
    m_model->setQuery(query);
    // Shows the count unless the search left the book with a problem, in which case the problem's
    // message is shown.
    showProblem(!m_book.problem());
}

void QuoteBookWindow::refreshKeeping(const QByteArray& id) {
    m_model->refresh();
    // The row is -1 when no id is given or the id isn't among the rows just loaded (refresh loads
    // only the first page). The list then has no current row.
    const int row = id.isEmpty() ? -1 : m_model->rowOf(id);
    if (row >= 0)
        m_list->setCurrentIndex(m_model->index(row, 0));
    showProblem(!m_book.problem());
}

std::optional<QuoteSummary> QuoteBookWindow::currentSummary() const {
    const QModelIndex current = m_list->currentIndex();
    // Guards against an index that is stale after a reset.
    if (!current.isValid() || current.row() >= m_model->rowCount())
        return std::nullopt;
    return m_model->summaryAt(current.row());
}

std::optional<QuoteRecord> QuoteBookWindow::currentRecord() {
    const std::optional<QuoteSummary> summary = currentSummary();
    if (!summary)
        return std::nullopt;
    // The full record is fetched from the book rather than the summary; a failed lookup puts the
    // book's problem message in the label.
    std::optional<QuoteRecord> record = m_book.quote(summary->id);
    showProblem(record.has_value());
    return record;
}

void QuoteBookWindow::updateActions() {
    const std::optional<QuoteSummary> s = currentSummary();
    // A default record that carries only the summary's status and latest flag into the book's rule
    // checks.
    QuoteRecord probe;
    if (s) {
        probe.status = s->status;
        probe.latest = s->latest;
    }
    m_open->setEnabled(s.has_value());
    m_revise->setEnabled(s.has_value());
    m_copy->setEnabled(s.has_value());
    m_sent->setEnabled(s && canChangeStatus(probe, StatusChange::MarkSent));
    m_accepted->setEnabled(s && canChangeStatus(probe, StatusChange::MarkAccepted));
    m_declined->setEnabled(s && canChangeStatus(probe, StatusChange::MarkDeclined));
    m_delete->setEnabled(s && canDelete(probe));
    showCount();
}

void QuoteBookWindow::showCount() {
    // While the book has a problem, its message stays in the label instead of the count.
    if (m_book.problem())
        return;
    const int rows = m_model->rowCount();
    // When the model can fetch more, only the pages loaded so far are counted, and the text
    // invites scrolling for the rest.
    m_message->setText(m_model->canFetchMore({}) ? u("已列出 %1 份，往下翻看更多").arg(rows) : u("共 %1 份").arg(rows));
}

void QuoteBookWindow::showProblem(bool ok) {
    if (ok)
        showCount();
    else
        m_message->setText(m_book.problem().message);
}

// Enter in the search box opens the first row, whatever was current before.
void QuoteBookWindow::openFirst() {
    if (m_model->rowCount() == 0)
        return;
    m_list->setCurrentIndex(m_model->index(0, 0));
    openCurrent();
}

void QuoteBookWindow::openCurrent() {
    if (std::optional<QuoteRecord> record = currentRecord())
        emit quoteOpened(*record);
}

void QuoteBookWindow::markSent() {
    if (const std::optional<QuoteSummary> s = currentSummary()) {
        // The book's result decides the message; the list then reloads with this quote still
        // current.
        showProblem(m_book.markSent(s->id));
        refreshKeeping(s->id);
    }
}

void QuoteBookWindow::markAccepted() {
    if (const std::optional<QuoteSummary> s = currentSummary()) {
        showProblem(m_book.markAccepted(s->id));
        refreshKeeping(s->id);
    }
}

void QuoteBookWindow::askDeclineReason() {
    const std::optional<QuoteSummary> s = currentSummary();
    if (!s)
        return;
    // Window-modal and opened, not executed: no nested event loop.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(u("未成交原因"));
    dialog->setWindowTitle(u("未成交 ") + QString::fromLatin1(s->number));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(u("未成交的原因（必填）："), dialog));
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName(u("原因框"));
    layout->addWidget(reason);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(u("取消"));
    // OK stays disabled until the reason has non-blank text, so a decline always carries a reason.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    layout->addWidget(buttons);
    connect(reason, &QLineEdit::textChanged, dialog, [buttons](const QString& text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The id is copied now because the current row may change while the dialog is open.
    const QByteArray id = s->id;
    connect(dialog, &QDialog::accepted, this, [this, id, reason] {
        const QString text = reason->text().trimmed();
        // The text is checked again at accept time.
        if (text.isEmpty())
            return;
        showProblem(m_book.markDeclined(id, toGbk(text)));
        refreshKeeping(id);
    });
    dialog->open();
}

void QuoteBookWindow::reviseCurrent() {
    const std::optional<QuoteSummary> s = currentSummary();
    if (!s)
        return;
    // The book makes a new draft revision. The list moves to that revision's id before the signal
    // hands it to the caller.
    const std::optional<QuoteRecord> revised = m_book.revise(s->id);
    showProblem(revised.has_value());
    if (!revised)
        return;
    refreshKeeping(revised->id);
    emit quoteRevised(*revised);
}

void QuoteBookWindow::copyCurrent() {
    const std::optional<QuoteSummary> s = currentSummary();
    if (!s)
        return;
    const std::optional<QuoteRecord> copy = m_book.copyAsNew(s->id);
    showProblem(copy.has_value());
    if (!copy)
        return;
    refreshKeeping(copy->id);
    emit quoteCopied(*copy);
}

void QuoteBookWindow::askDeleteDraft() {
    const std::optional<QuoteSummary> s = currentSummary();
    QuoteRecord probe;
    // The rule is checked again because the Delete key reaches this method without going through
    // the button's enabled state.
    if (!s)
        return;
    probe.status = s->status;
    probe.latest = s->latest;
    if (!canDelete(probe))
        return;
    auto* box = new QMessageBox(QMessageBox::Question, u("删除草稿"),
                                u("删除草稿 %1？删除后不能恢复。").arg(QString::fromLatin1(s->number)),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(u("删除确认"));
    box->setDefaultButton(QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(u("删除"));
    box->button(QMessageBox::No)->setText(u("不删"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QByteArray id = s->id;
    // The row is kept so that after deleting, the selection stays at the same place, clamped to
    // the last row. Example: deleting row 5 of 6 leaves 5 rows, and min(5, 4) selects row 4.
    const int row = m_list->currentIndex().row();
    connect(box, &QMessageBox::finished, this, [this, box, id, row] {
        // No, Escape or closing the box leaves clickedButton other than Yes, so nothing is
        // deleted.
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        showProblem(m_book.deleteDraft(id));
        // The list refreshes by position rather than by id, since the deleted id no longer exists.
        m_model->refresh();
        if (m_model->rowCount() > 0)
            m_list->setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), 0));
    });
    box->open();
}

bool QuoteBookWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Down moves into the list only when it has rows; otherwise the key goes on to the line edit.
    if (watched == m_search && key->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        // Down from the search box goes to the list, on its first row.
        m_list->setFocus(Qt::TabFocusReason);
        if (!m_list->currentIndex().isValid())
            m_list->setCurrentIndex(m_model->index(0, 0));
        return true;
    }
    if (watched == m_list) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openCurrent();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            askDeleteDraft();
            return true;
        }
        // Find (Ctrl+F), or Up on the first row or with no current row (row -1), returns to the
        // search box with its text selected.
        if (key->matches(QKeySequence::Find) || (key->key() == Qt::Key_Up && m_list->currentIndex().row() <= 0)) {
            m_search->setFocus(Qt::ShortcutFocusReason);
            m_search->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QuoteBookWindow* currentQuoteBookWindow() {
    return g_window.data();
}

// Reuses the live window if there is one, clearing only the minimized bit of its state, then
// shows, raises and activates it.
QuoteBookWindow* openQuoteBookWindow(QuoteBook& book) {
    QuoteBookWindow* window = currentQuoteBookWindow();
    if (!window) {
        window = new QuoteBookWindow(book);
        window->setAttribute(Qt::WA_DeleteOnClose);
        g_window = window;
    }
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ShortcutFocusReason);
    return window;
}

} // namespace velnor
