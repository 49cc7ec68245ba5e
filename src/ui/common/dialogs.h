#pragma once

#include <QPageSize>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace velnor {

// The application's modal dialogs. Product code opens them only through these functions, so that a test
// can answer them in advance (setTestAnswers) instead of waiting on a modal window.
namespace Dialogs {

// A message box with one OK button and no icon, modal for the whole application.
void information(QWidget* parent, const QString& title, const QString& text);

struct SaveFileRequest {
    QString title;
    QStringList nameFilters; // "描述(*.ext)", the first one selected
    QString defaultSuffix;   // without the dot; appended when the chosen name has no extension
    QString defaultName;
};
// The save dialog; the chosen folder must exist. The full path, default suffix applied, or nothing when the
// user cancels. A path that names an existing file is returned only once the user has agreed to replace that
// very file (confirmReplace): the program asks itself, about the final name, because a desktop's own dialog
// may ask about the name as typed, before the suffix is added. Declining opens the dialog again.
std::optional<QString> saveFileName(QWidget* parent, const SaveFileRequest& request);

// "<name> already exists. Do you want to replace it?", No preselected. True when the user agrees.
bool confirmReplace(QWidget* parent, const QString& title, const QString& path);

// The print dialog on a prepared printer (page-range and selection choices not offered). True when the user
// confirmed; the printer then carries the chosen printer, output file and copy count.
bool print(QWidget* parent, QPrinter& printer);

// A print preview, modal, until the user closes it or prints from it.
void printPreview(QPrintPreviewDialog& dialog);

// Canned answers for tests. While installed, no dialog is shown: message boxes are recorded, and the save
// and print dialogs take the next queued answer (an empty queue answers cancel and counts as unexpected).
struct PrintAnswer {
    bool accept = true;
    QString printerName;                         // used when outputFile is empty
    QString outputFile;                          // non-empty: print to this PDF file
    int copies = 0;                              // 0: leave as preset
    bool landscape = false;                      // the user turns the page
    QPageSize::PageSizeId paper = QPageSize::A4; // and may pick other paper
    std::function<void()> meanwhile = {};        // what happens elsewhere while the dialog is open, once chosen
};
// Stands for the user at the preview: called with the dialog shown, before it is closed.
using PreviewAnswer = std::function<void(QPrintPreviewDialog&)>;
struct PrinterSnapshot { // the printer as the dialog was opened with it
    QString printerName;
    int copies = 0;
    QString docName;
    bool a4 = false;
    bool portrait = false;
    bool fullPage = false;
};
struct MessageRecord {
    QString title;
    QString text;
};
struct TestAnswers {
    std::deque<std::optional<QString>> savePaths; // the dialog's answers, as typed; nullopt: the user cancels
    // To "replace the existing file?". An empty queue answers yes: a queued save path stands for the user's
    // whole choice, the replacement included. Every question is recorded, whatever answers it.
    std::deque<bool> replaceAnswers;
    std::vector<QString> replaceQuestions; // the full paths asked about
    std::deque<PrintAnswer> printAnswers;
    std::deque<PreviewAnswer> previewAnswers;
    std::vector<MessageRecord> messages;
    std::vector<SaveFileRequest> saveRequests;
    std::vector<PrinterSnapshot> printRequests;
    int unexpectedDialogs = 0;
};
// nullptr restores the real dialogs. The object must outlive its installation.
void setTestAnswers(TestAnswers* answers);
TestAnswers* testAnswers();

// Applies the default suffix the way the save dialog does: only to a name without any dot.
QString withDefaultSuffix(const QString& path, const QString& suffix);

} // namespace Dialogs

} // namespace velnor
