/*
 * Submits one PDF to a CUPS queue over a connection of its own, in a fixed order: connect with a
 * time-out, ask the printer for its state, give up if the answer is an error, the queue refuses
 * jobs or is stopped, then create the job with its options, stream the document in chunks and
 * finish it, cancelling the job if sending fails. Every exit sets a PrintQueueFailure and the
 * server's words, which printQueueFailureText turns into the salesperson's message.
 */
#include "quote/output/print_queue.h"

#include <cups/cups.h>

#include <QStringList>

#include <memory>

namespace velnor {

namespace {

// These deleters let every early return close the connection and free the server's answer without
// explicit cleanup.
struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// Called by the client library when a wait passes the connection's time-out: give up, and remember it.
int giveUpOnTimeout(http_t*, void* timedOut) {
    *static_cast<bool*>(timedOut) = true;
    // Returning 0 tells the client library to stop waiting, so the blocked call fails instead of
    // retrying; the flag lets callers tell a time-out from a refusal.
    return 0;
}

// Defaults say an idle queue that accepts jobs, so an attribute missing from the answer never
// blocks the job.
struct QueueState {
    ipp_status_t status = IPP_STATUS_OK;
    bool accepting = true;
    int state = IPP_PSTATE_IDLE;
    QString message;
};

QueueState queryQueue(http_t* http, const PrintQueueRequest& request) {
    char uri[HTTP_MAX_URI];
    // The printer URI names localhost at the request's port; the connection itself decides which
    // server receives it.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", request.port, "/printers/%s",
                     request.printer.constData());
    ipp_t* ask = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, request.user.constData());
    static const char* const wanted[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                         "printer-is-accepting-jobs"};
    // The count 4 must match the number of names in wanted.
    ippAddStrings(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    // cupsDoRequest takes ownership of ask and frees it, so only the answer needs releasing.
    const Ipp answer(cupsDoRequest(http, ask, "/"));
    QueueState queue;
    queue.status = cupsLastError();
    // Statuses above IPP_STATUS_OK_EVENTS_COMPLETE are errors; the message then carries the
    // library's description of the failure.
    if (!answer || queue.status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        queue.message = QString::fromUtf8(cupsLastErrorString());
        return queue;
    }
    if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        queue.accepting = ippGetBoolean(a, 0);
    }
    if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM)) {
        queue.state = ippGetInteger(a, 0);
    }
    if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT)) {
        queue.message = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
    }
    // Without a message of its own, the reasons say why (media-empty, paused …).
    if (queue.message.isEmpty()) {
        if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
            QStringList reasons;
            for (int i = 0; i < ippGetCount(a); ++i) {
                const QString reason = QString::fromUtf8(ippGetString(a, i, nullptr));
                // The keyword none is dropped, so reasons of only none leave the message empty,
                // while media-empty and paused give "media-empty, paused".
                if (reason != QLatin1String("none")) {
                    reasons << reason;
                }
            }
            queue.message = reasons.join(QStringLiteral(", "));
        }
    }
    return queue;
}

PrintQueueFailure failureOfStatus(ipp_status_t status, bool timedOut) {
    // A time-out wins over whatever status the interrupted call left behind.
    if (timedOut) {
        return PrintQueueFailure::TimedOut;
    }
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return PrintQueueFailure::NoSuchPrinter;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return PrintQueueFailure::NotAccepting;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return PrintQueueFailure::Unreachable;
    default:
        return PrintQueueFailure::Refused;
    }
}

} // namespace

// Taken from the client library's settings for this process: CUPS_SERVER or its configuration, the
// IPP port and the current user.
PrintQueueRequest printQueueRequest() {
    PrintQueueRequest request;
    request.server = cupsServer();
    request.port = ippPort();
    request.user = cupsUser();
    return request;
}

PrintQueueResult submitToPrintQueue(const PrintQueueRequest& request) {
    PrintQueueResult result;
    // The user the job is filed under, for this thread's requests.
    cupsSetUser(request.user.constData());
    // Blocking connection with the system's encryption default; request.timeoutMs also bounds the
    // connect itself.
    const Http http(httpConnect2(request.server.constData(), request.port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 request.timeoutMs, nullptr));
    if (!http) {
        result.failure = PrintQueueFailure::Unreachable;
        result.serverMessage = QString::fromUtf8(cupsLastErrorString());
        return result;
    }
    bool timedOut = false;
    // The same limit in seconds for every later wait, e.g. 20000 ms becomes 20.0 s.
    httpSetTimeout(http.get(), request.timeoutMs / 1000.0, giveUpOnTimeout, &timedOut);

    const QueueState queue = queryQueue(http.get(), request);
    // A time-out is checked separately because the interrupted request may still have reported a
    // success status.
    if (queue.status > IPP_STATUS_OK_EVENTS_COMPLETE || timedOut) {
        result.failure = failureOfStatus(queue.status, timedOut);
        result.serverMessage = queue.message;
        return result;
    }
    if (!queue.accepting) {
        result.failure = PrintQueueFailure::NotAccepting;
        result.serverMessage = queue.message;
        return result;
    }
    // A stopped queue would keep the job until someone starts it again, perhaps long after the customer left.
    if (queue.state == IPP_PSTATE_STOPPED) {
        result.failure = PrintQueueFailure::Stopped;
        result.serverMessage = queue.message;
        return result;
    }

    cups_option_t* options = nullptr;
    int optionCount = 0;
    // Copies below 1 are sent as 1.
    optionCount =
        cupsAddOption("copies", QByteArray::number(qMax(1, request.copies)).constData(), optionCount, &options);
    for (const auto& [name, value] : request.options) {
        optionCount = cupsAddOption(name.constData(), value.constData(), optionCount, &options);
    }
    const int jobId =
        cupsCreateJob(http.get(), request.printer.constData(), request.title.constData(), optionCount, options);
    // The options are freed before the job id is checked, so both the failing and the succeeding
    // path release them.
    cupsFreeOptions(optionCount, options);
    if (jobId <= 0) {
        result.failure = failureOfStatus(cupsLastError(), timedOut);
        result.serverMessage = QString::fromUtf8(cupsLastErrorString());
        // When creation fails because the queue refuses jobs, the queue's own state message,
        // usually the administrator's reason, replaces the library's generic error text.
        if (result.failure == PrintQueueFailure::NotAccepting && !queue.message.isEmpty()) {
            result.serverMessage = queue.message;
        }
        return result;
    }
    // The id is kept even if sending fails below, so a failed result can still name the cancelled
    // job.
    result.jobId = jobId;
    // The final argument marks this as the job's last document; HTTP_STATUS_CONTINUE means the
    // server is ready for the data.
    bool sent = cupsStartDocument(http.get(), request.printer.constData(), jobId, request.title.constData(),
                                  CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    constexpr qsizetype kChunk = 64 * 1024;
    // Writes stop at the first failure; a 150 KiB document goes out as 64, 64 and 22 KiB.
    for (qsizetype at = 0; sent && at < request.document.size(); at += kChunk) {
        const qsizetype size = qMin(kChunk, request.document.size() - at);
        sent =
            cupsWriteRequestData(http.get(), request.document.constData() + at, size_t(size)) == HTTP_STATUS_CONTINUE;
    }
    // Finishing runs even after a failed write, so the request is closed and the server's final
    // status is read.
    const ipp_status_t finished = cupsFinishDocument(http.get(), request.printer.constData());
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE || timedOut) {
        result.failure = failureOfStatus(finished, timedOut);
        result.serverMessage = QString::fromUtf8(cupsLastErrorString());
        // The job is there but holds no document: take it away again, so it does not sit in the queue.
        cupsCancelJob2(http.get(), request.printer.constData(), jobId, 0);
    }
    return result;
}

// Returns an empty string when nothing failed; server appears only in the unreachable text.
QString printQueueFailureText(const PrintQueueResult& result, const QByteArray& server) {
    QString reason;
    switch (result.failure) {
    case PrintQueueFailure::None:
        return QString();
    case PrintQueueFailure::Unreachable:
        reason = QString::fromUtf8("连不上打印服务（%1）").arg(QString::fromUtf8(server));
        break;
    case PrintQueueFailure::TimedOut:
        reason = QString::fromUtf8("打印服务没有回应");
        break;
    case PrintQueueFailure::NoSuchPrinter:
        reason = QString::fromUtf8("打印机已不存在，可能已被删除或改名");
        break;
    case PrintQueueFailure::Stopped:
        reason = QString::fromUtf8("打印机已暂停");
        break;
    case PrintQueueFailure::NotAccepting:
        reason = QString::fromUtf8("打印机不接受新的打印作业");
        break;
    case PrintQueueFailure::Refused:
        reason = QString::fromUtf8("打印服务拒绝了这份作业");
        break;
    }
    // The server's words add to a refusal or a paused queue (the administrator's reason); for a connection, a
    // silence or a printer that is not there ours say it all.
    const bool withServerWords = result.failure == PrintQueueFailure::NotAccepting ||
                                 result.failure == PrintQueueFailure::Stopped ||
                                 result.failure == PrintQueueFailure::Refused;
    if (withServerWords && !result.serverMessage.isEmpty()) {
        reason += QString::fromUtf8("：") + result.serverMessage;
    }
    return reason;
}

} // namespace velnor
