/*
 * Ties the quote book to the main window and the editor. Window shortcuts and the editor's
 * requests call save, new, open and restore, and a timer polls the windows' state every
 * kWatchIntervalMs so the book is given each changed working quote. start() must run once before
 * any watching; it opens the book in the background, and bookOpened then turns a non-empty kept
 * quote into an offer that the restore key brings back and the first differing choice drops.
 * Opening a record or an offer first hands the current quote to the book, clears the windows, then
 * lets QuoteOpener choose the parts and fills the editor in its callback. m_originId names the
 * book record the windows' quote came from and goes into every working quote built.
 */
#include "ui/main/quote_book_link.h"

#include "book/catalogue_prices.h"
#include "model/gbk.h"
#include "ui/book/quote_book_window.h"
#include "ui/book/save_to_book_dialog.h"
#include "ui/main/quote_opener.h"
#include "ui/quote/quote_editor_window.h"
#include "ui/quote/quote_keys.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace velnor {

namespace {

// Builds the QString from UTF-8 bytes, so the literal texts in this file show as written.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The shortcut is owned by the window and is set to fire only within that window; keys pressed in
// the editor reach this object through attachEditor instead.
QShortcut* windowKey(QWidget* window, const QKeySequence& key) {
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

} // namespace

// The base takes window.widget before m_window is moved from it, because bases are initialised
// before members. The timer is created here but only started by start(), so nothing is watched
// before then.
QuoteBookLink::QuoteBookLink(QuoteBook& book, SelectionState& selection, Window window, QuoteOpener* opener)
    : QObject(window.widget), m_book(book), m_selection(selection), m_window(std::move(window)), m_opener(opener) {
    QWidget* w = m_window.widget;
    connect(windowKey(w, saveToBookKey()), &QShortcut::activated, this, &QuoteBookLink::saveToBook);
    connect(windowKey(w, newQuoteKey()), &QShortcut::activated, this, &QuoteBookLink::newQuote);
    connect(windowKey(w, openBookKey()), &QShortcut::activated, this, &QuoteBookLink::openBook);
    connect(windowKey(w, restoreWorkingQuoteKey()), &QShortcut::activated, this, &QuoteBookLink::restoreOffer);
    connect(&m_book, &QuoteBook::opened, this, &QuoteBookLink::bookOpened);
    connect(&m_book, &QuoteBook::notice, this, [this](const QString& text) { m_window.notice(text); });
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &QuoteBookLink::watch);
}

QuoteBookLink::~QuoteBookLink() = default;

// Repeated calls do nothing. m_lastKept is taken before the timer runs, so the state at start
// counts as already kept and is not handed to the book as a change.
void QuoteBookLink::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    m_lastKept = currentQuote();
    m_book.openInBackground();
    m_watch->start();
    // The watch looks only every kWatchIntervalMs: what was typed since its last look reaches the file before
    // the process ends (leaveProgram destroys nothing).
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        watch();
        m_book.flushWorkingQuote();
    });
}

void QuoteBookLink::attachEditor(QuoteEditorWindow* editor) {
    connect(editor, &QuoteEditorWindow::saveToBookRequested, this, &QuoteBookLink::saveToBook, Qt::UniqueConnection);
    connect(editor, &QuoteEditorWindow::newQuoteRequested, this, &QuoteBookLink::newQuote, Qt::UniqueConnection);
}

WorkingQuote QuoteBookLink::currentQuote() const {
    QuoteEditorWindow* editor = currentQuoteEditor();
    if (editor == nullptr) {
        return workingQuoteFrom(m_selection, nullptr, m_originId);
    }
    const QuoteSheet sheet = editor->displayedSheet();
    return workingQuoteFrom(m_selection, &sheet, m_originId);
}

// Compares the windows' state with what was last handed on; when nothing changed, a tick costs
// only the comparison.
void QuoteBookLink::watch() {
    WorkingQuote now = currentQuote();
    if (now == m_lastKept) {
        return;
    }
    // The first choice after start-up says the last run's quote is not wanted.
    if (m_offer && now.lines != m_lastKept.lines) {
        dropOffer();
    }
    // Cleared for the next customer (Ctrl+N), the windows hold nothing worth keeping: the quote before stays
    // the kept one until the next choice.
    if (!now.isEmpty()) {
        m_book.keepWorkingQuote(now);
    }
    // m_lastKept moves on even when an empty quote was not kept, so the empty state is not
    // compared again on every tick, and the next non-empty state is kept.
    m_lastKept = std::move(now);
}

// An offer with nothing in it is dropped at once, so hasOffer and the restore key act only when
// there is something to bring back.
void QuoteBookLink::bookOpened(bool ok) {
    if (!ok) {
        return; // the book has said why (notice)
    }
    m_offer = m_book.workingQuoteOffer();
    if (m_offer && m_offer->isEmpty()) {
        m_offer.reset();
    }
    if (m_offer) {
        m_window.notice(
            u("按 %1 恢复上次未完成的报价").arg(restoreWorkingQuoteKey().toString(QKeySequence::NativeText)));
    }
}

// Forgets the offer both here and in the book, and empties the status line that announced it.
void QuoteBookLink::dropOffer() {
    m_offer.reset();
    m_book.discardOffer();
    m_window.notice(QString());
}

void QuoteBookLink::saveToBook() {
    if (QuoteEditorWindow* editor = currentQuoteEditor()) {
        // What the dialog keeps is what the editor shows, totals included.
        editor->recalculate();
    }
    const WorkingQuote quote = currentQuote();
    // The dialog goes over whichever window is active, such as the editor when saving from there,
    // and over the main window when none is.
    QWidget* parent = QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : m_window.widget;
    SaveToBookDialog* dialog = openSaveToBookDialog(m_book, quote, parent);
    // Once saved, the windows' quote belongs to the saved record: m_originId takes its id, and the
    // editor shows its number and customer only when the book can return that record.
    connect(dialog, &SaveToBookDialog::saved, this, [this](const SaveOutcome& outcome) {
        m_originId = outcome.id;
        std::optional<QuoteRecord> record = m_book.quote(outcome.id);
        if (QuoteEditorWindow* editor = currentQuoteEditor(); editor != nullptr && record) {
            editor->setQuoteReference(QuoteReference{record->number(), record->customerName});
        }
        m_window.notice(u("已存入报价簿，单号 %1").arg(QString::fromLatin1(outcome.number)));
        // The kept working quote now comes from this revision.
        watch();
        emit savedToBook(outcome.number);
    });
    // A failure shows in the dialog and stays in the status bar after the dialog has closed. Connected after
    // the dialog's own handler, so the outcome is there.
    if (auto* button = dialog->findChild<QPushButton*>(u("存入"))) {
        connect(button, &QPushButton::clicked, this, [this, dialog] {
            if (dialog->outcome() && !dialog->outcome()->saved) {
                m_window.notice(u("未能存入报价簿：") + dialog->outcome()->message);
            }
        });
    }
}

void QuoteBookLink::newQuote() {
    // Whatever was on the counter stays the kept working quote until the next customer's first choice.
    if (m_started) {
        m_book.keepWorkingQuote(currentQuote());
    }
    // With the origin cleared, the working quotes that follow carry no record id.
    m_originId.clear();
    m_window.clearChoices();
    if (QuoteEditorWindow* editor = currentQuoteEditor()) {
        editor->clearTypedValues();
    }
    m_window.notice(u("新报价"));
}

// UniqueConnection keeps each signal connected once, so if the same book window comes back from a
// second call, a record still opens only once.
void QuoteBookLink::openBook() {
    QuoteBookWindow* window = openQuoteBookWindow(m_book);
    connect(window, &QuoteBookWindow::quoteOpened, this, &QuoteBookLink::openRecord, Qt::UniqueConnection);
    connect(window, &QuoteBookWindow::quoteRevised, this, &QuoteBookLink::openRecord, Qt::UniqueConnection);
    connect(window, &QuoteBookWindow::quoteCopied, this, &QuoteBookLink::openRecord, Qt::UniqueConnection);
}

void QuoteBookLink::openRecord(const QuoteRecord& record) {
    openLines(record.lines, record.id, QuoteReference{record.number(), record.customerName},
              u("已打开报价 %1").arg(QString::fromLatin1(record.number())));
}

// The offer serves once: it is copied and then reset before opening, so a second press does
// nothing. The editor is given a reference only when the origin record can still be found in the
// book.
void QuoteBookLink::restoreOffer() {
    if (!m_offer) {
        return;
    }
    const WorkingQuote offer = *m_offer;
    m_offer.reset();
    std::optional<QuoteReference> reference;
    if (!offer.originId.isEmpty()) {
        if (std::optional<QuoteRecord> record = m_book.quote(offer.originId)) {
            reference = QuoteReference{record->number(), record->customerName};
        }
    }
    openLines(offer.lines, offer.originId, reference, u("已恢复上次的报价"));
}

// The current quote goes to the book and the windows are cleared before QuoteOpener starts
// choosing, so the parts it picks land in empty windows.
void QuoteBookLink::openLines(const QuoteRecordLines& lines, const QByteArray& originId,
                              std::optional<QuoteReference> reference, const QString& what) {
    if (m_started) {
        m_book.keepWorkingQuote(currentQuote());
    }
    m_originId = originId;
    m_window.clearChoices();
    if (QuoteEditorWindow* editor = currentQuoteEditor()) {
        editor->clearTypedValues();
    }
    m_window.notice(what + u("：正在选配件…"));
    // lines, reference and what are captured by value, because the caller's record may be gone by
    // the time QuoteOpener answers.
    m_opener->open(lines, [this, lines, reference, what](const std::optional<QuoteCheck>& check,
                                                         const std::optional<LoadError>& error) {
        emit partsChosen();
        QuoteEditorWindow* editor = m_window.openEditor();
        // The editor first reads the newly chosen parts from the selection, and then the quote's
        // typed values are laid over them.
        editor->refreshFromSelection();
        editor->setTypedValues(sheetOf(lines));
        editor->setQuoteReference(reference);
        // Categories without a change keep default notes. check is empty when the catalogue could
        // not be asked, and a single line may have no check at all.
        std::array<QuoteEditorWindow::CatalogueNote, kCategoryCount> notes;
        int changed = 0;
        for (ComponentCategory c : canonicalOrder()) {
            const size_t i = size_t(categoryIndex(c));
            if (check && (*check)[i] && (*check)[i]->change != PartChange::Unchanged) {
                // A changed price is said of the part as the catalogue lists it now; a part gone keeps its texts.
                const QByteArray model = m_selection.get(c).modelText;
                notes[i] = {model, fromGbk(lineCheckText(*(*check)[i]))};
                ++changed;
            }
        }
        editor->setCatalogueNotes(notes);
        // Three outcomes: no comparison, which appends the error message when there is one; some
        // lines differing, where two changed lines give a count of 2; or everything matching.
        if (!check) {
            m_window.notice(what + u("：目录连接失败，配件按报价时的样子列出，价格未核对") +
                            (error ? u("（%1）").arg(QString::fromLatin1(error->message)) : QString()));
        } else if (changed > 0) {
            m_window.notice(what + u("：%1 行与目录不同（清单编辑器里标红）").arg(changed));
        } else {
            m_window.notice(what + u("：价格与目录一致"));
        }
        // Watching now, with m_originId already set, makes the opened quote the kept one without
        // waiting for the next tick.
        watch();
        emit quoteOpened();
    });
}

} // namespace velnor
