/*
 * Runs the editor's printing. preparedPrinter builds a fresh A4 portrait QPrinter, and choose
 * shows the dialog and records the copies and the printer. print then either paints straight into
 * a PDF file, or renders the same PDF in memory and hands it to a print queue on a worker thread.
 * PrinterTextSink fits these into the QuoteTextSink order: beginJob prepares and chooses,
 * writeText collects items, and endJob prints them. The last printer name is a file-scope value
 * shared by every QuotePrinter, while each QuotePrinter keeps its own copy count.
 */
#include "ui/quote/quote_printing.h"

#include "quote/output/print_queue.h"
#include "quote/output/printout_painter.h"
#include "ui/common/dialogs.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

namespace velnor {

namespace {

// Set only by choose, and only for native output with a named printer, so a PDF destination never
// becomes the next starting printer.
QString g_lastPrinterName; // the printer chosen last during this run

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Qt keeps the options the printer's property page set as name, value, name, value … under this key.
constexpr QPrintEngine::PrintEnginePropertyKey kCupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// What the dialog chose beyond the printer and the copies, as the queue's job options.
std::vector<std::pair<QByteArray, QByteArray>> jobOptions(QPrinter& printer) {
    std::vector<std::pair<QByteArray, QByteArray>> options;
    // The paper is sent as its page-size key, for example "A4" for the default page.
    options.emplace_back("media", printer.pageLayout().pageSize().key().toUtf8());
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplace_back("sides", "two-sided-short-edge");
        break;
    case QPrinter::DuplexNone:
        options.emplace_back("sides", "one-sided");
        break;
    // Auto adds no sides option and leaves the choice to the queue.
    case QPrinter::DuplexAuto:
        break;
    }
    // Collation only matters with more than one copy, so a single copy sends no Collate option.
    if (printer.copyCount() > 1 && printer.collateCopies()) {
        options.emplace_back("Collate", "True");
    }
    const QStringList own = printer.printEngine()->property(kCupsOptionsKey).toStringList();
    // Entries are read in pairs. The test i + 1 < size stops before an odd last name that has no
    // value, so a list of five entries yields two options.
    for (qsizetype i = 0; i + 1 < own.size(); i += 2) {
        options.emplace_back(own[i].toUtf8(), own[i + 1].toUtf8());
    }
    return options;
}

} // namespace

QFont quotePrintFont() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the font is sized for 96 dots per inch.
    return printoutFont(screen ? screen->logicalDotsPerInchY() : 96.0);
}

QuotePrinter::QuotePrinter(QWidget* window) : m_window(window) {}

QuotePrinter::~QuotePrinter() = default;

std::unique_ptr<QPrinter> QuotePrinter::preparedPrinter() const {
    // A fresh printer each time, so that paper and orientation chosen last time do not carry over.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Empty on the first print of a run, which leaves the printer the QPrinter starts with.
    if (!g_lastPrinterName.isEmpty()) {
        printer->setPrinterName(g_lastPrinterName);
    }
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setFullPage(false);
    printer->setDocName(u("未命名打印作业"));
    // m_copies starts at 1 and afterwards holds the last count chosen in this object's dialog.
    printer->setCopyCount(m_copies);
    return printer;
}

bool QuotePrinter::choose(QWidget* dialogParent, QPrinter& printer) {
    if (!Dialogs::print(dialogParent, printer)) {
        return false;
    }
    m_copies = printer.copyCount();
    // The copy count is kept even for PDF output, but the printer name only for native output with
    // a name.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) {
        g_lastPrinterName = printer.printerName();
    }
    return true;
}

void QuotePrinter::print(QPrinter& printer, const std::vector<PrintItem>& items) {
    const QFont font = quotePrintFont();
    // A PDF file destination is painted directly on the GUI thread, and no queue job is counted or
    // signalled for it.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        QPainter painter;
        if (!painter.begin(&printer)) {
            // For a file, the failure message shows the output file's path where a printer name
            // would otherwise go.
            reportFailure(printer.outputFileName(), u("文件无法写入，请检查文件夹是否存在、是否有写权限"));
            return;
        }
        paintPrintout(painter, items, font);
        painter.end();
        return;
    }

    // Qt would hand the job to the queue itself, but would keep any refusal to itself: the same PDF goes
    // through a hand-over of our own that hears the answer.
    PrintQueueRequest request = printQueueRequest();
    request.printer = printer.printerName().toUtf8();
    request.title = printer.docName().toUtf8();
    request.copies = printer.copyCount();
    request.options = jobOptions(printer);
    // Built with the printer's own page layout and resolution, so the document matches what
    // painting into this printer would give.
    request.document = printoutPdf(items, font, printer.pageLayout(), printer.resolution(), printer.docName());

    // Incremented before the worker starts and decremented in the finished slot, so pendingJobs()
    // covers the whole hand-over.
    ++m_pending;
    auto* watcher = new QFutureWatcher<PrintQueueResult>(this);
    // The printer name and server are copied for the slot, which runs after print has returned,
    // when `printer` may no longer exist.
    const QString printerName = printer.printerName();
    const QByteArray server = request.server;
    connect(watcher, &QFutureWatcher<PrintQueueResult>::finished, this, [this, watcher, printerName, server] {
        const PrintQueueResult result = watcher->result();
        // Read once in the slot, and the watcher is then released with deleteLater.
        watcher->deleteLater();
        --m_pending;
        const QString failure = printQueueFailureText(result, server);
        if (!failure.isEmpty()) {
            reportFailure(printerName, failure);
        }
        // Emitted for every answer, whether it failed or not, with the result's jobId in either
        // case.
        emit queueJobFinished(printerName, result.jobId, failure);
    });
    // The lambda captures the request by value, so the worker uses its own copy of the document
    // and options.
    watcher->setFuture(QtConcurrent::run([request] { return submitToPrintQueue(request); }));
}

void QuotePrinter::reportFailure(const QString& printer, const QString& reason) {
    Dialogs::information(m_window, u("打印失败"), u("报价没有打印出来。\n打印机：%1\n原因：%2").arg(printer, reason));
}

PrinterTextSink::PrinterTextSink(std::shared_ptr<QuotePrinter> printer) : m_quotePrinter(std::move(printer)) {}

PrinterTextSink::~PrinterTextSink() = default;

bool PrinterTextSink::beginJob(QWidget* dialogParent) {
    // Cleared first, so that texts left from a job that never reached endJob are not printed
    // again.
    m_items.clear();
    m_printer = m_quotePrinter->preparedPrinter();
    if (!m_quotePrinter->choose(dialogParent, *m_printer)) {
        // With no printer, writeText drops texts and endJob prints nothing, so a cancelled dialog
        // produces no output.
        m_printer.reset();
        return false;
    }
    return true;
}

void PrinterTextSink::writeText(int x, int y, const QByteArray& text) {
    if (m_printer) {
        m_items.push_back({x, y, text});
    }
}

void PrinterTextSink::endJob() {
    if (m_printer) {
        m_quotePrinter->print(*m_printer, m_items);
    }
    // Reset in every case, so the next job has to start again with beginJob.
    m_printer.reset();
    m_items.clear();
}

} // namespace velnor
