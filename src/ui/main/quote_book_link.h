#pragma once

// The quote book in the windows: the working quote kept as it changes and offered back after a run that ended
// without saving it (Ctrl+R), Ctrl+B 存入报价簿, Ctrl+N 新报价, and Ctrl+O 报价簿, whose quotes open into both
// windows. The windows hold the quote; this keeps the book told and brings kept quotes back. GUI thread only.

#include "book/quote_book.h"
#include "book/working_quote.h"
#include "quote/output/quote_picture.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QShortcut;
class QTimer;
class QWidget;

namespace velnor {

class QuoteEditorWindow;
class QuoteOpener;
struct QuoteRecord;

class QuoteBookLink : public QObject {
    Q_OBJECT
public:
    struct Window {
        QWidget* widget = nullptr;                      // the main window: its keys, the dialogs' parent
        std::function<QuoteEditorWindow*()> openEditor; // opens (or raises) the editor
        std::function<void()> clearChoices;             // every choice, the summary and the total
        std::function<void(const QString&)> notice;     // the status bar's line for the book
    };
    // How often the windows' state is compared with what the book was last given: with the book's own delay
    // the working quote stays well within a second of the typing.
    static constexpr int kWatchIntervalMs = 200;

    QuoteBookLink(QuoteBook& book, SelectionState& selection, Window window, QuoteOpener* opener);
    ~QuoteBookLink() override;

    // After the window's first paint: the book opens in the background and the working quote is kept from then.
    void start();
    // The editor's own Ctrl+B and Ctrl+N come here.
    void attachEditor(QuoteEditorWindow* editor);

    // The windows' state now, as the working quote.
    WorkingQuote currentQuote() const;
    const QByteArray& originId() const { return m_originId; }
    bool hasOffer() const { return m_offer.has_value(); }

    void saveToBook();
    void newQuote();
    void openBook();
    void restoreOffer();
    // Opens `record` into both windows as the working quote (open, revise and copy of the book window).
    void openRecord(const QuoteRecord& record);

signals:
    // A kept quote's parts are chosen in the main window (or kept as quoted); the editor is filled next.
    void partsChosen();
    // A kept quote is in both windows (its parts chosen or kept as quoted, the editor filled).
    void quoteOpened();
    // The save dialog has saved: the number it gave.
    void savedToBook(const QByteArray& number);

private:
    void watch();
    void bookOpened(bool ok);
    void dropOffer();
    void openLines(const QuoteRecordLines& lines, const QByteArray& originId, std::optional<QuoteReference> reference,
                   const QString& what);

    QuoteBook& m_book;
    SelectionState& m_selection;
    Window m_window;
    QuoteOpener* m_opener;
    QTimer* m_watch = nullptr;
    bool m_started = false;
    QByteArray m_originId;
    WorkingQuote m_lastKept;
    std::optional<WorkingQuote> m_offer;
};

} // namespace velnor
