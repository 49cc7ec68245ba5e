#include "book/book_sync.h"

#include "catalogue/catalogue_hosts.h"
#include "model/gbk.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velnor {

namespace {

using Clock = std::chrono::steady_clock;

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Errors after which the same statement may well go through on a fresh session: the transaction lost a race
// (a deadlock, a lock wait, a Galera certification conflict, a suffix taken a moment before), or the
// connection broke (a server stopped or killed in the middle).
bool isRetryable(unsigned int code) {
    return code == 1213     // ER_LOCK_DEADLOCK, also Galera's certification conflict
           || code == 1205  // ER_LOCK_WAIT_TIMEOUT
           || code == 1062  // ER_DUP_ENTRY: a suffix taken at the same moment
           || code == 1047  // ER_UNKNOWN_COM_ERROR: a Galera node not ready to serve (joining, no quorum)
           || code == 2006  // CR_SERVER_GONE_ERROR
           || code == 2013  // CR_SERVER_LOST
           || code == 1927  // ER_CONNECTION_KILLED
           || code == 1053; // ER_SERVER_SHUTDOWN
}

// A node that answers but may not serve the book (a Galera node outside the primary component, or still
// joining): the next server of the list is tried instead.
bool isNodeNotReady(unsigned int code) {
    return code == 1047;
}

// "host:port [code] message": which server, and what it or the client library said.
QString errorText(const LoadError& error) {
    QString where = error.host.isEmpty() ? u("本机") : QString::fromLatin1(error.host);
    if (error.host.contains(':'))
        where = u'[' + where + u']';
    if (error.port != 0)
        where += u':' + QString::number(error.port);
    QString text = where + u' ';
    if (error.code != 0)
        text += u'[' + QString::number(error.code) + QStringLiteral("] ");
    return text + fromGbk(error.message);
}

QString reasonOf(const std::optional<LoadError>& error) {
    if (!error)
        return u("共享报价簿没有回答");
    return u("共享报价簿连不上或出错：") + errorText(*error);
}

// The host list with `host` moved to its end: the next session starts with the servers after it.
SharedBookSettings withHostLast(const SharedBookSettings& settings, const QByteArray& host, int32_t port) {
    std::vector<CatalogueHost> hosts = catalogueHosts(settings.connection.host, settings.connection.port);
    const auto at = std::find(hosts.begin(), hosts.end(), CatalogueHost{host, port});
    if (at == hosts.end() || hosts.size() < 2)
        return settings;
    std::rotate(at, at + 1, hosts.end());
    QByteArrayList entries;
    for (const CatalogueHost& h : hosts) {
        QByteArray entry = h.host.contains(':') ? '[' + h.host + ']' : h.host;
        if (h.port != 0)
            entry += ':' + QByteArray::number(h.port);
        entries << entry;
    }
    SharedBookSettings rotated = settings;
    rotated.connection.host = entries.join(',');
    return rotated;
}

// The local copy's notes on its shared book (in the local book, so that they survive a restart): where
// fetching goes on, and when the copy was last in step. Kept per shared book, so that a counter moved to
// another book starts its fetching over.
QByteArray fetchedKey(const QByteArray& bookId) {
    return "shared_fetched_us:" + bookId;
}
const char* const kInStepKey = "shared_in_step_ms";

// A session that is renewed before it has been open long: a session serves one bounded task, not a round of
// any length.
class BookConnection {
public:
    explicit BookConnection(SharedBookSettings settings) : m_settings(std::move(settings)) {}

    CatalogueSession& session() {
        if (!m_session.isConnected() || Clock::now() - m_opened > std::chrono::seconds(20))
            reopen();
        return m_session;
    }
    // After a failure: a fresh session, starting with the next server when this one may not serve.
    void reopen() {
        if (m_session.error() && isNodeNotReady(m_session.error()->code))
            m_settings = withHostLast(m_settings, m_session.host(), m_session.port());
        m_session.close();
        m_session = openSharedBook(m_settings);
        m_opened = Clock::now();
    }
    std::optional<LoadError> error() const { return m_session.error(); }

private:
    SharedBookSettings m_settings;
    CatalogueSession m_session;
    Clock::time_point m_opened;
};

class Round {
public:
    Round(LocalCopy& store, const SharedBookSettings& settings, const SyncOptions& options)
        : m_store(store), m_connection(settings), m_options(options) {
        if (!m_options.now)
            m_options.now = [] { return QDateTime::currentDateTime(); };
        m_chunk = std::max(m_options.storeChunk, 1);
    }

    SyncResult run() {
        // The schema's check (and making) on a session that may serve: a node still joining its cluster, or a
        // making that raced another counter's, gets another session (the next server for a node not ready).
        for (int tries = 0;; ++tries) {
            const Clock::time_point started = Clock::now();
            CatalogueSession& session = m_connection.session();
            if (!session.isConnected())
                return finish(reasonOf(session.error()));
            m_result.schema = ensureSharedBookSchema(session, true);
            // As in withRetries: a server that let the attempt wait for its limit is wedged, not racing.
            if (m_result.schema.state == SchemaStatus::State::Failed && m_result.schema.error &&
                isRetryable(m_result.schema.error->code) && tries < 2 &&
                Clock::now() - started <= std::chrono::seconds(kConnectLimitSeconds)) {
                m_connection.reopen();
                continue;
            }
            if (m_result.schema.state != SchemaStatus::State::Failed)
                m_bookId = sharedBookId(session);
            break;
        }
        switch (m_result.schema.state) {
        case SchemaStatus::State::Ready:
        case SchemaStatus::State::Created:
        case SchemaStatus::State::Upgraded:
            break;
        case SchemaStatus::State::Missing:
            return finish(u("共享报价簿的表还没有建好，本帐号无权建表：请管理员运行 velnor --check 列出的语句"));
        case SchemaStatus::State::TooNew:
            return finish(
                u("共享报价簿是更新版本的 Velnor 建的（版本 %1），本程序不能用").arg(m_result.schema.version));
        case SchemaStatus::State::Failed:
            return finish(reasonOf(m_result.schema.error));
        }
        if (m_bookId.isEmpty())
            return finish(reasonOf(m_connection.error()));
        m_result.reached = true;

        QString reason = sendRevisions();
        // What the book holds is fetched even when sending failed: a replica refuses writes but still reads.
        const QString fetchReason = fetch();
        if (reason.isEmpty())
            reason = fetchReason;
        m_result.finished = reason.isEmpty();
        QString error;
        if (m_result.finished && m_store.waitingCount(&error) == 0 && error.isEmpty())
            m_store.setNote(kInStepKey, m_options.now().toMSecsSinceEpoch());
        return finish(reason);
    }

private:
    bool expired() const { return Clock::now() >= m_options.deadline || (m_options.stop && m_options.stop->load()); }

    SyncResult finish(const QString& reason) {
        QString error;
        m_result.status.waiting = m_store.waitingCount(&error);
        m_result.status.reason = reason.isEmpty() ? error : reason;
        if (const auto at = m_store.note(kInStepKey))
            m_result.status.inStepAt = QDateTime::fromMSecsSinceEpoch(*at);
        return m_result;
    }

    QString stopped() const {
        return m_options.stop && m_options.stop->load() ? u("同步已停下") : u("同步超时，余下的下次再同步");
    }

    // Each attempt of `attempt` on a session; a race lost or a connection broken gets a fresh session and
    // another try (three in all).
    template <typename Attempt> std::optional<LoadError> withRetries(Attempt attempt) {
        std::optional<LoadError> error;
        for (int tries = 0; tries < 3; ++tries) {
            CatalogueSession& session = m_connection.session();
            if (!session.isConnected())
                return session.error();
            const Clock::time_point started = Clock::now();
            if (attempt(session))
                return std::nullopt;
            error = session.error();
            // A server that let the attempt wait for its limit is wedged, not racing: no second wait.
            if (!error || !isRetryable(error->code) ||
                Clock::now() - started > std::chrono::seconds(kConnectLimitSeconds))
                break;
            m_connection.reopen();
        }
        m_connection.reopen();
        return error ? error : std::optional<LoadError>(LoadError{});
    }

    // The outbox, oldest change first: revisions and deleted drafts' marks.
    QString sendRevisions() {
        QSet<QByteArray> skipped; // numbers another quote holds: left waiting, the rest goes on
        QString skippedReason;
        for (;;) {
            QString storeError;
            const std::vector<LocalCopy::Waiting> batch =
                m_store.waitingRevisions(m_options.sendBatch + int(skipped.size()), &storeError);
            if (!storeError.isEmpty())
                return storeError;
            bool any = false;
            for (const LocalCopy::Waiting& waiting : batch) {
                const SharedRevision& r = waiting.revision;
                if (skipped.contains(r.id))
                    continue;
                any = true;
                if (expired())
                    return stopped();
                if (r.deleted) {
                    if (const auto error = withRetries([&](CatalogueSession& s) { return sendDeletion(s, r.id); }))
                        return reasonOf(error);
                    if (const QString e = m_store.markSent(r.id, waiting.changeSeq); !e.isEmpty())
                        return e;
                    ++m_result.sent;
                    continue;
                }
                SendResult sent;
                const auto error = withRetries([&](CatalogueSession& s) {
                    sent = sendRevision(s, r);
                    return sent.outcome != SendResult::Outcome::Failed;
                });
                if (error)
                    return reasonOf(error);
                if (sent.outcome == SendResult::Outcome::NumberTaken) {
                    skipped.insert(r.id);
                    skippedReason = u("共享报价簿里已有另一个报价用了编号 %1：两台电脑的 [quotes] counter 相同？")
                                        .arg(fromGbk(sharedNumberText(r.baseNumber, r.revision)));
                    continue;
                }
                if (sent.outcome == SendResult::Outcome::Deleted) {
                    // Deleted at its counter meanwhile: the copy follows the book.
                    SharedRevision mark = r;
                    mark.deleted = true;
                    QString e = m_store.markSent(r.id, waiting.changeSeq);
                    if (e.isEmpty())
                        e = m_store.storeFetched({&mark, 1});
                    if (!e.isEmpty())
                        return e;
                    ++m_result.fetched;
                    continue;
                }
                if (sent.revision > 0 && sent.revision != r.revision) {
                    if (const QString e = m_store.changeSuffix(r.id, sent.revision); !e.isEmpty())
                        return e;
                    m_result.renumbered.push_back({r.id, sharedNumberText(r.baseNumber, r.revision),
                                                   sharedNumberText(r.baseNumber, sent.revision)});
                }
                if (const QString e = m_store.markSent(r.id, waiting.changeSeq); !e.isEmpty())
                    return e;
                if (m_options.sentDigests)
                    m_options.sentDigests->insert(r.id, revisionDigest(r));
                ++m_result.sent;
            }
            if (!any)
                break;
        }
        return skippedReason;
    }

    // What the fetching thread hands the round's thread: at most one page waits to be stored, and what was
    // stored goes back to be freed there. Under `mutex`; waits on `changed` are bounded and look again.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<FetchedPage> ready;
        std::vector<std::shared_ptr<const LocalCopy::Prepared>> readyPrepared; // one per revision of `ready`
        bool fetcherDone = false; // no page follows the one in `ready`, if any
        QString fetcherReason;    // why it ended early; empty when the book had no more
        bool quit = false;        // the round's thread takes no more pages
        std::vector<std::vector<FetchedRevision>> spent;
        std::vector<std::vector<SharedRevision>> spentStores;
        std::vector<std::vector<std::shared_ptr<const LocalCopy::Prepared>>> spentPrepared;
    };

    // The fetching thread: pages one after the other from `cursor`, each handed over once the one before it
    // was taken. Its only waits are the session's bounded statements and bounded looks at the handoff.
    void fetchAhead(Handoff& handoff, FetchCursor cursor) {
        CatalogueThreadScope scope;
        QString reason;
        for (;;) {
            if (expired()) {
                reason = stopped();
                break;
            }
            FetchedPage page;
            const auto error = withRetries([&](CatalogueSession& s) {
                page = fetchPage(s, cursor, m_options.fetchPage);
                return !page.error;
            });
            std::vector<std::vector<FetchedRevision>> spent;
            std::vector<std::vector<SharedRevision>> spentStores;
            std::vector<std::vector<std::shared_ptr<const LocalCopy::Prepared>>> spentPrepared;
            {
                std::lock_guard lock(handoff.mutex);
                spent.swap(handoff.spent);
                spentStores.swap(handoff.spentStores);
                spentPrepared.swap(handoff.spentPrepared);
            }
            spent.clear();
            spentStores.clear();
            spentPrepared.clear();
            if (error) {
                reason = reasonOf(error);
                break;
            }
            std::vector<std::shared_ptr<const LocalCopy::Prepared>> prepared;
            prepared.reserve(page.revisions.size());
            for (const FetchedRevision& f : page.revisions)
                prepared.push_back(m_store.prepareFetched(f.revision));
            const std::optional<FetchCursor> next = page.next;
            {
                std::unique_lock lock(handoff.mutex);
                while (handoff.ready && !handoff.quit)
                    handoff.changed.wait_for(lock, std::chrono::milliseconds(100));
                if (handoff.quit)
                    break;
                handoff.ready = std::move(page);
                handoff.readyPrepared = std::move(prepared);
            }
            handoff.changed.notify_all();
            if (!next)
                break;
            cursor = *next;
        }
        {
            std::lock_guard lock(handoff.mutex);
            handoff.fetcherDone = true;
            handoff.fetcherReason = reason;
        }
        handoff.changed.notify_all();
    }

    // Pages are fetched on a thread of the round's own while this one stores the page before: the server's
    // time and the decoding are no longer added to the storing. The session is the fetching thread's alone
    // until it ends; the local copy is this thread's alone.
    QString fetch() {
        const QByteArray key = fetchedKey(m_bookId);
        const qint64 fetchedUs = m_store.note(key).value_or(0);
        qint64 newest = fetchedUs;
        Handoff handoff;
        std::thread fetcher(
            [this, &handoff, from = FetchCursor{std::max<qint64>(0, fetchedUs - m_options.overlapUs), {}}] {
                fetchAhead(handoff, from);
            });
        // However this ends, the fetching thread is told and waited for: at most its statement under way.
        struct Join {
            Handoff& handoff;
            std::thread& fetcher;
            ~Join() {
                {
                    std::lock_guard lock(handoff.mutex);
                    handoff.quit = true;
                }
                handoff.changed.notify_all();
                fetcher.join();
            }
        } join{handoff, fetcher};
        for (;;) {
            FetchedPage page;
            std::vector<std::shared_ptr<const LocalCopy::Prepared>> pagePrepared;
            {
                std::unique_lock lock(handoff.mutex);
                while (!handoff.ready && !handoff.fetcherDone)
                    handoff.changed.wait_for(lock, std::chrono::milliseconds(100));
                if (!handoff.ready)
                    return handoff.fetcherReason;
                page = std::move(*handoff.ready);
                pagePrepared = std::move(handoff.readyPrepared);
                handoff.ready.reset();
                handoff.readyPrepared.clear();
            }
            handoff.changed.notify_all();
            if (expired())
                return stopped();
            std::vector<SharedRevision> stores;
            std::vector<std::shared_ptr<const LocalCopy::Prepared>> storesPrepared;
            stores.reserve(page.revisions.size());
            storesPrepared.reserve(page.revisions.size());
            for (size_t i = 0; i < page.revisions.size(); ++i) {
                FetchedRevision& f = page.revisions[i];
                newest = std::max(newest, f.storedUs);
                if (!isHeld(f, fetchedUs)) {
                    stores.push_back(std::move(f.revision));
                    storesPrepared.push_back(std::move(pagePrepared[i]));
                }
            }
            for (size_t from = 0; from < stores.size();) {
                const size_t to = std::min(stores.size(), from + size_t(std::max(m_chunk, 1)));
                const Clock::time_point started = Clock::now();
                if (const QString e = m_store.storeFetched(std::span(stores).subspan(from, to - from),
                                                           std::span(storesPrepared).subspan(from, to - from));
                    !e.isEmpty())
                    return e;
                nextChunk(to - from, Clock::now() - started);
                from = to;
            }
            m_result.fetched += qint64(stores.size());
            {
                std::lock_guard lock(handoff.mutex);
                handoff.spent.push_back(std::move(page.revisions));
                handoff.spentStores.push_back(std::move(stores));
                handoff.spentPrepared.push_back(std::move(storesPrepared));
            }
            if (newest > fetchedUs) {
                if (const QString e = m_store.setNote(key, newest); !e.isEmpty())
                    return e;
            }
            if (!page.next)
                return {};
        }
    }

    // The next transaction's size: as many revisions as the last one stored in about storeChunkMs, between a
    // few and a page.
    void nextChunk(size_t stored, Clock::duration took) {
        const double ms = std::max(1e-3, std::chrono::duration<double, std::milli>(took).count());
        const double fit = double(stored) * std::max(m_options.storeChunkMs, 1) / ms;
        // Grows at most fourfold at a time: a quick transaction of a few rows says little of a larger one.
        const double grown = std::min(fit, double(std::max<size_t>(stored, 1)) * 4);
        m_chunk = int(std::clamp(grown, 10.0, double(std::max(m_options.fetchPage, 10))));
    }

    // Whether the local copy holds the revision as fetched already: one this counter sent and the book kept
    // as it was, or one fetched before that the overlap brings again.
    bool isHeld(const FetchedRevision& f, qint64 fetchedUs) {
        if (f.revision.deleted) {
            // A mark: held once the copy holds it as deleted (or never held it and has it as a mark now).
            const auto held = m_store.held(f.revision.id);
            return held && held->deleted;
        }
        if (m_options.sentDigests) {
            const auto sent = m_options.sentDigests->constFind(f.revision.id);
            if (sent != m_options.sentDigests->cend() && *sent == f.digest)
                return true;
        }
        if (f.storedUs > fetchedUs)
            return false;
        const auto held = m_store.held(f.revision.id);
        return held && !held->deleted && held->revision == f.revision.revision && revisionDigest(*held) == f.digest;
    }

    LocalCopy& m_store;
    BookConnection m_connection;
    SyncOptions m_options;
    SyncResult m_result;
    QByteArray m_bookId;
    int m_chunk = 250; // fetched revisions per transaction, from storeChunk on
};

} // namespace

QString copyAgeText(const QDateTime& at, const QDateTime& now) {
    if (!at.isValid())
        return u("本机副本从未同步");
    const qint64 seconds = std::max<qint64>(0, at.secsTo(now));
    if (seconds < 60)
        return u("本机副本刚刚同步");
    if (seconds < 3600)
        return u("本机副本 %1 分钟前同步").arg(seconds / 60);
    if (seconds < 86400)
        return u("本机副本 %1 小时前同步").arg(seconds / 3600);
    return u("本机副本 %1 天前同步").arg(seconds / 86400);
}

QString syncStatusText(const SyncStatus& status, const QDateTime& now) {
    if (status.waiting == 0 && status.reason.isEmpty())
        return {};
    QString text = u("报价簿未同步: ") + QString::number(status.waiting);
    if (!status.reason.isEmpty())
        text += u("（") + status.reason + u("）");
    return text + u("；") + copyAgeText(status.inStepAt, now);
}

SyncResult syncOnce(LocalCopy& copy, const SharedBookSettings& settings, const SyncOptions& options) {
    return Round(copy, settings, options).run();
}

// ---- BookSync

// The worker's side, shared with the GUI side while either lives.
struct BookSync::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool poked = false;
    std::atomic<bool> stop{false};
    BookSync* owner = nullptr; // under mutex: where outcomes go; null once the BookSync is gone

    void post(const SyncResult& result) {
        std::lock_guard lock(mutex);
        if (owner == nullptr)
            return;
        QPointer<BookSync> target(owner);
        QMetaObject::invokeMethod(
            owner,
            [target, result] {
                if (target)
                    target->take(result);
            },
            Qt::QueuedConnection);
    }

    void run(const Settings& settings) {
        CatalogueThreadScope scope;
        std::unique_ptr<LocalCopy> store;
        SyncOptions sync;
        sync.stop = &stop;
        sync.now = settings.now;
        sync.sentDigests = std::make_shared<QHash<QByteArray, QByteArray>>();
        // The next round comes at `latest`, or sooner when poked, but not before `earliest`: after a failure a
        // change waits the retry pause, so that a server that is away is not asked again at every save.
        Clock::time_point earliest = Clock::now();
        Clock::time_point latest = earliest;
        int pause = settings.retrySeconds;
        while (!stop) {
            {
                std::unique_lock lock(mutex);
                wake.wait_until(lock, latest, [&] { return stop.load() || poked; });
                wake.wait_until(lock, earliest, [&] { return stop.load(); });
                poked = false;
            }
            if (stop)
                break;
            if (!store) {
                QString error;
                store = settings.openCopy ? settings.openCopy(&error) : nullptr;
                if (!store) {
                    SyncResult result;
                    result.status.reason = error;
                    post(result);
                    earliest = latest = Clock::now() + std::chrono::seconds(settings.retrySeconds);
                    continue;
                }
            }
            const SyncResult result = syncOnce(*store, settings.shared, sync);
            post(result);
            const Clock::time_point ended = Clock::now();
            if (result.finished) {
                pause = settings.retrySeconds;
                earliest = ended;
                latest = ended + std::chrono::seconds(settings.pollSeconds);
            } else {
                earliest = ended + std::chrono::seconds(pause);
                latest = earliest;
                pause = std::min(pause * 2, std::max(settings.pollSeconds, settings.retrySeconds));
            }
        }
    }
};

BookSync::BookSync(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_worker(std::make_shared<Worker>()) {
    qRegisterMetaType<velnor::Renumbered>();
    qRegisterMetaType<velnor::SyncResult>();
    if (!m_settings.now)
        m_settings.now = [] { return QDateTime::currentDateTime(); };
    m_worker->owner = this;
    // The copy's age moves on while nothing else happens.
    m_ageTimer.setInterval(60'000);
    connect(&m_ageTimer, &QTimer::timeout, this, [this] {
        const QString text = statusText();
        if (text != m_shownText) {
            m_shownText = text;
            emit statusChanged(text);
        }
    });
}

BookSync::~BookSync() {
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->owner = nullptr;
        m_worker->stop = true;
    }
    m_worker->wake.notify_all();
}

void BookSync::start() {
    if (m_ageTimer.isActive())
        return;
    m_ageTimer.start();
    std::thread([worker = m_worker, settings = m_settings] { worker->run(settings); }).detach();
}

void BookSync::poke() {
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->poked = true;
    }
    m_worker->wake.notify_all();
}

QString BookSync::statusText() const {
    return syncStatusText(m_status, m_settings.now());
}

void BookSync::take(const SyncResult& result) {
    ++m_rounds;
    m_status = result.status;
    for (const Renumbered& change : result.renumbered)
        emit renumbered(change);
    if (result.fetched > 0 || !result.renumbered.empty())
        emit copyChanged();
    m_shownText = statusText();
    emit statusChanged(m_shownText);
    emit roundDone(result);
}

} // namespace velnor
