// The shared book on a three-node Galera cluster (fixture shared_book_galera): four counters save 200 quotes each,
// each on a thread of its own and each listing all three nodes (starting at different ones), while one node is
// killed with SIGKILL and started again. Afterwards every node holds all 800 quotes exactly once, with unique
// numbers, and every counter's copy holds all 800.
#include "shared_book_servers.h"

#include "book/book_sync.h"

#include <QSet>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velnor;
using namespace testing;

namespace {

constexpr int kCounters = 4;
constexpr int kQuotesEach = 200;
constexpr int kSavesPerRound = 2;
// A counter's pace: quotes keep coming while the node is away and while it rejoins.
constexpr int kPauseMs = 40;

QByteArray nodeDir(int n) {
    return env("SHARED_BOOK_GALERA_DIR") + "/node" + QByteArray::number(n);
}

QByteArray nodeAddress(int n) {
    return loopback(QByteArray::number(env("SHARED_BOOK_GALERA_BASE").toInt() + n - 1));
}

// All three nodes, starting with `first`.
SharedBookSettings cluster(int first) {
    QByteArrayList hosts;
    for (int i = 0; i < 3; ++i)
        hosts << nodeAddress((first - 1 + i) % 3 + 1);
    return bookAt(hosts.join(','));
}

bool galera(const QByteArray& action, int node) {
    return runScript(
        {env("SHARED_BOOK_GALERA_SCRIPT"), action, env("SHARED_BOOK_GALERA_DIR"), QByteArray::number(node)});
}

} // namespace

class TestSharedBookGalera : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_GALERA_BASE").isEmpty())
            QSKIP("needs the shared_book_galera fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void nodeKilledInTheMiddleOfSavesLosesAndDuplicatesNothing() {
        std::vector<std::unique_ptr<Counter>> counters;
        for (int i = 0; i < kCounters; ++i)
            counters.push_back(std::make_unique<Counter>("GT0" + QByteArray::number(i + 1)));
        std::atomic<int> saved{0};
        std::atomic<int> failedRounds{0};
        std::vector<QSet<QByteArray>> ids(kCounters);

        std::vector<std::thread> threads;
        for (int c = 0; c < kCounters; ++c) {
            threads.emplace_back([&, c] {
                CatalogueThreadScope scope;
                Counter& counter = *counters[size_t(c)];
                const SharedBookSettings settings = cluster(c % 3 + 1);
                for (int q = 0; q < kQuotesEach; ++q) {
                    ids[size_t(c)].insert(counter
                                              .save("customer " + QByteArray::number(q),
                                                    "139" + QByteArray::number(c * 1000 + q).rightJustified(8, '0'))
                                              .id);
                    ++saved;
                    if ((q + 1) % kSavesPerRound == 0 && !syncOnce(counter, settings).finished)
                        ++failedRounds;
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
                }
            });
        }

        // Node 2 dies a third of the way through and comes back while the saves go on.
        QTRY_VERIFY_WITH_TIMEOUT(saved >= kCounters * kQuotesEach / 3, 120000);
        const bool killed = galera("kill", 2);
        QTRY_VERIFY_WITH_TIMEOUT(saved >= kCounters * kQuotesEach / 2, 120000);
        const bool back = galera("up", 2);
        const int savedWhenBack = saved;
        for (std::thread& t : threads)
            t.join();
        QVERIFY(killed);
        QVERIFY(back);
        qInfo("rounds that did not finish while the node was away or rejoining: %d; quotes saved when it was back: %d",
              failedRounds.load(), savedWhenBack);
        QVERIFY2(savedWhenBack < kCounters * kQuotesEach, "the node came back after every save: no saves met it");

        // Every counter sends what waits and fetches everything; two passes, so that each fetches the others'
        // last sends.
        for (int pass = 0; pass < 2; ++pass) {
            for (int c = 0; c < kCounters; ++c) {
                SyncResult result;
                for (int attempt = 0; attempt < 10 && !result.finished; ++attempt) {
                    result = syncOnce(*counters[size_t(c)], cluster(c % 3 + 1));
                    if (!result.finished)
                        QTest::qWait(1000);
                }
                QVERIFY2(result.finished, qPrintable(result.status.reason));
                QCOMPARE(result.status.waiting, qint64(0));
            }
        }

        QSet<QByteArray> all;
        for (const QSet<QByteArray>& own : ids)
            all.unite(own);
        QCOMPARE(all.size(), kCounters * kQuotesEach);
        QVERIFY(runScript({env("SHARED_BOOK_GALERA_SCRIPT"), "sync", env("SHARED_BOOK_GALERA_DIR")}));
        for (int n = 1; n <= 3; ++n) {
            const QByteArray dir = nodeDir(n);
            QCOMPARE(countAsRoot(dir, "SELECT COUNT(*) FROM quote_revision"), qint64(all.size()));
            QCOMPARE(countAsRoot(dir, "SELECT COUNT(DISTINCT id) FROM quote_revision"), qint64(all.size()));
            QCOMPARE(countAsRoot(dir, "SELECT COUNT(DISTINCT base_number, revision) FROM quote_revision"),
                     qint64(all.size()));
            QCOMPARE(countAsRoot(dir, "SELECT COUNT(*) FROM quote_revision WHERE revision <> 1 OR deleted <> 0"),
                     qint64(0));
            QCOMPARE(countAsRoot(dir, "SELECT COUNT(*) FROM quote_revision WHERE LENGTH(packed_lines) > 0"),
                     qint64(all.size()));
            const QByteArrayList held = columnAsRoot(dir, "SELECT id FROM quote_revision");
            QCOMPARE(QSet<QByteArray>(held.begin(), held.end()), all);
        }
        for (int c = 0; c < kCounters; ++c) {
            QSet<QByteArray> copy;
            for (const SharedRevision& r : counters[size_t(c)]->all())
                copy.insert(r.id);
            QCOMPARE(copy, all);
        }
    }
};

QTEST_GUILESS_MAIN(TestSharedBookGalera)
#include "tst_shared_book_galera.moc"
