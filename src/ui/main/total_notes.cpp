/*
 * Builds the row of notes beside the total. Two labels start hidden in a horizontal layout that
 * packs them to the left. Each show method picks a text and a tooltip for one label and hands them
 * to showNote, which shows the label only while its text is non-empty.
 */
#include "ui/main/total_notes.h"

#include "ui/common/value_mark.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velnor {

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Plain text, so a part's name is never read as markup. The mark colour sets the note apart, and
// the label stays hidden until a show method gives it text.
QLabel* noteLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(u(name));
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kMarkText);
    label->setPalette(palette);
    label->hide();
    return label;
}

void showNote(QLabel* label, const QString& text, const QString& tip) {
    label->setText(text);
    label->setToolTip(tip);
    // An empty text both clears the note and hides it.
    label->setVisible(!text.isEmpty());
}

} // namespace

TotalNotes::TotalNotes(QWidget* parent)
    : QWidget(parent), m_unpriced(noteLabel("无价提示", this)), m_display(noteLabel("显示提示", this)) {
    setObjectName(u("合计提示"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(m_unpriced);
    layout->addWidget(m_display);
    layout->addStretch(1);
}

void TotalNotes::showUnpriced(const QStringList& unpriced) {
    if (unpriced.isEmpty()) {
        showNote(m_unpriced, {}, {});
        return;
    }
    // For example, three unpriced parts give the count 3 in the note, and their three lines,
    // joined by newlines, become its tooltip.
    showNote(m_unpriced, u("%1 个配件没有明确价格，合计未全计入").arg(unpriced.size()),
             unpriced.join(QLatin1Char('\n')));
}

void TotalNotes::showDisplayOutput(DisplayOutput output) {
    const QString tip = u("照此配置装机，接上显示器也不会有画面：请选一块显卡，或换用带集成显卡的主板或CPU。");
    switch (output) {
    case DisplayOutput::NoGraphics:
        showNote(m_display, u("无显示输出：主板和CPU都没有集成显卡，也未选显卡"), tip);
        break;
    case DisplayOutput::NoBoardConnector:
        showNote(m_display, u("无显示输出：主板没有显卡接口，用不上CPU的集成显卡，也未选显卡"), tip);
        break;
    case DisplayOutput::Shown:
    // NotYetKnown hides the note just as Shown does, so no warning appears before the outcome is
    // known.
    case DisplayOutput::NotYetKnown:
        showNote(m_display, {}, {});
        break;
    }
}

} // namespace velnor
