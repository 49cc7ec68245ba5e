#pragma once

#include "model/deployment.h"
#include "model/selection_state.h"
#include "quote/output/quote_picture.h"
#include "quote/print_layout.h"
#include "quote/quote_documents.h"
#include "quote/quote_sheet.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace velnor {

class QuotePrinter;
class QuoteTextSink;

// The quote editor: twelve priced lines that follow the SelectionState once a second, their totals, and the
// buttons that copy, save and print the quote. The form mirrors a QuoteSheet; documents and printouts are
// built from the texts the form shows at that moment.
class QuoteEditorWindow : public QMainWindow {
    Q_OBJECT
public:
    QuoteEditorWindow(const Deployment& deployment, SelectionState& selection, const SharedTexts& shared,
                      QWidget* parent = nullptr);
    ~QuoteEditorWindow() override;

    // The quote exactly as the form shows it now.
    QuoteSheet displayedSheet() const;

    void refreshFromSelection();
    void recalculate();
    void clearLine(ComponentCategory category);
    // Ctrl+M: every empty retail price becomes the cost plus the markup of the settings, rounded up.
    void fillRetailPrices();
    void copyQuote(DocumentKind kind);
    void saveQuote(DocumentKind kind);
    void printQuote(PrintoutKind kind);
    void previewPrintout(PrintoutKind kind);
    void exportPdf(PrintoutKind kind);
    void copyPicture();
    void savePicture();

    // The quote book's number and customer of the quote shown, for the picture and the save dialogs' suggested
    // file name; none for a new quote.
    void setQuoteReference(std::optional<QuoteReference> reference);
    const std::optional<QuoteReference>& quoteReference() const { return m_reference; }

    // The quantities and retail prices of a kept quote into the boxes, as if typed beside the sheet's models.
    void setTypedValues(const QuoteSheet& sheet);
    // Ctrl+N: the typed values, the book's reference and the catalogue notes go; the lines follow the selection.
    void clearTypedValues();
    // What changed in the catalogue since a kept quote was given, per line (empty: nothing), shown as a mark on
    // the line's model for as long as the line holds the model it was said of.
    struct CatalogueNote {
        QByteArray model;
        QString text;
    };
    void setCatalogueNotes(const std::array<CatalogueNote, kCategoryCount>& notes);

signals:
    // Ctrl+B and Ctrl+N: the quote book's keys, which the main window answers for both windows.
    void saveToBookRequested();
    void newQuoteRequested();

public:
    // Tests record the printed texts instead of printing; nullptr prints again.
    void setPrintSink(std::unique_ptr<QuoteTextSink> sink);
    // The printing behind the print buttons and the preview (tests watch its queue jobs).
    QuotePrinter* quotePrinter() const { return m_quotePrinter.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct LineControls {
        QLabel* model = nullptr;
        QLabel* costPrice = nullptr;
        QLabel* warranty = nullptr;
        QLineEdit* quantity = nullptr;
        QLineEdit* retailPrice = nullptr;
    };

    void buildForm();
    void showSheet(const QuoteSheet& sheet);
    std::array<QByteArray, 5> extraInfo() const;
    std::vector<PrintItem> printout(PrintoutKind kind) const;
    QuotePictureHeader pictureHeader() const;
    void fitOuterSize();
    void showMarks();
    bool moveInColumn(QLineEdit* box, int step);

    Deployment m_deployment;
    SelectionState& m_selection;
    QuoteSheet m_sheet;
    std::array<LineControls, kCategoryCount> m_lines;
    QLineEdit* m_costTotal = nullptr;
    QLineEdit* m_retailTotal = nullptr;
    QLineEdit* m_profit = nullptr;
    QLineEdit* m_margin = nullptr;
    QCheckBox* m_withExtraInfo = nullptr;
    std::array<QLineEdit*, 5> m_extraBoxes{};
    // Per line, the model the retail price was typed or filled in beside (see quoteMarks).
    std::array<QByteArray, kCategoryCount> m_retailTypedFor;
    // The boxes that Enter, Down and Up move through, column by column.
    std::vector<std::vector<QLineEdit*>> m_columns;
    QLabel* m_statusText = nullptr;
    QTimer* m_timer = nullptr;
    std::shared_ptr<QuotePrinter> m_quotePrinter;
    std::unique_ptr<QuoteTextSink> m_printSink;
    std::optional<QuoteReference> m_reference;
    std::array<CatalogueNote, kCategoryCount> m_catalogueNotes;
    QTimer* m_fitTimer = nullptr;
    int m_fitAttempts = 0;
    bool m_outerSizeFitted = false;
};

// The open editor, or nullptr.
QuoteEditorWindow* currentQuoteEditor();

} // namespace velnor
