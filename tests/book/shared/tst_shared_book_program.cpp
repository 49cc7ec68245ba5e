// The program itself with a shared quote book, as a shop's administrator runs it (fixture shared_book_db):
// `velnor --check` adds the shared book's lines, and names the statements to run when its account may not make
// the tables; `velnor --quotes-csv` brings the copy in step first, and says so when it cannot.
#include "shared_book_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using namespace velnor;

namespace {

struct Run {
    int exitCode = -1;
    QStringList out; // lines
    QString err;
    qint64 ms = 0;
};

// A scratch home for runs of the program: its own settings file and data folder.
class Home {
public:
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("xdg/velnor/velnor.conf")); }

    QString file(const QString& name) const { return m_dir.filePath(name); }
    // The quote book the program uses in this home.
    QString bookFile() const { return m_dir.filePath(QStringLiteral("data/velnor/quotes.sqlite")); }

    void writeSettings(const QByteArray& text) const {
        QFile f(settingsFile());
        QDir().mkpath(QFileInfo(f).path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    Run run(const QStringList& args, int timeoutMs = 120000) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(VELNOR_PROGRAM), args);
        Run r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.ms = timer.elapsed();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QTemporaryDir m_dir;
};

// Settings with nothing to reach but the shared book: the catalogue and web checks fail at once.
QByteArray settingsFor(const QByteArray& account, const QByteArray& password) {
    return "[catalogue]\nhost = 127.0.0.1\nport = 1\n[web]\nserver = http://127.0.0.1:1\n[quotes]\nstore = shared\n"
           "host = " +
           loopback(env("SHARED_BOOK_DB_PORT")) + "\naccount = " + account + "\npassword = " + password + "\n";
}

// A quote saved at `counter` into the book at `path` and left waiting to be sent; its number.
QByteArray saveLocally(const QString& path, const QByteArray& counter, const QByteArray& phone) {
    QDir().mkpath(QFileInfo(path).path());
    const auto store = openCounterBook(path);
    if (!store)
        return {};
    velnor::SharedRevision lines;
    fillLines(lines, 1);
    velnor::QuoteRecord record = velnor::quoteRecordOf(lines);
    record.id.clear();
    record.counter = counter;
    record.customerPhone = phone;
    if (!store->addQuote(record))
        return {};
    return record.number();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A port on which nothing listens (taken and let go).
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QStringList sharedLines(const Run& r) {
    return r.out.filter(QStringLiteral(": shared quote book "));
}

} // namespace

class TestSharedBookProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_DB_PORT").isEmpty())
            QSKIP("needs the shared_book_db fixture (run through ctest)");
    }

    void init() { QVERIFY(emptyBook(env("SHARED_BOOK_DB_DIR"))); }

    // The check makes the tables for an account that may, and counts them in its summary.
    void checkAddsTheSharedBook() {
        Home home;
        home.writeSettings(settingsFor(env("SHARED_BOOK_ACCOUNT"), env("SHARED_BOOK_PASSWORD")));
        const Run r = home.run({QStringLiteral("--check")});
        QCOMPARE(r.exitCode, 1); // the catalogue and the web server are not there
        const QStringList lines = sharedLines(r);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("passed: shared quote book connection: ")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("passed: shared quote book tables: made now, version 1, 0 quotes"));
        const int checks = r.out.size() - 1;
        QVERIFY2(r.out.last().endsWith(QStringLiteral(" of %1 checks failed").arg(checks)), qPrintable(r.out.last()));
    }

    // An account that may not make the tables: the check fails and names each statement to run.
    void checkNamesTheStatementsToRun() {
        Home home;
        home.writeSettings(settingsFor(env("SHARED_BOOK_CLERK"), env("SHARED_BOOK_CLERK_PASSWORD")));
        const Run r = home.run({QStringLiteral("--check")});
        QCOMPARE(r.exitCode, 1);
        const QString all = r.out.join(u'\n');
        QVERIFY2(all.contains(QStringLiteral("FAILED: shared quote book tables: not there, and account book_clerk may "
                                             "not make them")),
                 qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("CREATE TABLE IF NOT EXISTS quote_revision (")));
        QVERIFY(all.contains(QStringLiteral("INSERT INTO book_meta (name, value) VALUES ('schema_version', '1')")));
    }

    // With the book's own store, the check says nothing of a shared book.
    void localBookHasNoSharedLines() {
        Home home;
        home.writeSettings("[catalogue]\nport = 1\n[web]\nserver = http://127.0.0.1:1\n");
        const Run r = home.run({QStringLiteral("--check")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(sharedLines(r), QStringList());
    }

    // --quotes-csv on a counter of a shared book: what this counter had waiting is sent, what another counter
    // saved is fetched, and the file holds both.
    void quotesCsvBringsTheCopyInStep() {
        Home home;
        home.writeSettings(settingsFor(env("SHARED_BOOK_ACCOUNT"), env("SHARED_BOOK_PASSWORD")));
        const QByteArray ours = saveLocally(home.bookFile(), "GT01", "13911110000");
        QVERIFY(!ours.isEmpty());
        Counter other("GT02");
        const SharedRevision theirs = other.save(gbk("张三"), "13922220000");
        QVERIFY(syncOnce(other, bookAt(loopback(env("SHARED_BOOK_DB_PORT")))).finished);

        const QString csv = home.file(QStringLiteral("all.csv"));
        const Run r = home.run({QStringLiteral("--quotes-csv"), csv});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.err.contains(QStringLiteral("could not be brought in step")), qPrintable(r.err));
        QCOMPARE(r.out, QStringList{QStringLiteral("2 revisions written to ") + csv});
        const QByteArray written = readAll(csv);
        QVERIFY(written.contains(ours));
        QVERIFY(written.contains(theirs.baseNumber));
        QCOMPARE(countAsRoot(env("SHARED_BOOK_DB_DIR"), "SELECT COUNT(*) FROM quote_revision"), qint64(2));
    }

    // A shared book that cannot be reached: the file is still written, from this counter's copy, and standard
    // error says why it may be behind; a server that never answers is waited for a bounded time.
    void quotesCsvSaysWhenTheBookIsAway_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("why");
        const QByteArray book = settingsFor(env("SHARED_BOOK_ACCOUNT"), env("SHARED_BOOK_PASSWORD"));
        const QByteArray port = env("SHARED_BOOK_DB_PORT");
        QByteArray refused = book;
        refused.replace(":" + port, ":" + QByteArray::number(closedPort()));
        QTest::newRow("server not there") << refused << QStringLiteral("[2002]");
        QTest::newRow("account refused") << settingsFor(env("SHARED_BOOK_ACCOUNT"), "not_the_password")
                                         << QStringLiteral("[1045]");
        // The wedged server's port is filled in by the test (it listens for as long as the test runs).
        QTest::newRow("server never answers") << book << QString();
    }

    void quotesCsvSaysWhenTheBookIsAway() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, why);
        QTcpServer wedged; // accepts connections (the kernel's backlog) and never answers
        if (why.isEmpty()) {
            QVERIFY(wedged.listen(QHostAddress::LocalHost));
            settings.replace(":" + env("SHARED_BOOK_DB_PORT"), ":" + QByteArray::number(wedged.serverPort()));
        }
        Home home;
        home.writeSettings(settings);
        const QByteArray ours = saveLocally(home.bookFile(), "GT01", "13911110000");
        const QString csv = home.file(QStringLiteral("all.csv"));
        const Run r = home.run({QStringLiteral("--quotes-csv"), csv});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(QStringLiteral("velnor: the shared quote book could not be brought in step (")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("never in step with it")), qPrintable(r.err));
        if (!why.isEmpty())
            QVERIFY2(r.err.contains(why), qPrintable(r.err));
        QCOMPARE(r.out, QStringList{QStringLiteral("1 revisions written to ") + csv});
        QVERIFY(readAll(csv).contains(ours));
        // The promised bound (60 s and the round's last step), with slack for a loaded machine.
        QVERIFY2(r.ms < 100000, qPrintable(QString::number(r.ms)));
    }
};

QTEST_GUILESS_MAIN(TestSharedBookProgram)
#include "tst_shared_book_program.moc"
