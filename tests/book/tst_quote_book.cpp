// QuoteBook, the one object the windows call: saving new quotes, drafts in place and new revisions, the
// book's actions, the working quote kept across a killed program, a second Velnor, opening in the
// background, CSV, and the flusher that puts each save into the file itself.
#include "book_fixture.h"
#include "child_process.h"

#include "book/book_maintenance.h"
#include "book/quote_book.h"
#include "book/quote_store_copy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace velnor;
using namespace testing;

namespace {

BookSettings settingsFor(const QString& path, TestClock* clock = nullptr) {
    BookSettings s;
    s.path = path;
    s.counter = "PC1";
    s.validDays = 10;
    s.dailyBackup = false;
    if (clock)
        s.now = clock->now();
    return s;
}

WorkingQuote working(const char* name = "", QByteArray origin = {}) {
    WorkingQuote w;
    w.lines = sampleQuote("PC1", name).lines;
    w.originId = std::move(origin);
    return w;
}

// The working quote a typist hands over as its i-th: its retail prices say which.
WorkingQuote typed(int i) {
    WorkingQuote w = working();
    w.lines[categoryIndex(ComponentCategory::Zb)].retailPrice = QByteArray::number(i);
    return w;
}

int typedIndex(const WorkingQuote& w) {
    return w.lines[categoryIndex(ComponentCategory::Zb)].retailPrice.toInt();
}

// Types a new value every 20 ms and says when it handed each one to the book, until killed.
int runTypist(const char* path) {
    QuoteBook book(settingsFor(QString::fromLocal8Bit(path)));
    if (!book.open() || !book.keepsWorkingQuote())
        return 2;
    int i = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++i;
        book.keepWorkingQuote(typed(i));
        std::printf("%d\n", i);
        std::fflush(stdout);
    });
    timer.start(20);
    return QCoreApplication::exec();
}

// Keeps the book open, as a second Velnor would, until its standard input closes.
int runOwner(const char* path) {
    QuoteBook book(settingsFor(QString::fromLocal8Bit(path)));
    if (!book.open())
        return 2;
    std::printf("open\n");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
}

} // namespace

class TestQuoteBook : public QObject {
    Q_OBJECT

private slots:
    void saveNewDraftInPlaceAndRevision();
    void saveFieldsAndValidDays();
    void reviseCopyAndDelete();
    void refusedActionsSayWhy();
    void workingQuoteOfferedAfterRestart();
    void workingQuoteAfterKill();
    void secondVelnorKeepsNoWorkingQuote();
    void openInBackground();
    void damagedBookNoticed();
    void bookThatCannotOpen();
    void csvOfEveryRevision();
    void flusherPutsSavesIntoTheFile();
    void copysWalIsCutBackAfterAFill_data();
    void copysWalIsCutBackAfterAFill();
    void dailyBackupWhileRunning();
};

void TestQuoteBook::saveNewDraftInPlaceAndRevision() {
    QTemporaryDir dir;
    TestClock clock;
    QuoteBook book(settingsFor(dir.filePath(QStringLiteral("quotes.sqlite")), &clock));
    QSignalSpy changed(&book, &QuoteBook::changed);

    const SaveOutcome first = book.save(working(), CustomerFields{gbk("陈先生"), "13512345678", {}, 0});
    QVERIFY2(first.saved, qPrintable(first.message));
    QCOMPARE(first.number, QByteArray("PC1-20240315-0001"));
    QVERIFY(!first.newRevision && !first.inPlace);
    QCOMPARE(changed.count(), 1);

    // Opened from the book and saved again while a draft: the same number, changed in place.
    WorkingQuote again = workingQuoteOf(*book.quote(first.id));
    QCOMPARE(again.originId, first.id);
    QCOMPARE(again.lines, working().lines);
    again.lines[categoryIndex(ComponentCategory::Nc)].quantity = "4";
    const SaveOutcome second = book.save(again, book.fieldsFor(again));
    QVERIFY(second.saved && second.inPlace);
    QCOMPARE(second.id, first.id);
    QCOMPARE(second.number, first.number);
    QCOMPARE(book.quote(first.id)->lines[categoryIndex(ComponentCategory::Nc)].quantity, QByteArray("4"));
    QCOMPARE(book.quote(first.id)->customerName, gbk("陈先生"));
    QCOMPARE(book.count(), 1);

    // Once sent, a save gives a new revision and the sent one stays as it was.
    QVERIFY(book.markSent(first.id));
    clock.advanceDays(2);
    const SaveOutcome third = book.save(again, book.fieldsFor(again));
    QVERIFY(third.saved && third.newRevision);
    QCOMPARE(third.number, QByteArray("PC1-20240315-0001-2"));
    QVERIFY(third.id != first.id);
    const QuoteRecord sent = *book.quote(first.id);
    QCOMPARE(sent.status, QuoteStatus::Sent);
    QVERIFY(!sent.latest);
    // Saving from the superseded revision again: the next free suffix.
    const SaveOutcome fourth = book.save(again, book.fieldsFor(again));
    QCOMPARE(fourth.number, QByteArray("PC1-20240315-0001-3"));
    // An accepted quote is locked: a save from it makes a revision.
    QVERIFY(book.markAccepted(fourth.id));
    const SaveOutcome fifth = book.save(working("", fourth.id), {});
    QVERIFY(fifth.newRevision);
    QCOMPARE(fifth.number, QByteArray("PC1-20240315-0001-4"));
    QCOMPARE(book.quote(fourth.id)->status, QuoteStatus::Accepted);
    QCOMPARE(book.revisions(first.id).size(), size_t(4));
    // A working quote whose revision is gone from the book is saved as a new quote.
    const SaveOutcome lost = book.save(working("", "no-such-id"), {});
    QCOMPARE(lost.number, QByteArray("PC1-20240317-0001"));
}

void TestQuoteBook::saveFieldsAndValidDays() {
    QTemporaryDir dir;
    TestClock clock;
    QuoteBook book(settingsFor(dir.filePath(QStringLiteral("quotes.sqlite")), &clock));
    const SaveOutcome a = book.save(working(), CustomerFields{gbk("甲"), "1", gbk("备注"), 0});
    QCOMPARE(book.quote(a.id)->validUntil, QDate(2024, 3, 25)); // the book's 10 days
    const SaveOutcome b = book.save(working(), CustomerFields{{}, {}, {}, 3});
    QCOMPARE(book.quote(b.id)->validUntil, QDate(2024, 3, 18));
    const CustomerFields prefilled = book.fieldsFor(working("", a.id));
    QCOMPARE(prefilled, (CustomerFields{gbk("甲"), "1", gbk("备注"), 10}));
    QCOMPARE(book.fieldsFor(working()), (CustomerFields{{}, {}, {}, 10}));
}

void TestQuoteBook::reviseCopyAndDelete() {
    QTemporaryDir dir;
    TestClock clock;
    QuoteBook book(settingsFor(dir.filePath(QStringLiteral("quotes.sqlite")), &clock));
    const SaveOutcome a = book.save(working(), CustomerFields{gbk("老客户"), "139", {}, 0});
    QVERIFY(book.markSent(a.id));
    clock.advanceDays(1);

    const std::optional<QuoteRecord> revised = book.revise(a.id);
    QVERIFY(revised);
    QCOMPARE(revised->number(), QByteArray("PC1-20240315-0001-2"));
    QCOMPARE(revised->status, QuoteStatus::Draft);
    QCOMPARE(revised->customerName, gbk("老客户"));
    QCOMPARE(revised->lines, book.quote(a.id)->lines);
    QCOMPARE(revised->validUntil, QDate(2024, 3, 26));
    QVERIFY(!book.quote(a.id)->latest);

    const std::optional<QuoteRecord> copy = book.copyAsNew(a.id);
    QVERIFY(copy);
    QCOMPARE(copy->number(), QByteArray("PC1-20240316-0001"));
    QVERIFY(copy->customerName.isEmpty() && copy->customerPhone.isEmpty());
    QCOMPARE(copy->lines, revised->lines);
    QVERIFY(book.quote(a.id)->latest == false);

    QVERIFY(book.deleteDraft(copy->id));
    QVERIFY(!book.quote(copy->id));
    QCOMPARE(book.count(), 2);
}

void TestQuoteBook::refusedActionsSayWhy() {
    QTemporaryDir dir;
    TestClock clock;
    QuoteBook book(settingsFor(dir.filePath(QStringLiteral("quotes.sqlite")), &clock));
    const SaveOutcome a = book.save(working(), {});
    QVERIFY(book.markAccepted(a.id));
    QVERIFY(!book.deleteDraft(a.id));
    QCOMPARE(book.problem().kind, BookProblem::Kind::NotAllowed);
    QVERIFY(book.problem().message.contains(u("已成交")));
    QVERIFY(!book.markDeclined(a.id, gbk("太贵")));
    QVERIFY(!book.problem().message.isEmpty());
    const SaveOutcome b = book.save(working(), {});
    QVERIFY(!book.markDeclined(b.id, ""));
    QVERIFY(book.problem().message.contains(u("原因")));
    QVERIFY(book.markDeclined(b.id, gbk("买了别家")));
    QVERIFY(!book.problem());
    QCOMPARE(book.quote(b.id)->declineReason, gbk("买了别家"));
}

void TestQuoteBook::workingQuoteOfferedAfterRestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    {
        QuoteBook book(settingsFor(path));
        // An empty working quote at a fresh start does not even open the book.
        book.keepWorkingQuote(WorkingQuote{});
        book.flushWorkingQuote();
        QVERIFY(!book.isOpen());
        book.keepWorkingQuote(typed(1));
        book.keepWorkingQuote(typed(2));
        // Written within the promised delay without anything else happening (generous slack).
        QTRY_VERIFY_WITH_TIMEOUT(book.isOpen(), 5000);
    }
    {
        QuoteBook book(settingsFor(path));
        const std::optional<WorkingQuote> offer = book.workingQuoteOffer();
        QVERIFY(offer);
        QCOMPARE(*offer, typed(2));
        // The fresh window's empty quote leaves the offer for Ctrl+R, even across another restart.
        book.keepWorkingQuote(WorkingQuote{});
        book.flushWorkingQuote();
    }
    {
        QuoteBook book(settingsFor(path));
        QCOMPARE(book.workingQuoteOffer(), std::optional<WorkingQuote>(typed(2)));
        // The next choice discards the offer.
        book.keepWorkingQuote(typed(3));
        QVERIFY(!book.workingQuoteOffer());
    }
    {
        QuoteBook book(settingsFor(path));
        QCOMPARE(book.workingQuoteOffer(), std::optional<WorkingQuote>(typed(3)));
        book.discardOffer();
        QVERIFY(!book.workingQuoteOffer());
    }
    {
        QuoteBook book(settingsFor(path));
        QVERIFY(!book.workingQuoteOffer());
    }
}

void TestQuoteBook::workingQuoteAfterKill() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    ChildProcess typist;
    QVERIFY(typist.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--typist"), path}));
    // Typing for a while; each value is noted with the moment it was handed over.
    QElapsedTimer clock;
    clock.start();
    QList<QPair<int, qint64>> handed;
    QByteArray line;
    while (clock.elapsed() < 2500) {
        if (typist.readLine(&line, 50))
            handed << qMakePair(line.trimmed().toInt(), clock.elapsed());
    }
    QVERIFY2(handed.size() > 20, "the typist typed");
    const qint64 killedAt = clock.elapsed();
    typist.kill(SIGKILL);
    QCOMPARE(typist.waitForExit(30000), 128 + SIGKILL);
    // What was handed over a second or more before the kill is kept (or something newer).
    int mustHave = 0;
    for (const auto& [i, at] : handed) {
        if (at <= killedAt - 1000)
            mustHave = i;
    }
    QVERIFY(mustHave > 0);
    QuoteBook book(settingsFor(path));
    const std::optional<WorkingQuote> offer = book.workingQuoteOffer();
    QVERIFY(offer);
    QVERIFY2(typedIndex(*offer) >= mustHave,
             qPrintable(
                 QStringLiteral("kept %1, handed %2 a second before the kill").arg(typedIndex(*offer)).arg(mustHave)));
    QVERIFY(typedIndex(*offer) <= handed.last().first + 1);
}

void TestQuoteBook::secondVelnorKeepsNoWorkingQuote() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    {
        QuoteBook first(settingsFor(path));
        first.keepWorkingQuote(typed(7));
    }
    ChildProcess owner;
    QVERIFY(owner.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--owner"), path}));
    QByteArray line;
    QVERIFY(owner.readLine(&line, 30000));
    QCOMPARE(line, QByteArray("open"));

    QuoteBook second(settingsFor(path));
    QSignalSpy notices(&second, &QuoteBook::notice);
    QVERIFY(second.open());
    QVERIFY(!second.keepsWorkingQuote());
    QVERIFY(second.openingNotice().contains(u("另一个 Velnor")));
    QCOMPARE(notices.count(), 1);
    // It neither takes the other's working quote nor writes over it, but saves and finds quotes.
    QVERIFY(!second.workingQuoteOffer());
    second.keepWorkingQuote(typed(99));
    second.flushWorkingQuote();
    const SaveOutcome saved = second.save(working(), CustomerFields{gbk("第二个窗口"), {}, {}, 0});
    QVERIFY(saved.saved);
    QCOMPARE(second.search(QuoteQuery(u("第二个"))).rows.size(), size_t(1));

    owner.closeInput();
    QCOMPARE(owner.waitForExit(30000), 0);
    QuoteBook third(settingsFor(path));
    QCOMPARE(third.workingQuoteOffer(), std::optional<WorkingQuote>(typed(7)));
    QVERIFY(third.keepsWorkingQuote());
}

void TestQuoteBook::openInBackground() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    {
        QuoteBook book(settingsFor(path));
        for (int i = 0; i < 20; ++i)
            QVERIFY(book.save(working(), CustomerFields{gbk("背景") + QByteArray::number(i), {}, {}, 0}).saved);
    }
    {
        QuoteBook book(settingsFor(path));
        QSignalSpy opened(&book, &QuoteBook::opened);
        book.openInBackground();
        QVERIFY(book.isOpening() || book.isOpen());
        QVERIFY(opened.wait(30000) || opened.count() == 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened[0][0].toBool(), true);
        QCOMPARE(book.count(), 20);
    }
    {
        // A call that needs the book while it opens waits for it, and opened() still comes once.
        QuoteBook book(settingsFor(path));
        QSignalSpy opened(&book, &QuoteBook::opened);
        book.openInBackground();
        QCOMPARE(book.search(QuoteQuery(u("背景"))).rows.size(), size_t(20));
        QCOMPARE(opened.count(), 1);
        QTest::qWait(50);
        QCOMPARE(opened.count(), 1);
    }
    {
        // Destroyed while it opens: no crash, nothing left running.
        QuoteBook book(settingsFor(path));
        book.openInBackground();
    }
}

void TestQuoteBook::damagedBookNoticed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10000, '?'));
    }
    TestClock clock;
    QuoteBook book(settingsFor(path, &clock));
    QSignalSpy notices(&book, &QuoteBook::notice);
    QSignalSpy opened(&book, &QuoteBook::opened);
    book.openInBackground();
    QVERIFY(opened.wait(30000));
    QVERIFY(opened[0][0].toBool());
    QCOMPARE(notices.count(), 1);
    const QString moved = path + QStringLiteral(".damaged-20240315-100000");
    QVERIFY(notices[0][0].toString().contains(moved));
    QVERIFY(notices[0][0].toString().contains(u("新的报价簿")));
    QVERIFY(QFile::exists(moved));
    QVERIFY(book.save(working(), {}).saved);
}

void TestQuoteBook::bookThatCannotOpen() {
    QTemporaryDir dir;
    // A file where the book's folder should be: the folder cannot be made.
    {
        QFile f(dir.filePath(QStringLiteral("velnor")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QuoteBook book(settingsFor(dir.filePath(QStringLiteral("velnor/quotes.sqlite"))));
    QSignalSpy notices(&book, &QuoteBook::notice);
    const SaveOutcome outcome = book.save(working(), {});
    QVERIFY(!outcome.saved);
    QVERIFY(outcome.message.startsWith(u("未能存入报价簿：")));
    QVERIFY(outcome.message.size() > 9);
    QVERIFY(notices.count() >= 1);
    QVERIFY(book.search(QuoteQuery()).rows.empty());
    QCOMPARE(book.count(), -1);
    // The working quote is kept in memory meanwhile: the typing does not try the file again at once (each
    // try reads it), and nothing throws or blocks.
    const int before = int(notices.count());
    book.keepWorkingQuote(typed(1));
    book.flushWorkingQuote();
    book.keepWorkingQuote(typed(2));
    book.flushWorkingQuote();
    QCOMPARE(notices.count(), before);
    QVERIFY(!book.isOpen());
}

void TestQuoteBook::csvOfEveryRevision() {
    QTemporaryDir dir;
    TestClock clock;
    QuoteBook book(settingsFor(dir.filePath(QStringLiteral("quotes.sqlite")), &clock));
    const SaveOutcome a = book.save(working(), CustomerFields{gbk("表格"), "1", gbk("=1+1"), 0});
    QVERIFY(book.markSent(a.id));
    QVERIFY(book.revise(a.id));
    QVERIFY(book.save(WorkingQuote{}, {}).saved); // no lines
    const QString csv = dir.filePath(QStringLiteral("out/all.csv"));
    QVERIFY(!book.writeCsv(csv)); // no such folder
    QVERIFY(!book.problem().message.isEmpty());
    QVERIFY(!QFile::exists(csv));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QVERIFY(book.writeCsv(csv));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> rows = text.mid(3).split('\n');
    QCOMPARE(rows.size(), 1 + 4 + 4 + 1 + 1); // header, two revisions of four lines, one empty, final CR LF
    QVERIFY(rows[1].startsWith("PC1-20240315-0001,1,已作废,"));
    QVERIFY(rows[1].contains(",表格,1,'=1+1,"));
    QVERIFY(rows[5].startsWith("PC1-20240315-0001-2,2,草稿,"));
    QVERIFY(rows[9].startsWith("PC1-20240315-0002,1,草稿,"));
}

void TestQuoteBook::flusherPutsSavesIntoTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    TestClock clock;
    StoreOptions options = storeOptions(clock);
    options.autoCheckpoint = false;
    auto store = QuoteStore::open(path, options, nullptr, nullptr);
    QVERIFY(store);
    auto countInMainFileAlone = [&] {
        // The main file without its WAL.
        const QString copy = dir.filePath(QStringLiteral("copy-%1.sqlite").arg(QRandomGenerator::global()->generate()));
        QFile::copy(path, copy);
        TestClock other;
        auto alone = QuoteStore::open(copy, storeOptions(other), nullptr, nullptr);
        return alone ? alone->revisionCount() : -2;
    };
    auto save = [&](int n) {
        for (int i = 0; i < n; ++i) {
            QuoteRecord r = sampleQuote("PC1");
            QVERIFY(store->addQuote(r));
        }
    };
    {
        // Each request is flushed (the WAL synced) within the delay; the WAL goes into the file once it has
        // grown past the limit, and at the end.
        BookFlusher flusher(path, 50, 256 * 1024);
        save(2);
        flusher.request();
        QTRY_VERIFY_WITH_TIMEOUT(flusher.flushesDone() >= 1, 10000);
        QCOMPARE(flusher.checkpointsDone(), 0);
        QCOMPARE(countInMainFileAlone(), 0); // still only in the WAL
        while (QFileInfo(path + QStringLiteral("-wal")).size() <= 256 * 1024)
            save(1);
        const int flushes = flusher.flushesDone();
        flusher.request();
        QTRY_VERIFY_WITH_TIMEOUT(flusher.checkpointsDone() >= 1, 10000);
        QVERIFY(flusher.flushesDone() > flushes);
        QCOMPARE(countInMainFileAlone(), store->revisionCount());
        // Requests in quick succession share a flush; the one pending at the end is done with a checkpoint.
        save(3);
        for (int i = 0; i < 5; ++i)
            flusher.request();
    }
    QCOMPARE(countInMainFileAlone(), store->revisionCount());
}

// A counter's copy filled from the shared book as the window's book holds it (its flusher checkpoints, off the
// round's thread): the fill's WAL is not checkpointed by the round, and once the flusher has taken it into the
// file, the next write, the round's or the window's, starts it over at its kept size instead of leaving the fill's
// whole size on disk.
void TestQuoteBook::copysWalIsCutBackAfterAFill_data() {
    QTest::addColumn<bool>("windowWritesNext");
    QTest::newRow("the round writes next") << false;
    QTest::newRow("the window's book writes next") << true;
}

void TestQuoteBook::copysWalIsCutBackAfterAFill() {
    QFETCH(bool, windowWritesNext);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.sqlite"));
    const QString wal = path + QStringLiteral("-wal");
    TestClock clock;
    StoreOptions options = storeOptions(clock);
    options.autoCheckpoint = false;
    auto book = QuoteStore::open(path, options, nullptr, nullptr);
    QVERIFY(book);
    QString error;
    auto copy = QuoteStoreCopy::open(path, options, &error);
    QVERIFY2(copy, qPrintable(error));
    int serial = 0;
    auto fetch = [&](int count) {
        std::vector<SharedRevision> page;
        for (int i = 0; i < count; ++i) {
            QuoteRecord r = sampleQuote("PC2", "", qPrintable(QStringLiteral("139%1").arg(serial, 8, 10, QChar(u'0'))));
            r.id = newRevisionId();
            r.day = clock.now()().date();
            r.serial = ++serial;
            r.createdMs = r.changedMs = clock.now()().toMSecsSinceEpoch() + serial;
            r.validUntil = r.day.addDays(7);
            page.push_back(sharedRevisionOf(r));
        }
        return copy->storeFetched(page);
    };
    // A fill no checkpoint has cut short grows past twice the kept size (some 8,000 revisions).
    for (int pages = 0; QFileInfo(wal).size() <= 2 * kBookWalKeptBytes; ++pages) {
        QVERIFY2(pages < 40, "the round checkpointed its own fill");
        const QString failed = fetch(500);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    QCOMPARE(book->revisionCount(), serial);
    {
        BookFlusher flusher(path, 0, 0);
        flusher.request();
        QTRY_VERIFY_WITH_TIMEOUT(flusher.checkpointsDone() >= 1, 30000);
    }
    if (windowWritesNext) {
        QuoteRecord r = sampleQuote("PC1");
        QVERIFY(book->addQuote(r));
    } else {
        QVERIFY(fetch(1).isEmpty());
    }
    const qint64 walSize = QFileInfo(wal).size();
    QVERIFY2(walSize <= kBookWalKeptBytes, qPrintable(QString::number(walSize)));
    QCOMPARE(book->revisionCount(), serial + (windowWritesNext ? 1 : 0));
}

void TestQuoteBook::dailyBackupWhileRunning() {
    QTemporaryDir dir;
    TestClock clock;
    BookSettings settings = settingsFor(dir.filePath(QStringLiteral("quotes.sqlite")), &clock);
    settings.dailyBackup = true;
    const QString backups = dir.filePath(QStringLiteral("backups/"));
    {
        QuoteBook book(settings);
        QVERIFY(book.save(working(), {}).saved);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(backups + QStringLiteral("quotes-20240315.sqlite")), 30000);
        // Left running over night: the first change of the next day makes that day's copy.
        clock.advanceDays(1);
        QVERIFY(book.save(working(), {}).saved);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(backups + QStringLiteral("quotes-20240316.sqlite")), 30000);
        QVERIFY(book.save(working(), {}).saved);
    }
    const QStringList copies = QDir(backups).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    QCOMPARE(copies, (QStringList{u("quotes-20240315.sqlite"), u("quotes-20240316.sqlite")}));
    TestClock other;
    auto copy = QuoteStore::open(backups + u("quotes-20240316.sqlite"), storeOptions(other), nullptr, nullptr);
    QVERIFY(copy);
    QCOMPARE(copy->revisionCount(), 2);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--typist") == 0)
        return runTypist(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--owner") == 0)
        return runOwner(argv[2]);
    TestQuoteBook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quote_book.moc"
