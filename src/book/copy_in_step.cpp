/*
 * Runs one syncOnce round for a book file on a detached thread and waits for its outcome, at most
 * a little beyond the limit. The worker and the caller share a heap block through shared_ptr, so
 * whichever finishes last frees it. The worker hands the outcome over under the mutex and signals
 * the condition variable. On a timeout the caller sets the stop flag, which the round checks
 * between steps, and returns at once while the worker carries on.
 */
#include "book/copy_in_step.h"

#include "book/quote_store_copy.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velnor {

CopyInStep bringCopyInStep(const QString& bookPath, const SharedBookSettings& settings, int limitMs) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<CopyInStep> outcome;
        std::atomic<bool> stop{false};
    };
    auto shared = std::make_shared<Shared>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Everything is captured by value because the thread may outlive this call.
    std::thread([shared, bookPath, settings, deadline] {
        CatalogueThreadScope scope;
        CopyInStep outcome;
        QString error;
        std::unique_ptr<QuoteStoreCopy> copy;
        // The copy is made here when this counter has never saved: it is what the export then reads.
        if (QDir().mkpath(QFileInfo(bookPath).absolutePath()))
            copy = QuoteStoreCopy::open(bookPath, StoreOptions{}, &error);
        else
            error = QStringLiteral("cannot make the folder ") + QFileInfo(bookPath).absolutePath();
        if (copy) {
            SyncOptions options;
            options.deadline = deadline;
            options.stop = &shared->stop;
            const SyncResult result = syncOnce(*copy, settings, options);
            // The copy is in step only when the round finished, nothing waits and there is no
            // reason. A finished round with 3 entries still waiting gets the reason "3 changes
            // still waiting to be sent".
            outcome.inStep = result.finished && result.status.waiting == 0 && result.status.reason.isEmpty();
            outcome.reason = result.status.reason;
            if (!outcome.inStep && outcome.reason.isEmpty())
                outcome.reason = QStringLiteral("%1 changes still waiting to be sent").arg(result.status.waiting);
            outcome.sent = result.sent;
            outcome.fetched = result.fetched;
            outcome.inStepAt = result.status.inStepAt;
        } else {
            outcome.reason = error;
        }
        std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
        shared->done.notify_all();
    }).detach();

    // With limitMs 5000 the wait lasts up to 7000 ms. The predicate also covers an outcome stored
    // before the wait began.
    std::unique_lock lock(shared->mutex);
    // A little beyond the round's own deadline: a round checks it between steps.
    if (shared->done.wait_for(lock, std::chrono::milliseconds(limitMs + 2000),
                              [&] { return shared->outcome.has_value(); }))
        return *shared->outcome;
    shared->stop = true;
    CopyInStep late;
    // The limit is rounded up to whole seconds: 1500 ms reads "2 s".
    late.reason = QStringLiteral("no answer within %1 s").arg((limitMs + 999) / 1000);
    return late;
}

} // namespace velnor
