// Counters sharing one book through one real MariaDB server (fixture shared_book_db): each counter a local book
// of its own (its copy and outbox) kept in step by sync rounds. They find each other's quotes, keep both of
// two revisions made at once, keep working while the server is stopped, wedged or refuses them, and lose
// nothing when it answers again. Then the GUI thread's BookSync, whose rounds run on a worker of their own.
#include "../../catalogue/fault_proxy.h"
#include "answer_cutting_proxy.h"
#include "shared_book_servers.h"

#include "book/book_sync.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace velnor;
using namespace testing;

namespace {

QByteArray dbDir() {
    return env("SHARED_BOOK_DB_DIR");
}

QByteArray server() {
    return loopback(env("SHARED_BOOK_DB_PORT"));
}

SharedBookSettings book() {
    return bookAt(server());
}

bool serverScript(const char* action) {
    return runScript({env("SHARED_BOOK_DB_SCRIPT"), action, dbDir()});
}

// Stops the server for its lifetime.
struct ServerAway {
    bool stopped = serverScript("stop");
    ~ServerAway() { serverScript("up"); }
    ServerAway() = default;
    ServerAway(const ServerAway&) = delete;
    ServerAway& operator=(const ServerAway&) = delete;
};

qint64 onServer(const QByteArray& where = "deleted = 0") {
    return countAsRoot(dbDir(), "SELECT COUNT(*) FROM quote_revision WHERE " + where);
}

SyncResult sync(Counter& counter, const SharedBookSettings& settings = book()) {
    return syncOnce(counter, settings);
}

QByteArray numberOf(const std::optional<SharedRevision>& r) {
    return r ? sharedNumberText(r->baseNumber, r->revision) : QByteArray();
}

void makeSchema() {
    CatalogueSession made = openSharedBook(book());
    QCOMPARE(int(ensureSharedBookSchema(made).state), int(SchemaStatus::State::Created));
}

} // namespace

class TestBookSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_DB_PORT").isEmpty())
            QSKIP("needs the shared_book_db fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void init() { QVERIFY(emptyBook(dbDir())); }

    // What the status bar says, from what a round left.
    void statusText_data() {
        QTest::addColumn<qint64>("waiting");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("ageSeconds"); // -1: never in step
        QTest::addColumn<QString>("text");
        QTest::newRow("in step") << qint64(0) << QString() << qint64(5) << QString();
        QTest::newRow("waiting, the server answers")
            << qint64(3) << QString() << qint64(30) << QStringLiteral("报价簿未同步: 3；本机副本刚刚同步");
        QTest::newRow("waiting, server away") << qint64(2) << QStringLiteral("连不上") << qint64(5 * 60)
                                              << QStringLiteral("报价簿未同步: 2（连不上）；本机副本 5 分钟前同步");
        QTest::newRow("nothing waiting, copy stale")
            << qint64(0) << QStringLiteral("连不上") << qint64(3 * 3600 + 59)
            << QStringLiteral("报价簿未同步: 0（连不上）；本机副本 3 小时前同步");
        QTest::newRow("days") << qint64(1) << QStringLiteral("连不上") << qint64(2 * 86400)
                              << QStringLiteral("报价簿未同步: 1（连不上）；本机副本 2 天前同步");
        QTest::newRow("never in step") << qint64(4) << QStringLiteral("连不上") << qint64(-1)
                                       << QStringLiteral("报价簿未同步: 4（连不上）；本机副本从未同步");
    }
    void statusText() {
        QFETCH(qint64, waiting);
        QFETCH(QString, reason);
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 12, 12), QTime(15, 0));
        SyncStatus status;
        status.waiting = waiting;
        status.reason = reason;
        if (ageSeconds >= 0)
            status.inStepAt = now.addSecs(-ageSeconds);
        QCOMPARE(syncStatusText(status, now), text);
    }

    // Two counters save, find each other's quotes (by phone) in their own copies, and a further round moves
    // nothing: every revision is in the book and in each copy exactly once.
    void twoCountersShareOneBook() {
        Counter a("GT01"), b("GT02");
        for (int i = 0; i < 3; ++i)
            a.save(gbk("张") + QByteArray::number(i), "1390000000" + QByteArray::number(i));
        b.save(gbk("李四"), "13712345678");
        b.save(gbk("王五"), "13612345678");
        QCOMPARE(a.waitingCount(nullptr), qint64(3));

        const SyncResult fromA = sync(a);
        QVERIFY2(fromA.finished, qPrintable(fromA.status.reason));
        QCOMPARE(fromA.sent, qint64(3));
        QCOMPARE(int(fromA.schema.state), int(SchemaStatus::State::Created));
        QVERIFY(sync(b).finished);
        QVERIFY(sync(a).finished);
        QCOMPARE(onServer(), qint64(5));
        QCOMPARE(a.size(), qint64(5));
        QCOMPARE(b.size(), qint64(5));
        QCOMPARE(a.waitingCount(nullptr), qint64(0));
        QVERIFY(a.note("shared_in_step_ms").has_value());

        const auto found = a.byPhone("13712345678");
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].counter, QByteArray("GT02"));
        const auto atB = b.load(found[0].id);
        const auto atA = a.load(found[0].id);
        QVERIFY(atA && atB);
        QCOMPARE(*atA, *atB);
        QCOMPARE(a.syncOf(found[0].id), std::optional(SyncState::Sent));

        const SyncResult again = sync(b);
        QVERIFY(again.finished);
        QCOMPARE(again.sent, qint64(0));
        QCOMPARE(again.fetched, qint64(0));
        QCOMPARE(onServer(), qint64(5));
    }

    // A fetch of several pages, the next one fetched while the one before is stored: every revision is
    // stored once, and a further round (fetching the overlap again) stores nothing.
    void fetchSpansPages() {
        Counter a("GT01"), b("GT02");
        constexpr int kSaved = 9;
        for (int i = 0; i < kSaved; ++i)
            a.save(gbk("页") + QByteArray::number(i), "1380000000" + QByteArray::number(i));
        QVERIFY(sync(a).finished);
        SyncOptions options;
        options.fetchPage = 2;
        options.storeChunk = 1;
        const SyncResult first = syncOnce(b, book(), options);
        QVERIFY2(first.finished, qPrintable(first.status.reason));
        QCOMPARE(first.fetched, qint64(kSaved));
        QCOMPARE(b.size(), qint64(kSaved));
        for (int i = 0; i < kSaved; ++i)
            QCOMPARE(b.byPhone("1380000000" + QByteArray::number(i)).size(), size_t(1));
        const SyncResult again = syncOnce(b, book(), options);
        QVERIFY(again.finished);
        QCOMPARE(again.fetched, qint64(0));
        QCOMPARE(b.size(), qint64(kSaved));
    }

    // What the fetching thread works out ahead of the store stays with its own revision where the copy holds
    // some of a page already (those the overlap brings again are not stored), and the copy keeps each revision
    // as it was given.
    void preparedRevisionsStayWithTheirOwn() {
        struct CheckingCounter : Counter {
            using Counter::Counter;
            struct Made : Prepared {
                QByteArray id;
                std::shared_ptr<const Prepared> inner;
            };
            int mismatched = 0;
            int stored = 0;
            std::shared_ptr<const Prepared> prepareFetched(const SharedRevision& revision) const override {
                auto made = std::make_shared<Made>();
                made->id = revision.id;
                made->inner = Counter::prepareFetched(revision);
                return made;
            }
            QString storeFetched(std::span<const SharedRevision> revisions,
                                 std::span<const std::shared_ptr<const Prepared>> prepared) override {
                std::vector<std::shared_ptr<const Prepared>> inner;
                for (size_t i = 0; i < revisions.size(); ++i) {
                    const auto* made = i < prepared.size() ? dynamic_cast<const Made*>(prepared[i].get()) : nullptr;
                    if (!made || made->id != revisions[i].id)
                        ++mismatched;
                    inner.push_back(made ? made->inner : nullptr);
                }
                stored += int(revisions.size());
                return Counter::storeFetched(revisions, inner);
            }
        };
        Counter a("GT01");
        CheckingCounter b("GT02");
        for (int i = 0; i < 3; ++i)
            a.save(gbk("早") + QByteArray::number(i), "1350000000" + QByteArray::number(i));
        QVERIFY(sync(a).finished);
        QVERIFY(sync(b).finished);
        QCOMPARE(b.stored, 3);
        for (int i = 0; i < 3; ++i)
            a.save(gbk("晚") + QByteArray::number(i), "1351111111" + QByteArray::number(i), 2);
        QVERIFY(sync(a).finished);
        const SyncResult second = sync(b);
        QVERIFY2(second.finished, qPrintable(second.status.reason));
        QCOMPARE(second.fetched, qint64(3)); // the first three came again and were held
        QCOMPARE(b.stored, 6);
        QCOMPARE(b.mismatched, 0);
        QCOMPARE(b.size(), qint64(6));
        for (const SharedRevision& r : a.all()) {
            const auto atB = b.load(r.id);
            QVERIFY2(atB, r.id.constData());
            QCOMPARE(*atB, r);
            QCOMPARE(b.byPhone(r.customerPhone).size(), size_t(1));
        }
    }

    // A page the copy cannot store ends the round there (with the fetching thread): the pages before are
    // kept, and the next round brings the rest.
    void storeFailureEndsTheFetch() {
        struct FailingCounter : Counter {
            using Counter::Counter;
            int storesLeft = 2;
            QString storeFetched(std::span<const SharedRevision> revisions,
                                 std::span<const std::shared_ptr<const Prepared>> prepared) override {
                if (storesLeft-- == 0)
                    return QStringLiteral("磁盘已满");
                return Counter::storeFetched(revisions, prepared);
            }
        };
        Counter a("GT01");
        FailingCounter b("GT02");
        for (int i = 0; i < 9; ++i)
            a.save(gbk("页") + QByteArray::number(i), "1380000000" + QByteArray::number(i));
        QVERIFY(sync(a).finished);
        SyncOptions options;
        options.fetchPage = 2;
        options.storeChunk = 2; // one store per page
        const SyncResult failed = syncOnce(b, book(), options);
        QVERIFY(!failed.finished);
        QCOMPARE(failed.status.reason, QStringLiteral("磁盘已满"));
        QCOMPARE(failed.fetched, qint64(4));
        QCOMPARE(b.size(), qint64(4));
        b.storesLeft = 100;
        const SyncResult rest = syncOnce(b, book(), options);
        QVERIFY2(rest.finished, qPrintable(rest.status.reason));
        QCOMPARE(rest.fetched, qint64(5));
        QCOMPARE(b.size(), qint64(9));
    }

    // Both counters revise the same quote before either has sent: both revisions are kept; the second to
    // arrive takes the next suffix, its counter's copy shows the new number at once, and the round says so.
    void revisionsMadeAtOnceAreBothKept() {
        Counter a("GT01"), b("GT02");
        SharedRevision original = a.save(gbk("赵六"), "13511112222");
        a.markSent(original.id);
        QVERIFY(sync(a).finished);
        QVERIFY(sync(b).finished);

        const SharedRevision atA = a.revise(original.id, 2);
        const SharedRevision atB = b.revise(original.id, 3);
        QCOMPARE(atA.revision, 2);
        QCOMPARE(atB.revision, 2);

        QVERIFY(sync(a).finished);
        const SyncResult second = sync(b);
        QVERIFY(second.finished);
        QCOMPARE(second.renumbered.size(), size_t(1));
        QCOMPARE(second.renumbered[0].id, atB.id);
        QCOMPARE(second.renumbered[0].from, original.baseNumber + "-2");
        QCOMPARE(second.renumbered[0].to, original.baseNumber + "-3");
        QCOMPARE(numberOf(b.load(atB.id)), original.baseNumber + "-3");
        QCOMPARE(b.syncOf(atB.id), std::optional(SyncState::Sent));

        QVERIFY(sync(a).finished);
        const std::vector<SharedRevision> atFirst = a.revisionsOf(original.id);
        QCOMPARE(atFirst.size(), size_t(3));
        QCOMPARE(atFirst[1].id, atA.id);
        QCOMPARE(atFirst[2].id, atB.id);
        QCOMPARE(atFirst[2].revision, 3);
        QCOMPARE(atFirst[2].line(ComponentCategory::Zb).costPrice, QByteArray("1102"));
        QCOMPARE(onServer("base_number = '" + original.baseNumber + "'"), qint64(3));
    }

    // The server stops while a counter works: saves go on into the local book, the round says how many wait
    // and why, search works on the copy; once the server is back the queue is sent, oldest first.
    void serverStoppedAndStartedAgain() {
        Counter a("GT01"), b("GT02");
        const QByteArray before = a.save(gbk("钱七"), "13300000000").id;
        QVERIFY(sync(a).finished);
        QVERIFY(sync(b).finished);

        std::vector<QByteArray> queued;
        SyncResult away;
        {
            ServerAway stopped;
            QVERIFY(stopped.stopped);
            for (int i = 0; i < 3; ++i)
                queued.push_back(b.save(gbk("孙") + QByteArray::number(i), "13400000000").id);
            away = sync(b);
            QVERIFY(b.load(before).has_value());
        }
        QVERIFY(!away.reached);
        QVERIFY(!away.finished);
        QCOMPARE(away.status.waiting, qint64(3));
        QVERIFY2(away.status.reason.contains(QString::fromLatin1(server())), qPrintable(away.status.reason));
        QVERIFY(away.status.inStepAt.isValid());
        QVERIFY(
            syncStatusText(away.status, QDateTime::currentDateTime()).startsWith(QStringLiteral("报价簿未同步: 3（")));

        const SyncResult back = sync(b);
        QVERIFY2(back.finished, qPrintable(back.status.reason));
        QCOMPARE(back.sent, qint64(3));
        QCOMPARE(back.status.waiting, qint64(0));
        const auto order = asRoot(dbDir(), {"SELECT GROUP_CONCAT(id ORDER BY stored_us, created_ms) FROM "
                                            "quote_revision WHERE counter = 'GT02'"});
        QVERIFY(order.has_value());
        QCOMPARE(order->split(','), QByteArrayList(queued.begin(), queued.end()));
        QVERIFY(sync(a).finished);
        QCOMPARE(a.size(), qint64(4));
    }

    // A server that accepts and never answers, at connect or at the first statement: the round gives up
    // within its bounds and loses nothing; listed before a working server, it is passed over.
    void wedgedServer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("limitSeconds");
        QTest::newRow("never greets") << int(FaultProxy::Mode::NeverAnswer) << kConnectLimitSeconds + 10;
        QTest::newRow("never answers a statement")
            << int(FaultProxy::Mode::SilentAfterStatement) << kReadLimitSeconds + kWriteLimitSeconds + 15;
    }
    void wedgedServer() {
        QFETCH(int, mode);
        QFETCH(int, limitSeconds);
        Counter a("GT01");
        a.save(gbk("周八"), "13500000000");
        makeSchema();
        FaultProxy wedged(env("SHARED_BOOK_DB_PORT").toInt(), FaultProxy::Mode(mode));
        QElapsedTimer clock;
        clock.start();
        const SyncResult stuck = sync(a, bookAt(wedged.hostPort()));
        QVERIFY2(clock.elapsed() < limitSeconds * 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!stuck.finished);
        QCOMPARE(stuck.status.waiting, qint64(1));
        QVERIFY(stuck.status.reason.contains(QString::fromLatin1(wedged.hostPort())));
        QCOMPARE(onServer(), qint64(0));

        if (FaultProxy::Mode(mode) == FaultProxy::Mode::NeverAnswer) {
            const SyncResult passedOver = sync(a, bookAt(wedged.hostPort() + "," + server()));
            QVERIFY2(passedOver.finished, qPrintable(passedOver.status.reason));
            QCOMPARE(onServer(), qint64(1));
        }
    }

    // A server that stops answering in the middle of a send: the round waits the statement's bound once, not
    // again on a fresh session, and the quote waits for the next round.
    void serverWedgedInTheMiddle() {
        Counter a("GT01");
        a.save(gbk("冯九"), "13500000001");
        makeSchema();
        AnswerCuttingProxy proxy(env("SHARED_BOOK_DB_PORT").toInt());
        proxy.arm("START TRANSACTION", AnswerCuttingProxy::Fault::Hold);
        QElapsedTimer clock;
        clock.start();
        const SyncResult stuck = sync(a, bookAt(proxy.hostPort()));
        const qint64 waited = clock.elapsed();
        QVERIFY(!stuck.finished);
        QVERIFY(stuck.reached);
        QCOMPARE(proxy.answersLost(), 1);
        QVERIFY2(waited < (kReadLimitSeconds + kWriteLimitSeconds + 15) * 1000, qPrintable(QString::number(waited)));
        QCOMPARE(stuck.status.waiting, qint64(1));
        QVERIFY(sync(a).finished);
        QCOMPARE(onServer(), qint64(1));
    }

    // A refused account changes nothing: the quote waits, the reason names the refusal.
    void refusedAccount() {
        Counter a("GT01");
        const SharedRevision kept = a.save(gbk("吴九"), "13500000002");
        const SyncResult refused = sync(a, bookAt(server(), env("SHARED_BOOK_ACCOUNT"), "not-the-password"));
        QVERIFY(!refused.reached);
        QVERIFY2(refused.status.reason.contains(QStringLiteral("[1045]")), qPrintable(refused.status.reason));
        QCOMPARE(refused.status.waiting, qint64(1));
        QCOMPARE(a.load(kept.id), std::optional<SharedRevision>(kept));
        QVERIFY(sync(a).finished);
        QCOMPARE(onServer(), qint64(1));
    }

    // A draft deleted at its counter leaves the other copies too.
    void deletedDraftLeavesTheOtherCopies() {
        Counter a("GT01"), b("GT02");
        const SharedRevision draft = a.save(gbk("郑十"), "13500000003");
        QVERIFY(sync(a).finished);
        QVERIFY(sync(b).finished);
        QVERIFY(b.load(draft.id).has_value());
        a.remove(draft.id);
        QCOMPARE(a.waitingCount(nullptr), qint64(1));
        QVERIFY(sync(a).finished);
        QCOMPARE(a.waitingCount(nullptr), qint64(0));
        const SyncResult dropped = sync(b);
        QVERIFY(dropped.finished);
        QCOMPARE(dropped.fetched, qint64(1));
        QVERIFY(!b.load(draft.id).has_value());
        QCOMPARE(onServer(), qint64(0));
    }

    // A book made by a newer Velnor is left alone: nothing sent, the reason says why.
    void newerBookIsLeftAlone() {
        Counter a("GT01");
        a.save(gbk("冯一"), "13500000004");
        QVERIFY(sync(a).finished);
        a.save(gbk("陈二"), "13500000005");
        QVERIFY(asRoot(dbDir(), {"UPDATE book_meta SET value = '9' WHERE name = 'schema_version'"}));
        const SyncResult refused = sync(a);
        QVERIFY(!refused.finished);
        QCOMPARE(int(refused.schema.state), int(SchemaStatus::State::TooNew));
        QVERIFY(refused.status.reason.contains(QStringLiteral("9")));
        QCOMPARE(refused.status.waiting, qint64(1));
        QCOMPARE(onServer(), qint64(1));
    }

    // A counter moved to another shared book fetches that one from its start: a copy's notes belong to one book.
    void anotherBookIsFetchedFromItsStart() {
        Counter a("GT01"), b("GT02");
        b.save(gbk("褚三"), "13500000006");
        QVERIFY(sync(b).finished);
        QVERIFY(sync(a).finished);
        QCOMPARE(a.size(), qint64(1));
        // The book made again from nothing, with a quote stored long ago by its server's clock.
        QVERIFY(emptyBook(dbDir()));
        Counter c("GT03");
        const SharedRevision old = c.save(gbk("卫四"), "13500000007");
        QVERIFY(sync(c).finished);
        QVERIFY(asRoot(dbDir(), {"UPDATE quote_revision SET stored_us = 1000"}));
        QVERIFY(sync(a).finished);
        QVERIFY(a.load(old.id).has_value());
    }

    // The GUI thread's side: a round at start, one after a change, the status while the server is away, and
    // the queue sent once it is back, all without waiting on the GUI thread.
    void bookSyncRunsRoundsOffTheGuiThread() {
        Counter a("GT01"), b("GT02");
        BookSync::Settings settings;
        settings.openCopy = [&a](QString*) { return a.view(); };
        settings.shared = book();
        settings.pollSeconds = 60;
        settings.retrySeconds = 1;
        BookSync worker(settings);
        QSignalSpy status(&worker, &BookSync::statusChanged);
        QSignalSpy copy(&worker, &BookSync::copyChanged);
        b.save(gbk("蒋五"), "13500000008");
        QVERIFY(sync(b).finished);

        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(worker.rounds() >= 1, 30000);
        QCOMPARE(worker.status().waiting, qint64(0));
        QCOMPARE(worker.statusText(), QString());
        QCOMPARE(copy.size(), 1); // b's quote came in
        QCOMPARE(a.size(), qint64(1));

        const int before = worker.rounds();
        a.save(gbk("沈六"), "13500000009");
        worker.poke();
        QTRY_VERIFY_WITH_TIMEOUT(worker.rounds() > before && worker.status().waiting == 0, 30000);
        QCOMPARE(onServer(), qint64(2));

        {
            ServerAway stopped;
            QVERIFY(stopped.stopped);
            a.save(gbk("韩七"), "13500000010");
            worker.poke();
            QTRY_VERIFY_WITH_TIMEOUT(worker.statusText().startsWith(QStringLiteral("报价簿未同步: 1（")), 30000);
            QVERIFY(!status.isEmpty());
            QCOMPARE(status.last().at(0).toString(), worker.statusText());
        }
        // Back: the retry round sends it without another change.
        QTRY_VERIFY_WITH_TIMEOUT(worker.status().waiting == 0 && worker.status().reason.isEmpty(), 60000);
        QCOMPARE(worker.statusText(), QString());
        QCOMPARE(onServer(), qint64(3));
    }

    // A counter whose revision took another suffix hears of it from its BookSync.
    void bookSyncTellsOfANewNumber() {
        Counter a("GT01"), b("GT02");
        const SharedRevision original = a.save(gbk("杨八"), "13500000011");
        a.markSent(original.id);
        QVERIFY(sync(a).finished);
        QVERIFY(sync(b).finished);
        a.revise(original.id, 4);
        const SharedRevision atB = b.revise(original.id, 5);
        QVERIFY(sync(a).finished);

        BookSync::Settings settings;
        settings.openCopy = [&b](QString*) { return b.view(); };
        settings.shared = book();
        BookSync worker(settings);
        QSignalSpy renumbered(&worker, &BookSync::renumbered);
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(renumbered.size(), 1, 30000);
        const auto change = renumbered.at(0).at(0).value<Renumbered>();
        QCOMPARE(change.to, original.baseNumber + "-3");
        QCOMPARE(numberOf(b.load(atB.id)), change.to);
    }
};

QTEST_GUILESS_MAIN(TestBookSync)
#include "tst_book_sync.moc"
