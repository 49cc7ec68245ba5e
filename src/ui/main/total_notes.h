#pragma once

// The notes beside the main window's total, each shown only while it holds: how many chosen parts have no
// price that counts as shown, and that the PC as quoted shows no picture. GUI thread.

#include "model/display_output.h"

#include <QStringList>
#include <QWidget>

class QLabel;

namespace velnor {

class TotalNotes : public QWidget {
public:
    explicit TotalNotes(QWidget* parent);

    // `unpriced`: one line per chosen part whose price does not count as shown, saying how it is read.
    void showUnpriced(const QStringList& unpriced);
    void showDisplayOutput(DisplayOutput output);

private:
    QLabel* m_unpriced;
    QLabel* m_display;
};

} // namespace velnor
