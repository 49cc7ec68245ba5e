#pragma once

// The small "存入报价簿" dialog: customer name, phone, note and valid days, all optional. Saving hands the
// working quote and the fields to QuoteBook (a new quote, the draft in place, or a new revision, as the book
// decides) and shows the number given. Opened window-modal with open(), never exec(): no nested event loop.
// GUI thread only.

#include "book/quote_book.h"
#include "book/working_quote.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velnor {

class SaveToBookDialog : public QDialog {
    Q_OBJECT
public:
    // The fields start as QuoteBook::fieldsFor(quote) gives them.
    SaveToBookDialog(QuoteBook& book, WorkingQuote quote, QWidget* parent = nullptr);

    // What the fields hold now, GBK; nothing when a field holds characters GBK cannot keep.
    std::optional<CustomerFields> fields() const;
    // Saves (once); the number or the reason it failed shows in the dialog.
    void save();
    const std::optional<SaveOutcome>& outcome() const { return m_outcome; }

signals:
    // The quote is in the book: the caller's working quote now comes from this revision.
    void saved(const velnor::SaveOutcome& outcome);

private:
    QuoteBook& m_book;
    WorkingQuote m_quote;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_note = nullptr;
    QSpinBox* m_validDays = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    std::optional<SaveOutcome> m_outcome;
};

// Makes the dialog for the working quote and opens it (window-modal over `parent`); it deletes itself on close.
SaveToBookDialog* openSaveToBookDialog(QuoteBook& book, const WorkingQuote& quote, QWidget* parent);

} // namespace velnor

Q_DECLARE_METATYPE(velnor::SaveOutcome)
