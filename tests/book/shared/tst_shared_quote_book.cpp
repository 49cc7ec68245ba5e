// The quote book as the windows use it (QuoteBook), kept as a copy of a shared book on one real server (fixture
// shared_book_db): two counters' books, each with its own file, find each other's quotes without asking;
// a counter keeps saving while the server is away, its status says how many wait and why, and they go when it
// is back; a revision that another counter's took the suffix of shows its new number in the book and the
// status bar. The window never learns which kind of book it has.
#include "shared_book_servers.h"

#include "book/quote_book.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velnor;
using namespace testing;

namespace {

QByteArray dbDir() {
    return env("SHARED_BOOK_DB_DIR");
}

bool serverScript(const char* action) {
    return runScript({env("SHARED_BOOK_DB_SCRIPT"), action, dbDir()});
}

// One counter's book as its window has it.
struct Desk {
    QTemporaryDir dir;
    std::unique_ptr<QuoteBook> book;

    explicit Desk(const QByteArray& counter, int pollSeconds = 2) {
        BookSettings settings;
        settings.path = dir.filePath(QStringLiteral("quotes.sqlite"));
        settings.counter = counter;
        settings.dailyBackup = false;
        settings.shared = bookAt(loopback(env("SHARED_BOOK_DB_PORT")));
        settings.syncPollSeconds = pollSeconds;
        settings.syncRetrySeconds = 1;
        book = std::make_unique<QuoteBook>(settings);
    }

    SaveOutcome save(const QByteArray& customer, const QByteArray& phone, const QByteArray& originId = {}) {
        SharedRevision lines;
        fillLines(lines, 1);
        WorkingQuote quote;
        quote.lines = quoteRecordOf(lines).lines;
        quote.originId = originId;
        CustomerFields fields;
        fields.name = customer;
        fields.phone = phone;
        return book->save(quote, fields);
    }
    qint64 found(const QByteArray& phone) {
        return qint64(book->search(QuoteQuery(QString::fromLatin1(phone))).rows.size());
    }
};

} // namespace

class TestSharedQuoteBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_DB_PORT").isEmpty())
            QSKIP("needs the shared_book_db fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void init() { QVERIFY(emptyBook(dbDir())); }

    void countersFindEachOthersQuotes() {
        Desk a("GT01"), b("GT02");
        QSignalSpy changedAtB(b.book.get(), &QuoteBook::changed);
        QVERIFY(b.book->open());
        const SaveOutcome saved = a.save(gbk("张三"), "13911112222");
        QVERIFY(saved.saved);
        QVERIFY(saved.number.startsWith("GT01-"));
        QTRY_COMPARE_WITH_TIMEOUT(b.found("13911112222"), qint64(1), 30000);
        // The round's outcome reaches B's thread after the rows reach its file.
        QTRY_VERIFY_WITH_TIMEOUT(!changedAtB.isEmpty(), 30000);
        const auto atB = b.book->quote(saved.id);
        QVERIFY(atB.has_value());
        QCOMPARE(atB->number(), saved.number);
        QCOMPARE(atB->customerName, gbk("张三"));
        QCOMPARE(a.book->syncStatusText(), QString());
    }

    void savesGoOnWhileTheServerIsAway() {
        Desk a("GT01");
        QVERIFY(a.book->open());
        QSignalSpy status(a.book.get(), &QuoteBook::syncStatusChanged);
        QVERIFY(a.save(gbk("李四"), "13922223333").saved);
        QTRY_VERIFY_WITH_TIMEOUT(countAsRoot(dbDir(), "SELECT COUNT(*) FROM quote_revision") == 1, 30000);
        QVERIFY(serverScript("stop"));
        const SaveOutcome away = a.save(gbk("王五"), "13933334444");
        const bool savedWhileAway = away.saved;
        QTRY_VERIFY_WITH_TIMEOUT(a.book->syncStatusText().startsWith(QStringLiteral("报价簿未同步: 1（")), 30000);
        const QString shown = a.book->syncStatusText();
        QVERIFY(serverScript("up"));
        QVERIFY(savedWhileAway);
        QVERIFY2(shown.contains(QStringLiteral("本机副本")), qPrintable(shown));
        QVERIFY(!status.isEmpty());
        QCOMPARE(a.found("13933334444"), qint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(a.book->syncStatusText(), QString(), 60000);
        QCOMPARE(countAsRoot(dbDir(), "SELECT COUNT(*) FROM quote_revision"), qint64(2));
    }

    // B revises a quote A made; A, not yet told (it fetches only when it changes something or every minute),
    // revises it too: A's revision reaches the book second, takes the next suffix, and A's book and status bar
    // show the new number.
    void revisionThatLostItsSuffixShowsItsNewNumber() {
        Desk a("GT01", 60), b("GT02", 60);
        const SaveOutcome original = a.save(gbk("赵六"), "13944445555");
        QVERIFY(a.book->markSent(original.id));
        QTRY_COMPARE_WITH_TIMEOUT(countAsRoot(dbDir(), "SELECT status FROM quote_revision"), qint64(1), 30000);
        QVERIFY(b.book->open());
        QTRY_VERIFY_WITH_TIMEOUT(b.book->quote(original.id) && b.book->quote(original.id)->status == QuoteStatus::Sent,
                                 30000);

        const auto atB = b.book->revise(original.id);
        QVERIFY(atB.has_value());
        QCOMPARE(atB->number(), original.number + "-2");
        QTRY_COMPARE_WITH_TIMEOUT(countAsRoot(dbDir(), "SELECT COUNT(*) FROM quote_revision"), qint64(2), 30000);

        QSignalSpy notices(a.book.get(), &QuoteBook::notice);
        const auto atA = a.book->revise(original.id);
        QVERIFY(atA.has_value());
        QCOMPARE(atA->number(), original.number + "-2"); // as far as A knows
        QTRY_COMPARE_WITH_TIMEOUT(a.book->quote(atA->id)->number(), original.number + "-3", 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), 30000);
        const QString notice = notices.last().at(0).toString();
        QVERIFY2(notice.contains(QString::fromLatin1(original.number + "-2")) &&
                     notice.contains(QString::fromLatin1(original.number + "-3")),
                 qPrintable(notice));
        // Both revisions are kept, each under its own number, in the book and in both copies.
        QCOMPARE(columnAsRoot(dbDir(), "SELECT revision FROM quote_revision ORDER BY revision"),
                 (QByteArrayList{"1", "2", "3"}));
        QTRY_COMPARE_WITH_TIMEOUT(a.book->revisions(original.id).size(), size_t(3), 30000);
        QCOMPARE(a.book->quote(atB->id)->number(), original.number + "-2");
    }
};

QTEST_GUILESS_MAIN(TestSharedQuoteBook)
#include "tst_shared_quote_book.moc"
