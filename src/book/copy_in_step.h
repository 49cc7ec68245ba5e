#pragma once

// A counter's local copy of a shared book brought in step once, for a run without a window
// (`velnor --quotes-csv`): what waits in the outbox is sent and what other counters saved is fetched, within a
// bound; a server that does not answer leaves the copy as it was.
//
// Threads: the round runs on a worker thread of its own with its own connection to the file. The caller waits
// for it at most the limit; a worker still waiting on a wedged server then is left behind (it stops at its
// next step), so the caller should end the process with _exit rather than tear down what it might touch.

#include "book/book_sync.h"

#include <QDateTime>
#include <QString>

namespace velnor {

struct CopyInStep {
    bool inStep = false; // everything waiting was sent and everything new fetched
    QString reason; // why not, for standard error (the round's own reasons are the status bar's); empty when in step
    qint64 sent = 0;
    qint64 fetched = 0;
    QDateTime inStepAt; // when the copy was last in step (now, when it is); invalid: never
};

CopyInStep bringCopyInStep(const QString& bookPath, const SharedBookSettings& settings, int limitMs);

} // namespace velnor
