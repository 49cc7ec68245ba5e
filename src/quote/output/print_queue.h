#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace velnor {

// One document for a CUPS print queue, with everything the submission needs, read on the GUI thread.
struct PrintQueueRequest {
    QByteArray server; // as the client library names it: a host name, or the path of the scheduler's socket
    int port = 631;
    QByteArray user;
    QByteArray printer; // queue name
    QByteArray title;   // job name, UTF-8
    int copies = 1;
    std::vector<std::pair<QByteArray, QByteArray>> options; // media, sides, the printer's own options …
    QByteArray document;                                    // PDF
    int timeoutMs = 20000;                                  // the longest wait on the server, each time
};

enum class PrintQueueFailure {
    None,
    Unreachable,   // no connection to the print server
    TimedOut,      // the server stopped answering
    NoSuchPrinter, // the queue is not (or no longer) there
    Stopped,       // the queue is paused: a job would only wait in it
    NotAccepting,  // the queue refuses new jobs
    Refused,       // the server turned the job down for another reason
};

struct PrintQueueResult {
    PrintQueueFailure failure = PrintQueueFailure::None;
    int jobId = 0;
    QString serverMessage; // the queue's state message or the server's own words, as it gives them
};

// A request addressed as the client library addresses this process's requests: the server named by
// CUPS_SERVER or the client configuration, its port, the user. Call on the thread that prints.
PrintQueueRequest printQueueRequest();

// Checks the queue's state and hands the document over as one job. Blocking, every wait bounded by
// timeoutMs; for a worker thread (it uses a connection of its own and touches no shared state).
PrintQueueResult submitToPrintQueue(const PrintQueueRequest& request);

// The reason of a failure as the salesperson reads it, the server's words appended.
QString printQueueFailureText(const PrintQueueResult& result, const QByteArray& server);

} // namespace velnor
