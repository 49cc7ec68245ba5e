#pragma once

#include "quote/print_layout.h"

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QPrinter;
class QWidget;

namespace velnor {

// The three operations a printout needs of the printing system. Positions are in 0.1 mm from the origin of
// the printable area; texts are GBK.
class QuoteTextSink {
public:
    virtual ~QuoteTextSink() = default;
    // Shows the print dialog; false when no job was started (cancelled).
    virtual bool beginJob(QWidget* dialogParent) = 0;
    // Top-left corner of the first character at (x, y). A line break continues one text height lower.
    virtual void writeText(int x, int y, const QByteArray& text) = 0;
    virtual void endJob() = 0;
};

// The print style on this screen: the printout face, regular, upright, 15 screen pixels high.
QFont quotePrintFont();

// The editor's printing, shared by its print buttons and its preview: the printer each printout starts
// from, the print dialog with its memory (the copy count for the editor's lifetime, the printer for the
// whole run), and the output. A printout goes to the PDF file the dialog names, or as a PDF job to the
// chosen CUPS queue.
//
// Threads: everything here runs on the GUI thread, except the hand-over of a queue job, which runs on a
// worker thread with everything it needs copied in; its outcome comes back to the GUI thread through a
// QFutureWatcher owned by this object (dropped if the object is gone by then). A failure is shown over the
// window as a message naming the printer and the reason.
class QuotePrinter : public QObject {
    Q_OBJECT
public:
    explicit QuotePrinter(QWidget* window);
    ~QuotePrinter() override;

    // A fresh printer: A4 portrait, the printer chosen last, the copies chosen last, the job name.
    std::unique_ptr<QPrinter> preparedPrinter() const;
    // The print dialog on `printer`; false when cancelled. Remembers the printer and the copies chosen.
    bool choose(QWidget* dialogParent, QPrinter& printer);
    // Puts the printout on `printer` as the dialog left it.
    void print(QPrinter& printer, const std::vector<PrintItem>& items);

    // Queue jobs handed over and not yet answered.
    int pendingJobs() const { return m_pending; }

signals:
    // A queue job was handed over (failure empty, with the queue's job id) or not (failure says why).
    void queueJobFinished(const QString& printer, int jobId, const QString& failure);

private:
    void reportFailure(const QString& printer, const QString& reason);

    QWidget* m_window;
    int m_copies = 1;
    int m_pending = 0;
};

// Prints through a QuotePrinter: collects the texts and puts them out at the end of the job.
class PrinterTextSink : public QuoteTextSink {
public:
    explicit PrinterTextSink(std::shared_ptr<QuotePrinter> printer);
    ~PrinterTextSink() override;

    bool beginJob(QWidget* dialogParent) override;
    void writeText(int x, int y, const QByteArray& text) override;
    void endJob() override;

private:
    std::shared_ptr<QuotePrinter> m_quotePrinter;
    std::unique_ptr<QPrinter> m_printer;
    std::vector<PrintItem> m_items;
};

} // namespace velnor
