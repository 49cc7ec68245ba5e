// The shared book on a primary with a replica (fixture shared_book_replicas). The counters list both; writes go to
// the primary. With the primary stopped, saves wait in the counters' copies, the replica still serves reads, and
// the local copies carry on; once the primary is back, the queue drains and the replica follows.
#include "shared_book_servers.h"

#include "book/book_sync.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace velnor;
using namespace testing;

namespace {

QByteArray replicasDir() {
    return env("SHARED_BOOK_REPLICAS_DIR");
}
QByteArray primaryDir() {
    return replicasDir() + "/primary";
}
QByteArray replicaDir() {
    return replicasDir() + "/replica";
}

SharedBookSettings both() {
    return bookAt(loopback(env("SHARED_BOOK_PRIMARY_PORT")) + "," + loopback(env("SHARED_BOOK_REPLICA_PORT")));
}

bool replicas(const char* action) {
    return runScript({env("SHARED_BOOK_REPLICAS_SCRIPT"), action, replicasDir()});
}

// Statements a server's general log holds from now on.
class LogSince {
public:
    explicit LogSince(const QByteArray& dir) : m_path(QString::fromLocal8Bit(dir + "/general.log")) {
        m_offset = QFileInfo(m_path).size();
    }
    QByteArray text() const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_offset);
        return file.readAll();
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};

qint64 count(const QByteArray& dir) {
    return countAsRoot(dir, "SELECT COUNT(*) FROM quote_revision");
}

} // namespace

class TestSharedBookReplicas : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_PRIMARY_PORT").isEmpty())
            QSKIP("needs the shared_book_replicas fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void writesGoToThePrimaryAndWaitWhileItIsAway() {
        Counter a("GT01"), b("GT02");
        for (int i = 0; i < 3; ++i)
            a.save(gbk("第") + QByteArray::number(i), "1380000000" + QByteArray::number(i));
        LogSince onPrimary(primaryDir()), onReplica(replicaDir());
        const SyncResult first = syncOnce(a, both());
        QVERIFY2(first.finished, qPrintable(first.status.reason));
        QCOMPARE(first.sent, qint64(3));
        QVERIFY(onPrimary.text().contains("INSERT INTO quote_revision"));
        QVERIFY(!onReplica.text().contains("INSERT INTO quote_revision"));
        QVERIFY(replicas("sync"));
        QCOMPARE(count(replicaDir()), qint64(3));

        // The primary away: saves wait, reads come from the replica and from the copies.
        QVERIFY(replicas("stop-primary"));
        const QByteArray waiting1 = a.save(gbk("等一"), "13900000001").id;
        const QByteArray waiting2 = a.save(gbk("等二"), "13900000002").id;
        const SyncResult away = syncOnce(a, both());
        const SyncResult reader = syncOnce(b, both());
        const bool up = replicas("up-primary");
        QVERIFY(up);
        QVERIFY(away.reached); // the replica answered
        QVERIFY(!away.finished);
        QCOMPARE(away.status.waiting, qint64(2));
        QVERIFY2(away.status.reason.contains(QStringLiteral("[1290]")), qPrintable(away.status.reason));
        QCOMPARE(a.size(), qint64(5));
        QVERIFY(reader.finished);
        QCOMPARE(b.size(), qint64(3)); // what the replica held
        QVERIFY(!b.load(waiting1).has_value());

        // Back: the queue drains to the primary, and the replica follows.
        const SyncResult back = syncOnce(a, both());
        QVERIFY2(back.finished, qPrintable(back.status.reason));
        QCOMPARE(back.sent, qint64(2));
        QCOMPARE(count(primaryDir()), qint64(5));
        QVERIFY(replicas("sync"));
        QCOMPARE(count(replicaDir()), qint64(5));
        QVERIFY(syncOnce(b, both()).finished);
        QVERIFY(b.load(waiting1).has_value());
        QVERIFY(b.load(waiting2).has_value());
    }
};

QTEST_GUILESS_MAIN(TestSharedBookReplicas)
#include "tst_shared_book_replicas.moc"
