// The quote book's file on real SQLite files: saving and loading, numbers, the rules of a quote's life,
// searching, the working quote and a shared book's outbox.
#include "book_fixture.h"

#include "book/quote_numbering.h"
#include "book/quote_store.h"
#include "model/amount.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace velnor;
using namespace testing;

namespace {

// Each Book is a book file of its own in a temporary directory. Members are destroyed in reverse
// order, so store closes before the directory and its file are removed.
struct Book {
    QTemporaryDir dir;
    TestClock clock;
    std::unique_ptr<QuoteStore> store;

    QString path() const { return dir.filePath(QStringLiteral("quotes.sqlite")); }
    // reset() closes any earlier connection first, so a second open reads the same file afresh.
    // The store gets its time through options.now, and later moves of book.clock change the dates
    // it gives.
    void open(StoreOptions options = {}) {
        store.reset();
        options.now = clock.now();
        OpenReport report;
        BookProblem problem;
        store = QuoteStore::open(path(), options, &report, &problem);
        // On failure QVERIFY2 returns from open with store left null, and the failure text carries
        // the problem's message and detail.
        QVERIFY2(store, qPrintable(problem.message + QStringLiteral(" / ") + problem.detail));
    }
    // addQuote fills in id, number and totals on the copy it is given, and that copy is returned.
    // A failure is only logged, so callers check the returned fields.
    QuoteRecord add(QuoteRecord r) {
        const bool ok = store->addQuote(r);
        if (!ok)
            qWarning() << store->problem().message << store->problem().detail;
        return r;
    }
};

// Every row of a table, in its key's order, blobs in hexadecimal: two books compared byte for byte.
QStringList tableRows(sqlite3* db, const char* table) {
    QStringList rows;
    // ORDER BY 1, 2 sorts on the first two columns, so two books list their rows alike whatever
    // order the rows were written in.
    const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY 1, 2";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return {u("cannot read ") + QString::fromLatin1(table)};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // Every column is read as a blob and hex-encoded, so a value of any type is compared
            // as the bytes SQLite gives for it, and NULL becomes an empty string.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            columns << QString::fromLatin1(QByteArray(data, sqlite3_column_bytes(stmt, i)).toHex());
        }
        rows << columns.join(u'|');
    }
    sqlite3_finalize(stmt);
    return rows;
}

// A revision as another counter made it and the shared book gives it.
QuoteRecord theirQuote(const char* counter, int serial, int revision, qint64 createdMs, const char* name) {
    // The record has a fresh id, the day 14 March, validUntil 21 March and SyncState::Sent, and
    // its totals are computed, as a record fetched from the shared book has.
    QuoteRecord r = sampleQuote(counter, name, "13912345678", "机房");
    r.id = newRevisionId();
    r.day = QDate(2024, 3, 14);
    r.serial = serial;
    r.revision = revision;
    r.createdMs = r.changedMs = createdMs;
    r.validUntil = QDate(2024, 3, 21);
    r.sync = SyncState::Sent;
    computeTotals(r);
    return r;
}

// The numbers keep the page's order, so callers compare order as well as contents.
QStringList numbersOf(const QuotePage& page) {
    QStringList numbers;
    for (const QuoteSummary& s : page.rows)
        numbers << QString::fromLatin1(s.number);
    return numbers;
}

} // namespace

// Each slot builds its own Book, so no two tests share a file or a clock.
class TestQuoteStore : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryByte();
    void numbersCountPerCounterAndDay();
    void revisionsTakeTheNextSuffix();
    void deletedDraftNumberIsNotGivenAgain();
    void statusRules_data();
    void statusRules();
    void draftChangedInPlace();
    void search_data();
    void search();
    void searchPagesNewestFirst();
    void searchFilters();
    void searchAfterChanges();
    void workingQuoteRoundTrip();
    void outboxForASharedBook();
    void renumberedRevisionIsFoundByItsNewNumber();
    void fetchedRevisionTakesItsPlaceByTime();
    void fetchedBatchStoresAsOneAtATime();
    void failedBatchLeavesNoPartNamesBehind();
    void fetchedBatchKeepsEachMadeDay();
};

void TestQuoteStore::roundTripKeepsEveryByte() {
    Book book;
    book.open();
    QuoteRecord r = sampleQuote("PC1", "张三", "138 0000 1234", "网吧装机\r\n第二行, \"引号\"");
    // GBK bytes that are ASCII punctuation as trail bytes, the euro sign, a lone lead byte and a NUL.
    r.lines[categoryIndex(ComponentCategory::Yp)] = line("西部数据", "SN570 1TB ⅰ", "459", "5年", "1", "499");
    // The seven bytes added here are the existing comment's odd GBK cases, given by explicit
    // length so they are kept exactly.
    r.lines[categoryIndex(ComponentCategory::Yp)].model += QByteArray("\x81\x5c\x81\x7b\x80 \xfe", 7);
    r.lines[categoryIndex(ComponentCategory::Yp)].warranty = QByteArray("a\0b", 3);
    // The typed full-width price on a line with no part must come back as the same bytes.
    r.lines[categoryIndex(ComponentCategory::Js)].retailPrice = gbk("８０"); // a typed price on a line with no part
    r.validUntil = QDate(2024, 3, 30);
    QuoteRecord saved = book.add(r);
    QVERIFY(!saved.id.isEmpty());
    // This is the first quote of the clock's day for PC1, so it gets serial 0001 and no revision
    // suffix.
    QCOMPARE(saved.number(), QByteArray("PC1-20240315-0001"));
    QCOMPARE(saved.customerName, r.customerName);
    QCOMPARE(saved.lines, r.lines);
    // The totals are the editor's, over the lines as quoted.
    QCOMPARE(saved.costTotal, QByteArray("3954"));
    QCOMPARE(saved.retailTotal, QByteArray("4367"));
    QCOMPARE(saved.profit, QByteArray("413"));
    QCOMPARE(saved.retailCapitals, AmountInCapitals(4367));

    // The loaded record must equal the saved one field for field, totals and id included.
    std::optional<QuoteRecord> loaded = book.store->load(saved.id);
    QVERIFY(loaded);
    QCOMPARE(*loaded, saved);
    for (int i = 0; i < kCategoryCount; ++i) {
        // QByteArray's == is byte for byte, NULs and all.
        QCOMPARE(loaded->lines[size_t(i)].model.size(), r.lines[size_t(i)].model.size());
    }
    QCOMPARE(loaded->lines[categoryIndex(ComponentCategory::Yp)].warranty, QByteArray("a\0b", 3));

    // And again from the file, by a new connection.
    book.open();
    loaded = book.store->load(saved.id);
    QVERIFY(loaded);
    QCOMPARE(*loaded, saved);
    // One add gives one stored revision, and reopening the file does not change that.
    QCOMPARE(book.store->revisionCount(), 1);
}

void TestQuoteStore::numbersCountPerCounterAndDay() {
    Book book;
    book.open();
    // Serials count from 0001 for each pair of counter and day.
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240315-0001"));
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240315-0002"));
    // Another counter on the same file counts on its own.
    QCOMPARE(book.add(sampleQuote("PC-2")).number(), QByteArray("PC-2-20240315-0001"));
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240315-0003"));
    // On a new day PC1's serial starts again from 0001.
    book.clock.advanceDays(1);
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240316-0001"));
    // The date is the local one at the moment of saving, midnight included.
    book.clock.time = QDateTime(QDate(2024, 3, 16), QTime(23, 59, 59, 999));
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240316-0002"));
    // One millisecond after 23:59:59.999 it is 17 March, so the serial starts again.
    book.clock.advanceMs(1);
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240317-0001"));

    // A counter with a space is not a valid code, so addQuote refuses it and the count stays at
    // the seven quotes saved.
    QuoteRecord bad = sampleQuote("PC 1");
    QVERIFY(!book.store->addQuote(bad));
    QCOMPARE(book.store->revisionCount(), 7);
}

void TestQuoteStore::revisionsTakeTheNextSuffix() {
    Book book;
    book.open();
    const QuoteRecord first = book.add(sampleQuote("PC1", "李四"));
    // A second quote between them takes serial 0002, while the revisions keep the first quote's
    // 0001.
    book.add(sampleQuote("PC1", "王五"));
    QVERIFY(book.store->changeStatus(first.id, StatusChange::MarkSent));
    // Three days later the revision still carries 15 March, because the base number stays that of
    // the first revision.
    book.clock.advanceDays(3);
    QuoteRecord second = sampleQuote("PC1", "李四");
    second.lines[categoryIndex(ComponentCategory::Xk)] = line("七彩虹", "RTX 4060", "2399", "3年", "1", "2499");
    // addRevision fills second in place with a new id, the next suffix and Draft status, whatever
    // status the earlier revision had.
    QVERIFY(book.store->addRevision(second, first.id));
    QCOMPARE(second.number(), QByteArray("PC1-20240315-0001-2"));
    QCOMPARE(second.status, QuoteStatus::Draft);
    QVERIFY(second.id != first.id);
    QuoteRecord third = second;
    // From an earlier revision as well: the next free suffix, never one taken.
    QVERIFY(book.store->addRevision(third, first.id));
    QCOMPARE(third.number(), QByteArray("PC1-20240315-0001-3"));

    // revisionsOf takes the id of any revision and gives all revisions of its base number, oldest
    // first, with only the last one marked latest.
    const std::vector<QuoteRecord> revisions = book.store->revisionsOf(second.id);
    QCOMPARE(revisions.size(), size_t(3));
    QCOMPARE(revisions[0].id, first.id);
    QCOMPARE(revisions[0].latest, false);
    QCOMPARE(revisions[0].status, QuoteStatus::Sent); // what it was stays; it shows as superseded
    QCOMPARE(shownStatus(revisions[0], book.clock.time.date()), ShownStatus::Superseded);
    QCOMPARE(revisions[1].latest, false);
    QCOMPARE(revisions[2].latest, true);
    QCOMPARE(revisions[2].lines, second.lines);
    // The base number never changes.
    for (const QuoteRecord& r : revisions)
        QCOMPARE(r.baseNumber(), QByteArray("PC1-20240315-0001"));
}

void TestQuoteStore::deletedDraftNumberIsNotGivenAgain() {
    Book book;
    book.open();
    const QuoteRecord a = book.add(sampleQuote("PC1"));
    const QuoteRecord b = book.add(sampleQuote("PC1"));
    QVERIFY(book.store->removeDraft(b.id));
    QVERIFY(!book.store->load(b.id));
    // A failed load leaves NotFound as the store's problem.
    QCOMPARE(book.store->problem().kind, BookProblem::Kind::NotFound);
    // Serial 0002 is not handed out again after its draft is removed, so the next quote takes
    // 0003.
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240315-0003"));
    QCOMPARE(book.store->revisionCount(), 2);
    QVERIFY(book.store->load(a.id));
}

// Each row runs some changes first, may add a later revision, and then tries one action. allowed
// is both what the store must do and what the can* helper must predict.
void TestQuoteStore::statusRules_data() {
    QTest::addColumn<QList<int>>("before"); // changes made first (StatusChange values)
    QTest::addColumn<bool>("superseded");   // a later revision exists
    QTest::addColumn<int>("change");        // -1: delete, -2: change in place
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<bool>("allowed");
    const int sent = int(StatusChange::MarkSent), accepted = int(StatusChange::MarkAccepted),
              declined = int(StatusChange::MarkDeclined);
    auto row = [](const char* name, QList<int> before, bool superseded, int change, const char* reason, bool allowed) {
        QTest::newRow(name) << before << superseded << change << QByteArray(reason) << allowed;
    };
    row("draft → sent", {}, false, sent, "", true);
    row("draft → accepted", {}, false, accepted, "", true);
    row("draft → declined with reason", {}, false, declined, "太贵", true);
    row("declined needs a reason", {}, false, declined, "", false);
    // A reason made only of spaces counts as none.
    row("a reason of spaces is none", {}, false, declined, "   ", false);
    row("sent → sent again", {sent}, false, sent, "", false);
    row("sent → accepted", {sent}, false, accepted, "", true);
    row("sent → declined", {sent}, false, declined, "买了别家", true);
    // A declined quote can still become accepted, while an accepted one is final.
    row("declined → accepted (came back)", {declined}, false, accepted, "", true);
    row("accepted is locked: not declined", {accepted}, false, declined, "改主意", false);
    row("accepted is locked: not sent", {accepted}, false, sent, "", false);
    row("accepted is never deleted", {accepted}, false, -1, "", false);
    row("accepted is not changed in place", {accepted}, false, -2, "", false);
    row("sent is not changed in place", {sent}, false, -2, "", false);
    row("sent is not deleted", {sent}, false, -1, "", false);
    row("draft is deleted", {}, false, -1, "", true);
    row("draft is changed in place", {}, false, -2, "", true);
    // Once a later revision exists, the draft can no longer be edited, deleted or given a new
    // status.
    row("superseded draft is read-only", {}, true, -2, "", false);
    row("superseded draft is not deleted", {}, true, -1, "", false);
    row("superseded is not marked sent", {}, true, sent, "", false);
    row("superseded is not accepted", {}, true, accepted, "", false);
}

void TestQuoteStore::statusRules() {
    QFETCH(QList<int>, before);
    QFETCH(bool, superseded);
    QFETCH(int, change);
    QFETCH(QByteArray, reason);
    QFETCH(bool, allowed);
    Book book;
    book.open();
    const QuoteRecord r = book.add(sampleQuote("PC1", "客户"));
    for (int c : before)
        QVERIFY(book.store->changeStatus(r.id, StatusChange(c), "原因"));
    if (superseded) {
        // Adding a revision from r makes r superseded.
        QuoteRecord next = r;
        QVERIFY(book.store->addRevision(next, r.id));
    }
    // stored is the state before the action. It is what the can* helper is asked about and what
    // the record is compared with after a refusal.
    const QuoteRecord stored = *book.store->load(r.id);
    bool ok = false;
    if (change == -1) {
        ok = book.store->removeDraft(r.id);
        QCOMPARE(canDelete(stored), allowed);
    } else if (change == -2) {
        QuoteRecord changed = stored;
        changed.customerName = gbk("新名字");
        ok = book.store->updateDraft(changed);
        QCOMPARE(canEditInPlace(stored), allowed);
    } else {
        ok = book.store->changeStatus(r.id, StatusChange(change), reason);
        // The prediction adds, on top of canChangeStatus, the rule that declining needs a reason
        // that is not blank after trimming.
        QCOMPARE(canChangeStatus(stored, StatusChange(change)) &&
                     (change != int(StatusChange::MarkDeclined) || !reason.trimmed().isEmpty()),
                 allowed);
    }
    QCOMPARE(ok, allowed);
    // A refused action must set NotAllowed with a message and leave the stored record exactly as
    // it was.
    if (!allowed) {
        QCOMPARE(book.store->problem().kind, BookProblem::Kind::NotAllowed);
        QVERIFY(!book.store->problem().message.isEmpty());
        // Nothing changed.
        std::optional<QuoteRecord> after = book.store->load(r.id);
        QVERIFY(after);
        QCOMPARE(*after, stored);
    } else if (change >= 0) {
        const QuoteRecord after = *book.store->load(r.id);
        QCOMPARE(after.status, statusAfter(StatusChange(change)));
        // Only a decline keeps its reason. Any other change leaves declineReason empty, even after
        // an earlier decline had set one.
        QCOMPARE(after.declineReason, change == int(StatusChange::MarkDeclined) ? reason : QByteArray());
        // The comparison is >= because the clock does not move between the earlier changes and
        // this one.
        QVERIFY(after.changedMs >= stored.changedMs);
    }
}

void TestQuoteStore::draftChangedInPlace() {
    Book book;
    book.open();
    QuoteRecord r = book.add(sampleQuote("PC1", "赵六", "13900001111"));
    const QByteArray id = r.id;
    // A minute on the clock makes the new changedMs later than createdMs.
    book.clock.advanceMs(60000);
    r.customerName = gbk("赵六六");
    r.lines[categoryIndex(ComponentCategory::Nc)].quantity = "4";
    r.lines[categoryIndex(ComponentCategory::Xsq)] = QuoteRecordLine{};
    // updateDraft rewrites the same revision: its id, number and revision count stay, and its
    // totals are computed again.
    QVERIFY(book.store->updateDraft(r));
    QCOMPARE(r.id, id);
    QCOMPARE(r.number(), QByteArray("PC1-20240315-0001"));
    const QuoteRecord after = *book.store->load(id);
    QCOMPARE(after.customerName, gbk("赵六六"));
    QCOMPARE(after.lines[categoryIndex(ComponentCategory::Nc)].quantity, QByteArray("4"));
    QVERIFY(after.lines[categoryIndex(ComponentCategory::Xsq)].isEmpty());
    QCOMPARE(after.costTotal, QByteArray("3194")); // 1099 + 899 + 4 × 299
    QVERIFY(after.changedMs > after.createdMs);
    QCOMPARE(book.store->revisionCount(), 1);
    // The search follows the change: the old name and the removed monitor are gone.
    QCOMPARE(book.store->search({u("赵六六")}).rows.size(), size_t(1));
    QCOMPARE(book.store->search({u("AOC")}).rows.size(), size_t(0));
}

void TestQuoteStore::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");  // newest first
    QTest::addColumn<qint64>("densePartUses"); // 0: part names are found by walking the revisions' part sets
    // These are the numbers the four quotes in search() get in the order they are saved. c is on
    // counter PC-2, so its serial is 0001.
    const QString a = u("PC1-20240315-0001"), b = u("PC1-20240315-0002"), c = u("PC-2-20240315-0001"),
                  d = u("PC1-20240315-0003");
    auto row = [](const char* name, const char* text, QStringList numbers) {
        // Every case runs both ways, and the two must find the same quotes.
        QTest::newRow(name) << u(text) << numbers << qint64(2000);
        QTest::addRow("%s, walking part sets", name) << u(text) << numbers << qint64(0);
    };
    row("two-character name", "王芳", {b});
    row("one character of a name", "芳", {b});
    // The surname matches two customers, and they come newest first.
    row("surname shared", "王", {c, b});
    row("three-character name", "欧阳修", {d});
    row("middle of a name", "阳", {d});
    // A run of digits matches anywhere in a phone number: "5678" ends both the first and the third
    // phone.
    row("phone ending", "5678", {c, a});
    row("phone middle", "1234", {a});
    row("whole number", "PC1-20240315-0002", {b});
    row("number's end", "0003", {d});
    // Counter codes match whatever their case.
    row("counter code", "pc-2", {c});
    row("number ignores case", "pc1-20240315-0001", {a});
    row("note word", "网吧", {d, a});
    row("note, two words in the middle", "加急", {b});
    row("model text", "4060", {d});
    row("model text, any case", "rtx", {d});
    // Full-width letters typed in the query are folded like the stored text.
    row("model text, full-width typed", "ＲＴＸ", {d});
    row("brand", "七彩虹", {d});
    row("model in every quote", "B760M", {d, c, b, a});
    // Words split by spaces must all match, and each may match anywhere in the quote.
    row("two words, both needed", "王 5678", {c});
    row("a word from the name and one from a model", "欧阳 4060", {d});
    row("two words, one missing", "王芳 4060", {});
    row("nothing", "不存在", {});
    row("one character in nothing", "龘", {});
    // The text would run across the name into the phone, and tokens never join two fields, so
    // nothing matches.
    row("words across fields do not join", "芳13", {});
    // ASCII and ideographic spaces at both ends are dropped.
    row("leading and trailing spaces", "  王芳　", {b});
}

void TestQuoteStore::search() {
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QFETCH(qint64, densePartUses);
    Book book;
    StoreOptions options;
    options.densePartUses = densePartUses;
    book.open(options);
    // The quotes are saved a second apart, so newest first is a fixed order.
    book.add(sampleQuote("PC1", "张伟", "139 1234 5678", "网吧装机"));
    book.clock.advanceMs(1000);
    book.add(sampleQuote("PC1", "王芳", "13800001111", "客户要求加急"));
    book.clock.advanceMs(1000);
    book.add(sampleQuote("PC-2", "王强", "021-5678", ""));
    book.clock.advanceMs(1000);
    QuoteRecord d = sampleQuote("PC1", "欧阳修", "", "网吧二期");
    // Only d has this brand and this model, so brand and model searches find d alone.
    d.lines[categoryIndex(ComponentCategory::Xk)] = line("七彩虹", "RTX 4060 Ultra", "2399", "3年");
    book.add(d);
    const QuotePage page = book.store->search({text});
    // problem() must report nothing after the search.
    QVERIFY(!book.store->problem());
    QCOMPARE(numbersOf(page), numbers);
    // Every result fits one page here, so more is false.
    QCOMPARE(page.more, false);
}

void TestQuoteStore::searchPagesNewestFirst() {
    Book book;
    book.open();
    QStringList all;
    for (int i = 0; i < 23; ++i) {
        // Half a second between saves gives every quote a time of its own, and prepend builds the
        // expected list newest first.
        book.clock.advanceMs(500);
        all.prepend(QString::fromLatin1(book.add(sampleQuote("PC1", i % 2 ? "单号" : "双号")).number()));
    }
    QStringList paged;
    qint64 before = 0;
    for (;;) {
        // before 0 starts at the newest quote, and each next page starts below the last row's seq.
        // more tells whether rows remain. 23 quotes at 10 a page come as 10, 10 and 3.
        const QuotePage page = book.store->search({}, before, 10);
        paged += numbersOf(page);
        if (!page.more)
            break;
        QCOMPARE(page.rows.size(), size_t(10));
        before = page.rows.back().seq;
    }
    QCOMPARE(paged, all);
    // The same with a word: the pages join up without a gap or a repeat.
    QStringList found;
    before = 0;
    for (;;) {
        const QuotePage page = book.store->search({u("双")}, before, 4);
        found += numbersOf(page);
        if (!page.more)
            break;
        before = page.rows.back().seq;
    }
    QStringList even;
    // all is in reverse order, so all[i] is quote 22 - i. Even quotes carry the searched word, so
    // all[0], which is quote 22, is kept.
    for (int i = 0; i < all.size(); ++i) {
        if ((22 - i) % 2 == 0)
            even << all[i];
    }
    QCOMPARE(found, even);
}

void TestQuoteStore::searchFilters() {
    Book book;
    book.open();
    // From here on the clock moves, so the quotes are made on 15, 17 and 18 March.
    const QuoteRecord draft = book.add(sampleQuote("PC1", "甲")); // valid 7 days from 15 March
    book.clock.advanceDays(2);
    const QuoteRecord sent = book.add(sampleQuote("PC1", "乙"));
    QVERIFY(book.store->changeStatus(sent.id, StatusChange::MarkSent));
    book.clock.advanceDays(1);
    const QuoteRecord accepted = book.add(sampleQuote("PC1", "丙"));
    QVERIFY(book.store->changeStatus(accepted.id, StatusChange::MarkAccepted));
    QuoteRecord revision = accepted;
    QVERIFY(book.store->addRevision(revision, accepted.id));
    const QuoteRecord declined = book.add(sampleQuote("PC1", "丁"));
    QVERIFY(book.store->changeStatus(declined.id, StatusChange::MarkDeclined, "预算不够"));

    // The second field of the query is a bit set of ShownStatus values, with 0 meaning any status.
    // from and to bound the quote's day, both ends included, and either may be left open.
    auto ids = [&](unsigned statuses, QDate from = {}, QDate to = {}) {
        QList<QByteArray> found;
        for (const QuoteSummary& s : book.store->search({QString(), statuses, from, to}).rows)
            found << s.id;
        return found;
    };
    auto bit = [](ShownStatus s) { return 1u << int(s); };
    QCOMPARE(ids(0).size(), 5);
    // The draft filter finds the new revision and the first draft. The accepted quote it replaced
    // now counts only as superseded.
    QCOMPARE(ids(bit(ShownStatus::Draft)), (QList<QByteArray>{revision.id, draft.id}));
    QCOMPARE(ids(bit(ShownStatus::Superseded)), (QList<QByteArray>{accepted.id}));
    QCOMPARE(ids(bit(ShownStatus::Declined)), (QList<QByteArray>{declined.id}));
    QCOMPARE(ids(bit(ShownStatus::Sent) | bit(ShownStatus::Declined)), (QList<QByteArray>{declined.id, sent.id}));
    // A range of 17 March to 17 March finds only the quote made that day.
    QCOMPARE(ids(0, QDate(2024, 3, 17), QDate(2024, 3, 17)), (QList<QByteArray>{sent.id}));
    // From 18 March on there are the accepted quote, its revision and the declined quote, three in
    // all.
    QCOMPARE(ids(0, QDate(2024, 3, 18)).size(), 3);
    QCOMPARE(ids(0, {}, QDate(2024, 3, 16)), (QList<QByteArray>{draft.id}));

    // Past its valid-until date a draft or sent quote shows as expired; accepted and declined ones do not.
    book.clock.time = QDateTime(QDate(2024, 3, 23), QTime(9, 0));
    // On 23 March only the first draft, valid through 22 March, has expired. By 26 March the
    // revision and the sent quote have expired too, while the declined one never does.
    QCOMPARE(ids(bit(ShownStatus::Expired)), (QList<QByteArray>{draft.id}));
    book.clock.time = QDateTime(QDate(2024, 3, 26), QTime(9, 0));
    QCOMPARE(ids(bit(ShownStatus::Expired)), (QList<QByteArray>{revision.id, sent.id, draft.id}));
    QCOMPARE(ids(bit(ShownStatus::Declined) | bit(ShownStatus::Superseded)),
             (QList<QByteArray>{declined.id, accepted.id}));
    // The filter and a word together.
    const QuotePage page = book.store->search({u("乙"), bit(ShownStatus::Expired)});
    QCOMPARE(page.rows.size(), size_t(1));
    QCOMPARE(page.rows[0].shown, ShownStatus::Expired);
    // shown is worked out at search time, while status keeps the stored value.
    QCOMPARE(page.rows[0].status, QuoteStatus::Sent);
}

void TestQuoteStore::searchAfterChanges() {
    Book book;
    book.open();
    const QuoteRecord a = book.add(sampleQuote("PC1", "钱七", "", "第一次"));
    QCOMPARE(book.store->search({u("钱七")}).rows.size(), size_t(1));
    QVERIFY(book.store->removeDraft(a.id));
    QCOMPARE(book.store->search({u("钱七")}).rows.size(), size_t(0));
    // After the removal, neither the quote's parts nor a blank search find it.
    QCOMPARE(book.store->search({u("B760M")}).rows.size(), size_t(0));
    QCOMPARE(book.store->search({}).rows.size(), size_t(0));
    // A revision is found under its own number and the earlier one under its own.
    const QuoteRecord b = book.add(sampleQuote("PC1", "孙八"));
    QuoteRecord b2 = b;
    QVERIFY(book.store->addRevision(b2, b.id));
    QCOMPARE(numbersOf(book.store->search({u("孙八")})),
             (QStringList{u("PC1-20240315-0002-2"), u("PC1-20240315-0002")}));
    // "0002-2" matches only the revision, because the first number has no suffix.
    QCOMPARE(numbersOf(book.store->search({u("0002-2")})), QStringList{u("PC1-20240315-0002-2")});
}

void TestQuoteStore::workingQuoteRoundTrip() {
    Book book;
    book.open();
    // A new book has no working quote.
    QVERIFY(!book.store->workingQuote());
    WorkingQuote w;
    w.lines = sampleQuote("PC1").lines;
    w.lines[categoryIndex(ComponentCategory::Js)].retailPrice = gbk("　99元");
    w.originId = "b6a3d1c2-0000-4000-8000-000000000001";
    // The working quote is kept in the book file, so it survives reopening and is gone after
    // clearWorkingQuote.
    QVERIFY(book.store->keepWorkingQuote(w));
    book.open();
    std::optional<WorkingQuote> back = book.store->workingQuote();
    QVERIFY(back);
    QCOMPARE(*back, w);
    QVERIFY(book.store->clearWorkingQuote());
    QVERIFY(!book.store->workingQuote());
    // Bytes that are not a working quote read as none.
    QVERIFY(!decodeWorkingQuote(QByteArray("VWQ1garbage")));
    // Cutting off the last three bytes must make decoding fail, not give back a partial quote.
    QByteArray cut = encodeWorkingQuote(w);
    cut.chop(3);
    QVERIFY(!decodeWorkingQuote(cut));
}

void TestQuoteStore::outboxForASharedBook() {
    Book book;
    StoreOptions options;
    // With syncOfChanges set to Waiting, every saved change waits in the outbox.
    options.syncOfChanges = SyncState::Waiting;
    book.open(options);
    const QuoteRecord a = book.add(sampleQuote("PC1", "甲"));
    book.clock.advanceMs(10);
    const QuoteRecord b = book.add(sampleQuote("PC1", "乙"));
    QCOMPARE(a.sync, SyncState::Waiting);
    // waitingToSend gives at most the number asked for, oldest change first.
    std::vector<QuoteRecord> waiting = book.store->waitingToSend(10);
    QCOMPARE(waiting.size(), size_t(2));
    QCOMPARE(waiting[0].id, a.id); // oldest change first
    QCOMPARE(waiting[0].lines, a.lines);
    // markSent clears a revision only when the changedMs given is still its latest.
    QVERIFY(book.store->markSent(a.id, a.changedMs));
    // A change made after the copy was taken for sending is sent again.
    book.clock.advanceMs(10);
    QVERIFY(book.store->changeStatus(b.id, StatusChange::MarkSent));
    // The status change came after b was saved, so b's old changedMs no longer matches and b stays
    // waiting.
    QVERIFY(book.store->markSent(b.id, b.changedMs));
    waiting = book.store->waitingToSend(10);
    QCOMPARE(waiting.size(), size_t(1));
    QCOMPARE(waiting[0].id, b.id);
    QCOMPARE(waiting[0].status, QuoteStatus::Sent);
    // The changedMs of the copy just taken does match, and the outbox empties.
    QVERIFY(book.store->markSent(b.id, waiting[0].changedMs));
    QVERIFY(book.store->waitingToSend(10).empty());
    // A deletion of a draft the shared book has is sent as a mark without lines.
    book.clock.advanceMs(10);
    const QuoteRecord c = book.add(sampleQuote("PC1", "丙"));
    // Marking c sent records that the shared book holds it, so removing it queues a deletion.
    QVERIFY(book.store->markSent(c.id, c.changedMs));
    QVERIFY(book.store->removeDraft(c.id));
    waiting = book.store->waitingToSend(10);
    QCOMPARE(waiting.size(), size_t(1));
    QVERIFY(waiting[0].deleted);
    QCOMPARE(waiting[0].id, c.id);
    QVERIFY(waiting[0].customerName.isEmpty());
    // The removed id is still known as deleted locally.
    QVERIFY(book.store->isDeletedLocally(c.id));
}

void TestQuoteStore::renumberedRevisionIsFoundByItsNewNumber() {
    Book book;
    book.open();
    const QuoteRecord a = book.add(sampleQuote("PC1", "周九"));
    QuoteRecord a2 = a;
    QVERIFY(book.store->addRevision(a2, a.id));
    // The index follows the new suffix: "0001-3" finds the revision and "0001-2" no longer does.
    QVERIFY(book.store->changeRevisionNumber(a2.id, 3));
    const QuoteRecord after = *book.store->load(a2.id);
    QCOMPARE(after.number(), QByteArray("PC1-20240315-0001-3"));
    QCOMPARE(after.latest, true);
    QCOMPARE(numbersOf(book.store->search({u("0001-3")})), QStringList{u("PC1-20240315-0001-3")});
    QCOMPARE(numbersOf(book.store->search({u("0001-2")})), QStringList());
    // The next revision comes after it.
    QuoteRecord a4 = a;
    // The next revision takes 4, one past the highest suffix in use.
    QVERIFY(book.store->addRevision(a4, a.id));
    QCOMPARE(a4.revision, 4);
}

void TestQuoteStore::fetchedRevisionTakesItsPlaceByTime() {
    Book book;
    book.open();
    const QuoteRecord mine = book.add(sampleQuote("PC1", "本柜台"));
    // theirs is from another counter, made on an earlier day with serial 7, numbers this book
    // never gave out.
    QuoteRecord theirs = sampleQuote("PC9", "别的柜台");
    theirs.id = newRevisionId();
    theirs.day = QDate(2024, 3, 14);
    theirs.serial = 7;
    theirs.createdMs = QDateTime(QDate(2024, 3, 14), QTime(16, 0)).toMSecsSinceEpoch();
    theirs.changedMs = theirs.createdMs;
    theirs.validUntil = QDate(2024, 3, 21);
    computeTotals(theirs);
    QVERIFY(book.store->takeFetched(theirs));
    // Taken twice (a resent answer): still one.
    QVERIFY(book.store->takeFetched(theirs));
    QCOMPARE(book.store->revisionCount(), 2);
    // The order is by time made, so this book's 15 March quote comes before the fetched 14 March
    // one.
    QCOMPARE(numbersOf(book.store->search({})), (QStringList{u("PC1-20240315-0001"), u("PC9-20240314-0007")}));
    const QuoteRecord loaded = *book.store->load(theirs.id);
    // A fetched revision is stored as already in sync.
    QCOMPARE(loaded.sync, SyncState::Sent);
    QCOMPARE(loaded.lines, theirs.lines);
    QCOMPARE(loaded.counter, QByteArray("PC9"));
    QCOMPARE(numbersOf(book.store->search({u("别的")})), QStringList{u("PC9-20240314-0007")});
    // Its own counter's numbering is not ours to continue.
    QCOMPARE(book.add(sampleQuote("PC1")).number(), QByteArray("PC1-20240315-0002"));
    Q_UNUSED(mine);
}

// A batch of fetched revisions is one transaction with shortcuts of its own (part names remembered, flags set
// once): what it stores must be what the same revisions stored one at a time give, table for table.
void TestQuoteStore::fetchedBatchStoresAsOneAtATime() {
    // t0 is 09:00 local time on 14 March, and the batch's times are offsets in milliseconds from
    // it.
    const qint64 t0 = QDateTime(QDate(2024, 3, 14), QTime(9, 0)).toMSecsSinceEpoch();
    std::vector<QuoteRecord> batch;
    // Three revisions of one number, the newest first; the second comes again, changed, further on.
    batch.push_back(theirQuote("PC9", 1, 3, t0 + 3000, "赵一"));
    // Revision 1 arrives after revision 3, yet revision 3 must stay the latest.
    batch.push_back(theirQuote("PC9", 1, 1, t0 + 1000, "赵一"));
    QuoteRecord second = theirQuote("PC9", 1, 2, t0 + 2000, "赵一");
    batch.push_back(second);
    // The same parts written another way (case, full width): one part name.
    QuoteRecord other = theirQuote("PC8", 4, 1, t0 + 2000, "钱二");
    other.lines[categoryIndex(ComponentCategory::Zb)].brand = gbk("华硕");
    other.lines[categoryIndex(ComponentCategory::Zb)].model = gbk("tuf ｂ760m-plus");
    other.lines[categoryIndex(ComponentCategory::Xk)] = line("七彩虹", "RTX 4060", "2399", "3年");
    batch.push_back(other);
    // The same id comes again with a later changedMs, a new name and changed lines. The later copy
    // is what both books must hold.
    second.changedMs += 500;
    second.customerName = gbk("赵一改");
    second.lines[categoryIndex(ComponentCategory::Nc)] = QuoteRecordLine{};
    second.lines[categoryIndex(ComponentCategory::Xk)] = line("七彩虹", "RTX 4070", "3999", "3年");
    batch.push_back(second);
    // A quote and, later in the batch, its deletion; and a deletion of one never held.
    QuoteRecord gone = theirQuote("PC8", 5, 1, t0 + 4000, "孙三");
    batch.push_back(gone);
    gone.deleted = true;
    gone.changedMs += 100;
    batch.push_back(gone);
    QuoteRecord neverHeld = theirQuote("PC8", 6, 1, t0 + 5000, "");
    neverHeld.deleted = true;
    batch.push_back(neverHeld);

    Book oneByOne;
    oneByOne.open();
    Book together;
    together.open();
    // Each already holds a revision of its own with some of the same parts.
    QuoteRecord mine = sampleQuote("PC1", "本柜台");
    // Both books get mine with the same id, so their tables can match byte for byte.
    mine.id = newRevisionId();
    oneByOne.add(mine);
    together.add(mine);
    // oneByOne takes each record through the single-record takeFetched, and together takes the
    // whole vector at once.
    for (const QuoteRecord& r : batch)
        QVERIFY2(oneByOne.store->takeFetched(r), qPrintable(oneByOne.store->problem().detail));
    QVERIFY2(together.store->takeFetched(batch), qPrintable(together.store->problem().detail));

    // Each table must hold rows, so two empty tables cannot pass the comparison.
    for (const char* table : {"quotes", "quote_line_sets", "part_names", "quote_parts", "quote_part_sets"}) {
        const QStringList expected = tableRows(oneByOne.store->handle(), table);
        QVERIFY2(!expected.isEmpty(), table);
        QCOMPARE(tableRows(together.store->handle(), table), expected);
    }
    for (const char* text :
         {"赵一", "赵一改", "钱二", "孙三", "b760m", "4060", "4070", "ddr4", "机房", "pc9", "0001-2"}) {
        const QStringList expected = numbersOf(oneByOne.store->search({u(text)}));
        QCOMPARE(numbersOf(together.store->search({u(text)})), expected);
    }
    QCOMPARE(numbersOf(together.store->search({u("4070")})), QStringList{u("PC9-20240314-0001-2")});
    QCOMPARE(numbersOf(together.store->search({u("孙三")})), QStringList());
    // batch[0] has the highest revision, so it is the latest, and batch[1] is not.
    QCOMPARE(together.store->load(batch[0].id)->latest, true);
    QCOMPARE(together.store->load(batch[1].id)->latest, false);
}

// A batch rolled back takes the part names it made with it: the same revisions stored again make them anew.
void TestQuoteStore::failedBatchLeavesNoPartNamesBehind() {
    Book book;
    book.open();
    const qint64 t0 = QDateTime(QDate(2024, 3, 14), QTime(9, 0)).toMSecsSinceEpoch();
    QuoteRecord a = theirQuote("PC9", 1, 1, t0, "李四");
    a.lines[categoryIndex(ComponentCategory::Xk)] = line("影驰", "RTX 5090 星曜", "16999", "3年");
    QuoteRecord broken = theirQuote("PC9", 2, 1, t0 + 1000, "坏");
    // An empty id makes the second record fail, and the whole batch is rolled back, a included.
    broken.id.clear();
    QVERIFY(!book.store->takeFetched(std::vector<QuoteRecord>{a, broken}));
    QCOMPARE(book.store->revisionCount(), 0);
    // Storing a alone again must make its part names anew, since the rollback removed them.
    QVERIFY(book.store->takeFetched(std::vector<QuoteRecord>{a}));
    QCOMPARE(numbersOf(book.store->search({u("星曜")})), QStringList{u("PC9-20240314-0001")});
    // Every part a revision uses is a part name the book holds.
    sqlite3_stmt* stmt = nullptr;
    // The query counts the quote_parts rows whose part is not an id in part_names.
    QCOMPARE(sqlite3_prepare_v2(book.store->handle(),
                                "SELECT count(*) FROM quote_parts WHERE part NOT IN (SELECT id FROM part_names)", -1,
                                &stmt, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    const int orphans = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    QCOMPARE(orphans, 0);
}

// A batch remembers the local day it last worked out: revisions on either side of a midnight, back and
// forth, still count under the day each was made.
void TestQuoteStore::fetchedBatchKeepsEachMadeDay() {
    // midnight is the local start of 15 March.
    const qint64 midnight = QDateTime(QDate(2024, 3, 15), QTime(0, 0)).toMSecsSinceEpoch();
    std::vector<QuoteRecord> batch;
    int serial = 0;
    // The times go back and forth across midnights: 1 ms before, exactly at it, an hour before, 1
    // ms after, the last millisecond of 15 March, the start of 16 March, and 1 ms before again. A
    // day worked out for one record must not carry over to the next.
    for (const qint64 at : {midnight - 1, midnight, midnight - 3600'000, midnight + 1, midnight + 86'400'000 - 1,
                            midnight + 86'400'000, midnight - 1})
        batch.push_back(theirQuote("PC9", ++serial, 1, at, "赵一"));
    Book book;
    book.open();
    QVERIFY2(book.store->takeFetched(batch), qPrintable(book.store->problem().detail));
    for (const QuoteRecord& r : batch) {
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(
            sqlite3_prepare_v2(book.store->handle(), "SELECT made_day FROM quotes WHERE id = ?1", -1, &stmt, nullptr),
            SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite copy the id's bytes before the call returns.
        sqlite3_bind_text(stmt, 1, r.id.constData(), int(r.id.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        const int madeDay = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        const QDate made = QDateTime::fromMSecsSinceEpoch(r.createdMs).date();
        // made_day is the local date as the integer yyyymmdd, so 15 March 2024 is 20240315.
        QCOMPARE(madeDay, made.year() * 10000 + made.month() * 100 + made.day());
    }
}

// As in the other file, the slots run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestQuoteStore)
#include "tst_quote_store.moc"
