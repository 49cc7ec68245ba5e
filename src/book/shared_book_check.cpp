/*
 * Runs the shared book's part of the installation check. A detached worker thread opens the book,
 * makes or checks its schema and counts its revisions, then hands one Found back under a mutex.
 * The caller waits a bounded time for it and turns it into outcomes for `report`: first the
 * connection, then the tables. When the wait runs out, the worker goes on alone and its result is
 * dropped.
 */
#include "book/shared_book_check.h"

#include "catalogue/installation_check.h"
#include "model/gbk.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velnor {

namespace {

// Reads as "<server>: error <code>: <message>", with the server's message turned from GBK into a
// QString.
QString errorText(const LoadError& error) {
    return serverName(error.host, error.port) + QStringLiteral(": error ") + QString::number(error.code) +
           QStringLiteral(": ") + fromGbk(error.message);
}

// What the worker found, handed over whole.
struct Found {
    // Set only when the connect failed; `schema` and `revisions` then keep their defaults.
    std::optional<LoadError> connectError;
    QString server;
    SchemaStatus schema;
    // Stays -1 unless the schema came back usable and the count was asked for.
    qint64 revisions = -1;
};

Found look(const SharedBookSettings& settings) {
    Found found;
    CatalogueSession session = openSharedBook(settings);
    // The server is taken from the session before the connected check, so it is filled even when
    // the connect failed.
    found.server = fromGbk(session.host()) + u':' + QString::number(session.port());
    if (!session.isConnected()) {
        found.connectError = session.error();
        return found;
    }
    // With `mayCreate` true the check itself makes or upgrades the tables when the account is
    // allowed to.
    found.schema = ensureSharedBookSchema(session, true);
    if (found.schema.state == SchemaStatus::State::Ready || found.schema.state == SchemaStatus::State::Created ||
        found.schema.state == SchemaStatus::State::Upgraded) {
        found.revisions = sharedRevisionCount(session);
    }
    return found;
}

} // namespace

// Returns false as soon as any reported outcome fails, so a failed connect is reported alone,
// without a tables line.
bool checkSharedBook(const Deployment& deployment, const std::function<void(const CheckOutcome&)>& report,
                     int limitMs) {
    const SharedBookSettings settings = sharedBookSettingsOf(deployment);
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Found> found;
    };
    // The state is shared-owned because the worker is detached and may finish after this function
    // has returned; the mutex and the slot must outlive both sides.
    auto shared = std::make_shared<Shared>();
    // The settings are captured by value, so the worker never reads the caller's stack.
    std::thread([shared, settings] {
        CatalogueThreadScope scope;
        Found found = look(settings);
        std::lock_guard lock(shared->mutex);
        shared->found = std::move(found);
        shared->done.notify_all();
    }).detach();
    std::optional<Found> found;
    {
        std::unique_lock lock(shared->mutex);
        // The predicate guards against spurious wakeups and against a notify sent before the wait
        // began.
        shared->done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return shared->found.has_value(); });
        // The result is copied under the lock, because a late worker may still write the slot.
        found = shared->found;
    }

    const QString connection = QStringLiteral("shared quote book connection");
    const QString tables = QStringLiteral("shared quote book tables");
    const QString database = fromGbk(settings.database);
    if (!found) {
        report({false, connection,
                QStringLiteral("no answer from ") + serverNames(settings.connection.host, settings.connection.port) +
                    QStringLiteral(" within ") + QString::number((limitMs + 999) / 1000) + QStringLiteral(" s")});
        return false;
    }
    if (found->connectError) {
        report({false, connection, errorText(*found->connectError)});
        return false;
    }
    report({true, connection,
            found->server + QStringLiteral(", database ") + database + QStringLiteral(", account ") +
                fromGbk(settings.connection.account)});

    const SchemaStatus& schema = found->schema;
    const QString held = QStringLiteral("%1 quotes").arg(found->revisions);
    switch (schema.state) {
    case SchemaStatus::State::Ready:
        report({true, tables, QStringLiteral("version %1, ").arg(schema.version) + held});
        return true;
    case SchemaStatus::State::Created:
    case SchemaStatus::State::Upgraded:
        report({true, tables,
                (schema.state == SchemaStatus::State::Created
                     ? QStringLiteral("made now")
                     : QStringLiteral("upgraded now from version %1").arg(schema.version)) +
                    QStringLiteral(", version %1, ").arg(kSharedBookVersion) + held});
        return true;
    case SchemaStatus::State::Missing: {
        QString detail = QStringLiteral("not there, and account ") + fromGbk(settings.connection.account) +
                         QStringLiteral(" may not make them");
        if (schema.error)
            detail += QStringLiteral(" (") + errorText(*schema.error) + u')';
        detail += QStringLiteral(". Run these statements once, as the server's administrator, in database ") +
                  database + u':';
        // Each statement goes on its own line and ends with a semicolon, ready to paste in the
        // order given.
        for (const QByteArray& statement : schema.statements)
            detail += u'\n' + fromGbk(statement) + u';';
        report({false, tables, detail});
        return false;
    }
    case SchemaStatus::State::TooNew:
        report({false, tables,
                QStringLiteral("made by a newer Velnor (version %1; this one writes version %2): upgrade this counter")
                    .arg(schema.version)
                    .arg(kSharedBookVersion)});
        return false;
    case SchemaStatus::State::Failed:
        report({false, tables, schema.error ? errorText(*schema.error) : QStringLiteral("no answer")});
        return false;
    }
    // Reached only for a state value outside the enum.
    return false;
}

} // namespace velnor
