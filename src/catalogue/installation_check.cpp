/*
 * Checks a deployment's catalogue and web server and reports each result to a caller-supplied
 * callback. Each catalogue step (connect, the platform statement, the per-category counts) runs
 * through withinTime on a detached worker, so a silent server can only cost catalogueStepMs per
 * step. The web pages, then the sample picture taken from the counts step, are fetched with
 * fetchUrlResult on the calling thread. notTried and webNotTried carry a failure forward, so later
 * steps are reported as failed without being run. say feeds every outcome to report in order and
 * folds it into the returned verdict.
 */
#include "catalogue/installation_check.h"

#include "catalogue/catalogue_hosts.h"
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/picture_fetch.h"
#include "model/amount.h"
#include "model/gbk.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace velnor {

namespace {

// Runs `work` on a thread of its own and waits for it at most `ms`. A server that accepts and never
// answers may hold the thread for good: it is left behind with its own copy of what it needs.
template <typename T> std::optional<T> withinTime(int ms, std::function<T()> work) {
    // Held through a shared_ptr so a worker that outlives the timeout still writes into live
    // memory after withinTime has returned.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        // Catalogue calls need a CatalogueThreadScope on their own thread, and this worker is a
        // fresh thread.
        CatalogueThreadScope scope;
        // Runs without the lock, so the waiting side can still time out while the work blocks.
        T result = work();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers a result stored before the wait began and spurious wake-ups; after ms
    // the wait gives up whether or not the work is done.
    shared->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return shared->result.has_value(); });
    // Read under the lock; an empty optional means the work had not finished in time.
    return shared->result;
}

QString text(const QByteArray& gbkText) {
    return fromGbk(gbkText);
}

QString describe(const LoadError& error) {
    return serverName(error.host, error.port) + QStringLiteral(": error ") + QString::number(error.code) +
           QStringLiteral(": ") + text(error.message);
}

QString seconds(int ms) {
    // Rounds up to whole seconds: 30000 gives "30 s", 8001 gives "9 s".
    return QString::number((ms + 999) / 1000) + QStringLiteral(" s");
}

ConnectionSettings connectionSettingsOf(const Deployment& d) {
    // TextToInteger stops at the first non-digit, so an empty or non-numeric port gives 0, which
    // serverName then leaves out.
    return ConnectionSettings{d.dbHost, d.dbAccount, d.dbPassword, TextToInteger(d.dbPort)};
}

const char* const kPages[] = {"/zel_zel.htm", "/zel_bjq.htm", "/zel_tz.htm", "/zel_yh.htm", "/zel_lx.htm"};

// counts is absent on failure; error may still be absent, which the caller reports as "no result".
struct Loaded {
    std::optional<CatalogueCounts> counts;
    std::optional<LoadError> error;
};

} // namespace

// The local server of an empty host is reached through its socket, where no port applies.
QString serverName(const QByteArray& host, int32_t port) {
    if (host.isEmpty())
        return QStringLiteral("the local server's socket");
    QString name = text(host);
    // An IPv6 literal is bracketed so the port stays readable: "::1" with 3306 gives "[::1]:3306".
    if (name.contains(u':'))
        name = u'[' + name + u']';
    return port == 0 ? name : name + u':' + QString::number(port);
}

QString serverNames(const QByteArray& hostText, int32_t port) {
    QStringList servers;
    for (const CatalogueHost& host : catalogueHosts(hostText, port))
        servers << serverName(host.host, host.port);
    return servers.join(QStringLiteral(", "));
}

QString checkLine(const CheckOutcome& outcome) {
    return (outcome.passed ? QStringLiteral("passed: ") : QStringLiteral("FAILED: ")) + outcome.what +
           QStringLiteral(": ") + outcome.detail;
}

bool checkInstallation(const Deployment& deployment, const std::function<void(const CheckOutcome&)>& report,
                       const CheckLimits& limits) {
    bool allPassed = true;
    // Once any check fails, allPassed stays false; report runs synchronously, in the order of the
    // checks.
    auto say = [&](bool passed, const QString& what, const QString& detail) {
        allPassed = allPassed && passed;
        report(CheckOutcome{passed, what, detail});
    };
    const ConnectionSettings settings = connectionSettingsOf(deployment);
    // Each server a connect may have tried: which of them held the step up is not known.
    const QString noAnswer = QStringLiteral("no answer from ") + serverNames(settings.host, settings.port) +
                             QStringLiteral(" within ") + seconds(limits.catalogueStepMs);

    // --- catalogue: each step on a worker of its own; after the first that fails to end, none is tried.
    QString notTried;
    // With several servers in the host setting, the one that answered is the one to name.
    struct Connected {
        std::optional<LoadError> error;
        QString server;
    };
    // settings is captured by value, so an abandoned worker keeps its own copy.
    const auto connected = withinTime<Connected>(limits.catalogueStepMs, [settings] {
        CatalogueSession session = CatalogueSession::open(settings);
        // Named from the session, so the report names the server actually reached among those in
        // the host setting.
        Connected c{session.error(), serverName(session.host(), session.port())};
        session.close();
        return c;
    });
    // A timeout and a connect error both block the later catalogue steps, each with its own
    // reason.
    if (!connected) {
        say(false, QStringLiteral("catalogue connection"), noAnswer);
        notTried = QStringLiteral("not tried: the catalogue server did not answer");
    } else if (connected->error) {
        say(false, QStringLiteral("catalogue connection"), describe(*connected->error));
        notTried = QStringLiteral("not tried: no connection to the catalogue");
    } else {
        say(true, QStringLiteral("catalogue connection"),
            connected->server + QStringLiteral(", database ") + QString::fromLatin1(kCatalogueDatabase) +
                QStringLiteral(", account ") + text(deployment.dbAccount));
    }

    if (notTried.isEmpty()) {
        using Platforms = std::pair<size_t, std::optional<LoadError>>;
        const auto platforms = withinTime<Platforms>(limits.catalogueStepMs, [settings] {
            std::optional<LoadError> error;
            const size_t count = loadPlatforms(settings, &error).size();
            return Platforms{count, error};
        });
        // Only a timeout stops the counts step; an error from the platform statement still lets
        // the counts run.
        if (!platforms) {
            say(false, QStringLiteral("platform statement"), noAnswer);
            notTried = QStringLiteral("not tried: the catalogue server did not answer");
        } else if (platforms->second) {
            say(false, QStringLiteral("platform statement"), describe(*platforms->second));
        } else {
            // An empty platform table counts as a failure, since no motherboard or CPU could then
            // be chosen.
            say(platforms->first > 0, QStringLiteral("platform statement"),
                platforms->first > 0 ? QString::number(platforms->first) + QStringLiteral(" platforms")
                                     : QStringLiteral("the platform table is empty"));
        }
    } else {
        say(false, QStringLiteral("platform statement"), notTried);
    }

    QByteArray picture;
    bool counted = false;
    const QString countsWhat = QStringLiteral("brands and parts");
    if (notTried.isEmpty()) {
        const auto loaded = withinTime<Loaded>(limits.catalogueStepMs, [settings] {
            Loaded l;
            l.counts = loadCatalogueCounts(settings, &l.error);
            return l;
        });
        if (!loaded) {
            say(false, countsWhat, noAnswer);
        } else if (!loaded->counts) {
            // Counts missing with no error attached give "no result" rather than an empty detail.
            say(false, countsWhat, loaded->error ? describe(*loaded->error) : QStringLiteral("no result"));
        } else {
            const CatalogueCounts& counts = *loaded->counts;
            counted = true;
            // May be empty even when counting succeeded; the picture check below tells the two
            // cases apart by counted.
            picture = counts.samplePicture;
            for (ComponentCategory category : canonicalOrder()) {
                const CategoryInfo& info = categoryInfo(category);
                const int brands = counts.brands[size_t(categoryIndex(category))];
                const int parts = counts.parts[size_t(categoryIndex(category))];
                const int offPlatform = counts.offPlatform[size_t(categoryIndex(category))];
                // CPUs are listed by platform, so only their parts matter; every other list starts from brands.
                // A motherboard or CPU whose platform is not in the platform table is in no list at all.
                const bool passed = parts > 0 && (brands > 0 || category == ComponentCategory::Cpu) && offPlatform == 0;
                QString detail = QString::number(brands) + QStringLiteral(" brands, ") + QString::number(parts) +
                                 QStringLiteral(" parts");
                // Only the first reason that applies is named, in the same order as the conditions
                // in passed.
                if (parts == 0)
                    detail += QStringLiteral(": no parts");
                else if (brands == 0 && category != ComponentCategory::Cpu)
                    detail += QStringLiteral(": no brands");
                else if (offPlatform > 0)
                    detail += QStringLiteral(": %1 of them on no platform (their Platform_ID is in no row of "
                                             "zel_Platform_b, so no platform choice lists them)")
                                  .arg(offPlatform);
                say(passed,
                    QStringLiteral("%1 (%2)").arg(QString::fromUtf8(info.tabText), QString::fromLatin1(info.code)),
                    detail);
            }
        }
    } else {
        say(false, countsWhat, notTried);
    }

    // --- web server: the pages, then one picture the catalogue names.
    QString webNotTried;
    // Once one request has timed out, every later fetch, the picture included, is reported as not
    // tried.
    auto fetch = [&](const QString& what, const QByteArray& url) {
        if (!webNotTried.isEmpty()) {
            say(false, what, webNotTried);
            return;
        }
        const FetchResult r = fetchUrlResult(url, limits.webRequestMs);
        const QString from = QStringLiteral(" from ") + QString::fromLatin1(url);
        if (!r.error.isEmpty()) {
            say(false, what, QString::fromLatin1(url) + QStringLiteral(": ") + QString::fromLocal8Bit(r.error));
            // Only a timeout stops later requests; a refused connection or other error lets the
            // next page be tried.
            if (r.timedOut)
                webNotTried =
                    QStringLiteral("not tried: the web server did not answer within ") + seconds(limits.webRequestMs);
        } else if (r.status != 200) {
            // Any status other than 200 fails, a redirect included.
            say(false, what, QStringLiteral("HTTP ") + QString::number(r.status) + from);
        } else if (r.body.isEmpty()) {
            say(false, what, QStringLiteral("HTTP 200 but empty") + from);
        } else {
            say(true, what,
                QStringLiteral("HTTP 200, ") + QString::number(r.body.size()) + QStringLiteral(" bytes") +
                    (r.contentType.isEmpty() ? QString() : QStringLiteral(", ") + QString::fromLatin1(r.contentType)) +
                    from);
        }
    };
    for (const char* page : kPages)
        fetch(QStringLiteral("page ") + QString::fromLatin1(page), deployment.pictureServer + page);
    // Without a name there is nothing to fetch; counted separates an empty catalogue answer from a
    // counts step that never ran or failed.
    if (picture.isEmpty()) {
        say(false, QStringLiteral("picture"),
            counted ? QStringLiteral("no part in the catalogue names a picture")
                    : QStringLiteral("not tried: the catalogue named no picture to fetch"));
    } else {
        // The label shows the raw name, while the request uses pictureUrl's percent-encoded path.
        fetch(QStringLiteral("picture /tp/") + text(picture), pictureUrl(deployment.pictureServer, picture));
    }
    // True only if every outcome passed to report was a pass.
    return allPassed;
}

} // namespace velnor
