#pragma once

// The "报价簿" window: one search box over number, customer, phone, note and model texts, filters by status
// and date, the quotes newest first, and the book's actions (mark sent, accepted, declined with a reason,
// revise, copy as a new quote, delete a draft). Opening, revising and copying hand the quote to the caller
// through signals; what the windows then do with it is the caller's. GUI thread only: the window mirrors
// what QuoteBook answers and keeps nothing of its own.

#include "book/quote_book.h"
#include "book/quote_record.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

Q_DECLARE_METATYPE(velnor::QuoteRecord)

namespace velnor {

class QuoteListModel;

class QuoteBookWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuoteBookWindow(QuoteBook& book, QWidget* parent = nullptr);
    ~QuoteBookWindow() override;

    QuoteListModel* listModel() const { return m_model; }
    // The revision of the current row, or nothing.
    std::optional<QuoteSummary> currentSummary() const;

    void openCurrent();
    void openFirst();
    void markSent();
    void markAccepted();
    void askDeclineReason(); // a small window-modal dialog; declines once a reason is given
    void reviseCurrent();
    void copyCurrent();
    void askDeleteDraft(); // asks first (window-modal), then deletes

signals:
    // Enter or a double-click: the revision as the book holds it.
    void quoteOpened(const velnor::QuoteRecord& record);
    // The new draft revision made from the current one, to be opened as the working quote.
    void quoteRevised(const velnor::QuoteRecord& record);
    // The new draft (a number of its own, no customer) copied from the current one.
    void quoteCopied(const velnor::QuoteRecord& record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void search();
    void refreshKeeping(const QByteArray& id);
    void updateActions();
    void showProblem(bool ok);
    void showCount();
    std::optional<QuoteRecord> currentRecord();

    QuoteBook& m_book;
    QuoteListModel* m_model = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_status = nullptr;
    QCheckBox* m_byDate = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableView* m_list = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_sent = nullptr;
    QPushButton* m_accepted = nullptr;
    QPushButton* m_declined = nullptr;
    QPushButton* m_revise = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_message = nullptr;
};

// The one book window of the program: made at the first call, shown, raised, its search box focused.
QuoteBookWindow* openQuoteBookWindow(QuoteBook& book);
QuoteBookWindow* currentQuoteBookWindow();

} // namespace velnor
