#pragma once

// The quick find's box: a line for the typed text above the list of parts found. It only shows what it is
// given and reports what the user does; QuickFind decides. GUI thread only.

#include "ui/main/choice_list_model.h"

#include <QFrame>
#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QTreeView;

namespace velnor {

class QuickFindBox : public QFrame {
    Q_OBJECT
public:
    explicit QuickFindBox(QWidget* parent = nullptr);

    // Empties the box, places it at `place` (in its parent's coordinates), shows it above its siblings and
    // gives the typing line the keyboard.
    void start(const QRect& place, const QString& prompt);
    // The keyboard back to the typing line, its text selected, so that typing replaces it.
    void focusText();
    QString text() const;
    // Puts text on the typing line as if typed: textChanged follows.
    void setText(const QString& text);

    // Rows of brand, model, price and warranty; the first becomes current.
    void setRows(const std::vector<ChoiceRow>& rows);
    int rowCount() const;
    // -1 when none.
    int currentRow() const;
    void setHint(const QString& hint);

signals:
    void textChanged();
    // Enter on the typing line.
    void enterPressed();
    void rowClicked(int row);
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SecondClickGuard;

    QLineEdit* m_text;
    QLabel* m_hint;
    QTreeView* m_results;
    ChoiceListModel* m_model;
    SecondClickGuard* m_secondClick;
};

} // namespace velnor
