// The shared quote book's lines of `velnor --check`, against one real server (fixture shared_book_db): a book
// that answers and holds quotes, one made now, one whose account may not make its tables (the statements named
// in full, and run as they are they make a book that works), a newer book, a refused account, a wedged server.
#include "../../catalogue/fault_proxy.h"
#include "shared_book_servers.h"

#include "book/book_sync.h"
#include "book/shared_book_check.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velnor;
using namespace testing;

namespace {

QByteArray dbDir() {
    return env("SHARED_BOOK_DB_DIR");
}

Deployment shared(const QByteArray& host, const QByteArray& account = env("SHARED_BOOK_ACCOUNT"),
                  const QByteArray& password = env("SHARED_BOOK_PASSWORD")) {
    Deployment d;
    d.quotesStore = "shared";
    d.quotesHost = host;
    d.quotesPort = "3306"; // the host names its own port
    d.quotesDatabase = "velnor_quotes";
    d.quotesAccount = account;
    d.quotesPassword = password;
    return d;
}

QByteArray server() {
    return loopback(env("SHARED_BOOK_DB_PORT"));
}

struct Checked {
    bool passed = false;
    QStringList lines;
};

Checked check(const Deployment& d, int limitMs = 30000) {
    Checked c;
    c.passed = checkSharedBook(
        d, [&](const CheckOutcome& o) { c.lines << checkLine(o); }, limitMs);
    return c;
}

} // namespace

class TestSharedBookCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_DB_PORT").isEmpty())
            QSKIP("needs the shared_book_db fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void init() { QVERIFY(emptyBook(dbDir())); }

    void settingsOfTheQuotesSection() {
        Deployment d = shared("db1.example,db2.example:3307", "book_writer", "pw");
        d.quotesPort = "13306";
        d.quotesDatabase = "shop2_quotes";
        const SharedBookSettings s = sharedBookSettingsOf(d);
        QCOMPARE(s.connection.host, QByteArray("db1.example,db2.example:3307"));
        QCOMPARE(s.connection.port, 13306);
        QCOMPARE(s.connection.account, QByteArray("book_writer"));
        QCOMPARE(s.connection.password, QByteArray("pw"));
        QCOMPARE(s.database, QByteArray("shop2_quotes"));
        QVERIFY(usesSharedBook(d));
        d.quotesStore = "local";
        QVERIFY(!usesSharedBook(d));
    }

    // The first check makes the tables; the next finds them with the quotes they hold.
    void bookThatAnswers() {
        const Checked first = check(shared(server()));
        QVERIFY2(first.passed, qPrintable(first.lines.join('\n')));
        QCOMPARE(first.lines.size(), 2);
        QVERIFY(first.lines[0].startsWith(QStringLiteral("passed: shared quote book connection: ") +
                                          QString::fromLatin1(server()) +
                                          QStringLiteral(", database velnor_quotes, account velnor_book")));
        QCOMPARE(first.lines[1], QStringLiteral("passed: shared quote book tables: made now, version 1, 0 quotes"));

        Counter counter("GT01");
        counter.save("a", "1");
        counter.save("b", "2");
        QVERIFY(syncOnce(counter, bookAt(server())).finished);
        const Checked again = check(shared(server()));
        QVERIFY(again.passed);
        QCOMPARE(again.lines[1], QStringLiteral("passed: shared quote book tables: version 1, 2 quotes"));
    }

    // An account that may not make the tables: the check names every statement to run; run as printed, they
    // make a book the check then passes.
    void tablesTheAccountMayNotMake() {
        const Deployment clerk = shared(server(), env("SHARED_BOOK_CLERK"), env("SHARED_BOOK_CLERK_PASSWORD"));
        const Checked missing = check(clerk);
        QVERIFY(!missing.passed);
        QCOMPARE(missing.lines.size(), 2);
        const QString& line = missing.lines[1];
        QVERIFY2(line.startsWith(QStringLiteral("FAILED: shared quote book tables: not there, and account book_clerk "
                                                "may not make them")),
                 qPrintable(line));
        QVERIFY(line.contains(QStringLiteral("error 1142")));
        QByteArrayList statements;
        const QStringList parts = line.split(u'\n');
        QString statement;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            statement += (statement.isEmpty() ? QString() : QStringLiteral("\n")) + parts[i];
            if (statement.endsWith(u';')) {
                statements << toGbk(statement.chopped(1));
                statement.clear();
            }
        }
        QCOMPARE(statements, sharedBookSchemaStatements());
        QVERIFY(asRoot(dbDir(), statements));
        const Checked made = check(clerk);
        QVERIFY2(made.passed, qPrintable(made.lines.join('\n')));
        QCOMPARE(made.lines[1], QStringLiteral("passed: shared quote book tables: version 1, 0 quotes"));
    }

    void bookThatDoesNotServe_data() {
        QTest::addColumn<QByteArrayList>("rootStatements");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("line");
        QTest::newRow("newer book") << QByteArrayList{"UPDATE book_meta SET value = '7' WHERE name = 'schema_version'"}
                                    << env("SHARED_BOOK_PASSWORD")
                                    << QStringLiteral("FAILED: shared quote book tables: made by a newer Velnor "
                                                      "(version 7; this one writes version 1)");
        QTest::newRow("refused account") << QByteArrayList{} << QByteArray("wrong")
                                         << QStringLiteral("FAILED: shared quote book connection: ") +
                                                QString::fromLatin1(server()) + QStringLiteral(": error 1045: ");
    }
    void bookThatDoesNotServe() {
        QFETCH(QByteArrayList, rootStatements);
        QFETCH(QByteArray, password);
        QFETCH(QString, line);
        QVERIFY(check(shared(server())).passed);
        if (!rootStatements.isEmpty())
            QVERIFY(asRoot(dbDir(), rootStatements));
        const Checked c = check(shared(server(), env("SHARED_BOOK_ACCOUNT"), password));
        QVERIFY(!c.passed);
        QVERIFY2(c.lines.last().startsWith(line), qPrintable(c.lines.last()));
    }

    // A server that accepts and never answers: the check gives up at its limit and says so, naming every
    // server the host setting lets it try with the port it tries there (the port setting's when the host names
    // none).
    void wedgedServer_data() {
        QTest::addColumn<bool>("portInHost");
        QTest::addColumn<bool>("secondServer");
        QTest::newRow("its port in the host setting") << true << false;
        QTest::newRow("its port in the port setting") << false << false;
        QTest::newRow("two servers, one port from each setting") << true << true;
    }
    void wedgedServer() {
        QFETCH(bool, portInHost);
        QFETCH(bool, secondServer);
        FaultProxy wedged(env("SHARED_BOOK_DB_PORT").toInt(), FaultProxy::Mode::NeverAnswer);
        FaultProxy other(env("SHARED_BOOK_DB_PORT").toInt(), FaultProxy::Mode::NeverAnswer);
        Deployment d = shared(portInHost ? wedged.hostPort() : QByteArray("127.0.0.1"));
        QString named = QString::fromLatin1(wedged.hostPort());
        if (!portInHost)
            d.quotesPort = QByteArray::number(wedged.port());
        if (secondServer) {
            d.quotesHost += ", 127.0.0.1";
            d.quotesPort = QByteArray::number(other.port());
            named += QStringLiteral(", ") + QString::fromLatin1(other.hostPort());
        }
        QElapsedTimer clock;
        clock.start();
        const Checked c = check(d, 2000);
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY(!c.passed);
        QCOMPARE(c.lines, QStringList{QStringLiteral("FAILED: shared quote book connection: no answer from ") + named +
                                      QStringLiteral(" within 2 s")});
    }
};

QTEST_GUILESS_MAIN(TestSharedBookCheck)
#include "tst_shared_book_check.moc"
