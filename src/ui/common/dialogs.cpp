/*
 * Routes the application's modal dialogs through one switch. With TestAnswers installed, each
 * function records what it was asked and takes the next queued answer instead of showing a window.
 * saveFileName joins the file dialog, the default suffix and the replace question in a loop. It
 * reuses one QFileDialog across retries, so the user's place is kept. print and printPreview apply
 * a canned answer to the real printer or preview, so the caller's code after the dialog runs as if
 * a user had chosen.
 */
#include "ui/common/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

namespace velnor::Dialogs {

namespace {

// The installed answers, not owned; null means the real dialogs are shown.
TestAnswers* g_answers = nullptr;

// Only whether the page is A4 and portrait is recorded, not the exact size.
PrinterSnapshot snapshotOf(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    return PrinterSnapshot{printer.printerName(),
                           printer.copyCount(),
                           printer.docName(),
                           layout.pageSize().id() == QPageSize::A4,
                           layout.orientation() == QPageLayout::Portrait,
                           printer.fullPage()};
}

} // namespace

void setTestAnswers(TestAnswers* answers) {
    g_answers = answers;
}
TestAnswers* testAnswers() {
    return g_answers;
}

// For example, "dir.x/report" with "pdf" gives "dir.x/report.pdf", since only the file name is
// checked. "report.v2" and "report." stay unchanged, and an empty path or suffix returns the path
// as given.
QString withDefaultSuffix(const QString& path, const QString& suffix) {
    // The file dialog's own rule: any dot in the name, a trailing one too, counts as an extension. Another
    // rule here would write a file other than the one whose replacement the dialog confirmed.
    if (path.isEmpty() || suffix.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.'))) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}

void information(QWidget* parent, const QString& title, const QString& text) {
    if (g_answers) {
        g_answers->messages.push_back({title, text});
        return;
    }
    // Application-modal whatever the parent, as the header promises.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

namespace {

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const SaveFileRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(request.nameFilters);
    if (!request.nameFilters.isEmpty()) {
        dialog->selectNameFilter(request.nameFilters.first());
    }
    dialog->setDefaultSuffix(request.defaultSuffix);
    // Asked by saveFileName, about the name the file will really have.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(request.defaultName);
    return dialog;
}

// The dialog itself, without the replace question: the path as the dialog gives it, or nothing when cancelled.
std::optional<QString> runSaveDialog(QFileDialog& dialog, const SaveFileRequest& request) {
    for (;;) {
        // Cancel, or an accept with no selection, both count as cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString path = dialog.selectedFiles().first();
        // The file dialog accepts a typed path into a folder that does not exist; ask again instead.
        if (QFileInfo(path).absoluteDir().exists()) {
            return path;
        }
        // After the warning the loop shows the same dialog again.
        QMessageBox::warning(&dialog, request.title,
                             QFileDialog::tr("%1\nDirectory not found.").arg(QFileInfo(path).absolutePath()));
    }
}

// An empty queue counts as an unexpected dialog and answers cancel.
std::optional<QString> nextSaveAnswer() {
    if (g_answers->savePaths.empty()) {
        ++g_answers->unexpectedDialogs;
        return std::nullopt;
    }
    std::optional<QString> answer = g_answers->savePaths.front();
    g_answers->savePaths.pop_front();
    return answer;
}

} // namespace

std::optional<QString> saveFileName(QWidget* parent, const SaveFileRequest& request) {
    if (g_answers) {
        // Recorded once per call, however often the loop asks again.
        g_answers->saveRequests.push_back(request);
    }
    std::unique_ptr<QFileDialog> dialog; // the real one, once needed
    for (;;) {
        std::optional<QString> chosen;
        if (g_answers) {
            chosen = nextSaveAnswer();
        } else {
            if (!dialog) {
                dialog = makeSaveDialog(parent, request);
            }
            chosen = runSaveDialog(*dialog, request);
        }
        if (!chosen) {
            return std::nullopt;
        }
        // The suffix is applied before the existence check, so the replace question names the file
        // that will really be written.
        const QString path = withDefaultSuffix(*chosen, request.defaultSuffix);
        // Declining the replacement loops back to the dialog, or to the next queued path in tests.
        if (!QFileInfo::exists(path) || confirmReplace(parent, request.title, path)) {
            return path;
        }
        if (dialog) {
            dialog->selectFile(path); // back in the dialog where the user was
        }
    }
}

bool confirmReplace(QWidget* parent, const QString& title, const QString& path) {
    if (g_answers) {
        g_answers->replaceQuestions.push_back(path);
        if (g_answers->replaceAnswers.empty()) {
            return true;
        }
        const bool answer = g_answers->replaceAnswers.front();
        g_answers->replaceAnswers.pop_front();
        return answer;
    }
    // The question and buttons of the toolkit's own file dialog, in its translation.
    return QMessageBox::warning(
               parent, title,
               QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// In tests the queued answer is written onto the printer as a user's choices in the dialog would
// be. A PDF output file takes precedence over a printer name, and copies of zero keep the preset
// count.
bool print(QWidget* parent, QPrinter& printer) {
    if (g_answers) {
        g_answers->printRequests.push_back(snapshotOf(printer));
        if (g_answers->printAnswers.empty()) {
            ++g_answers->unexpectedDialogs;
            return false;
        }
        const PrintAnswer answer = g_answers->printAnswers.front();
        g_answers->printAnswers.pop_front();
        // A declined dialog still lets meanwhile run, then reports cancel.
        if (!answer.accept) {
            if (answer.meanwhile) {
                answer.meanwhile();
            }
            return false;
        }
        if (!answer.outputFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(answer.outputFile);
        } else {
            printer.setPrinterName(answer.printerName);
        }
        if (answer.copies > 0) {
            printer.setCopyCount(answer.copies);
        }
        printer.setPageSize(QPageSize(answer.paper));
        printer.setPageOrientation(answer.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // After the user's choice, before the dialog closes.
        if (answer.meanwhile) {
            answer.meanwhile();
        }
        return true;
    }

    // Page ranges and selection are not offered; the printer is changed only through the dialog.
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

// In tests the preview is shown without exec, so no event loop nests. The answer acts on the
// visible dialog, then it is closed.
void printPreview(QPrintPreviewDialog& dialog) {
    if (g_answers) {
        if (g_answers->previewAnswers.empty()) {
            ++g_answers->unexpectedDialogs;
            return;
        }
        const PreviewAnswer answer = g_answers->previewAnswers.front();
        g_answers->previewAnswers.pop_front();
        dialog.show();
        answer(dialog);
        dialog.close();
        return;
    }
    dialog.exec();
}

} // namespace velnor::Dialogs
