// The shared book on one real MariaDB server (fixture shared_book_db): its schema made on first use, kept,
// finished or refused; revisions taken exactly once, their later changes, suffixes taken by another counter,
// deletion marks; and what is fetched back, byte for byte.
#include "answer_cutting_proxy.h"
#include "shared_book_servers.h"

#include "book/shared_book.h"

#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QUuid>

using namespace velnor;
using namespace testing;

namespace {

QByteArray dbDir() {
    return env("SHARED_BOOK_DB_DIR");
}

SharedBookSettings book() {
    return bookAt(loopback(env("SHARED_BOOK_DB_PORT")));
}

CatalogueSession ready() {
    CatalogueSession session = openSharedBook(book());
    const SchemaStatus schema = ensureSharedBookSchema(session);
    if (schema.state != SchemaStatus::State::Ready && schema.state != SchemaStatus::State::Created)
        qWarning("schema: state %d", int(schema.state));
    return session;
}

QByteArray newId() {
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QByteArray baseNumber(const QByteArray& counter, int serial) {
    return counter + "-20261212-" + QByteArray::number(serial).rightJustified(4, '0');
}

// A revision as a counter makes it, without a local book.
SharedRevision revision(const QByteArray& counter, int serial, int suffix = 1) {
    SharedRevision r;
    r.id = newId();
    r.counter = counter;
    r.baseNumber = baseNumber(counter, serial);
    r.revision = suffix;
    r.createdMs = 1'765'500'000'000 + serial;
    r.changedMs = r.createdMs;
    r.validUntil = QDate(2026, 12, 19);
    r.customerName = gbk("王先生");
    r.customerPhone = "13912345678";
    fillLines(r, serial);
    return r;
}

qint64 rows(const QByteArray& where = "1") {
    return countAsRoot(dbDir(), "SELECT COUNT(*) FROM quote_revision WHERE " + where);
}

// A GBK character whose second byte is a backslash, which a client escaping byte by byte would break.
QByteArray backslashTrail() {
    for (char16_t c = 0x4E00; c < 0x9FA5; ++c) {
        const QByteArray bytes = toGbk(QString(QChar(c)));
        if (bytes.size() == 2 && bytes[1] == '\\')
            return bytes;
    }
    return {};
}

std::vector<FetchedRevision> fetchAll(CatalogueSession& session, int pageSize = 1000) {
    std::vector<FetchedRevision> all;
    FetchCursor cursor;
    for (;;) {
        FetchedPage page = fetchPage(session, cursor, pageSize);
        if (page.error) {
            qWarning("fetch: %s", page.error->message.constData());
            return {};
        }
        for (FetchedRevision& f : page.revisions)
            all.push_back(std::move(f));
        if (!page.next)
            return all;
        cursor = *page.next;
    }
}

} // namespace

class TestSharedBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (env("SHARED_BOOK_DB_PORT").isEmpty())
            QSKIP("needs the shared_book_db fixture (run through ctest)");
        initCatalogueLibrary();
    }

    void init() { QVERIFY(emptyBook(dbDir())); }

    // A revision's lines packed into one column and back, byte for byte; what cannot be read is skipped.
    void packedLines_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray trail = backslashTrail();
        QTest::newRow("GBK") << gbk("华硕 TUF B650M 重炮手");
        QTest::newRow("a backslash as a GBK trail byte") << trail + "x" + trail;
        QTest::newRow("separators and escapes") << QByteArray("a\tb\\n\t\n\\");
        QTest::newRow("a NUL byte") << QByteArray("9\0"
                                                  "99",
                                                  4);
        QTest::newRow("a lone backslash at the end") << QByteArray("99\\");
        QTest::newRow("escapes first, last and between plain bytes") << QByteArray("\tab\\cd\n");
        QTest::newRow("empty") << QByteArray();
    }
    void packedLines() {
        QFETCH(QByteArray, text);
        std::array<SharedLine, kCategoryCount> lines;
        lines[0].model = text;
        lines[0].picture = "zb/p.jpg";
        lines[0].retailPrice = text + text;
        lines[5].brand = "b";
        lines[5].warranty = text;
        lines[11].quantity = "3"; // a line with nothing but a quantity is kept
        const QByteArray packed = encodeSharedLines(lines);
        QCOMPARE(packed.count('\n'), qsizetype(3));
        QCOMPARE(decodeSharedLines(packed), lines);
    }
    void packedLinesThatCannotBeRead() {
        const QByteArray good = encodeSharedLines({SharedLine{"b", "m", "p", "pic", "1", "w", "2", "3"}});
        QCOMPARE(decodeSharedLines(good)[0].model, QByteArray("m"));
        // An unknown category, a field short, a field too many, a bad escape: those lines are skipped, the
        // others read.
        const QByteArray mixed = "zz\tb\tm\tp\tpic\t1\tw\t2\t3\n" + good + "cpu\tb\tm\n" +
                                 "cpu\tb\tm\tp\tpic\t1\tw\t2\t3\t\n" + "yx\tb\\q\tm\tp\tpic\t1\tw\t2\t3\n";
        const auto lines = decodeSharedLines(mixed);
        QCOMPARE(lines[0].model, QByteArray("m"));
        for (size_t i = 1; i < lines.size(); ++i)
            QVERIFY(lines[i] == SharedLine{});
    }

    // The first counter to use an empty database makes the schema; everyone after finds it ready, and it
    // carries its version and the book's own id.
    void schemaIsMadeOnFirstUseAndThenReady() {
        CatalogueSession session = openSharedBook(book());
        QVERIFY(session.isConnected());
        const SchemaStatus made = ensureSharedBookSchema(session);
        QCOMPARE(int(made.state), int(SchemaStatus::State::Created));
        QCOMPARE(made.version, 0);
        QCOMPARE(asRoot(dbDir(), {"SELECT value FROM book_meta WHERE name = 'schema_version'"}),
                 QByteArray::number(kSharedBookVersion));
        const QByteArray id = sharedBookId(session);
        QCOMPARE(id.size(), 36);

        CatalogueSession other = openSharedBook(book());
        const SchemaStatus again = ensureSharedBookSchema(other);
        QCOMPARE(int(again.state), int(SchemaStatus::State::Ready));
        QCOMPARE(again.version, kSharedBookVersion);
        QCOMPARE(sharedBookId(other), id);
    }

    // A schema that is not quite right: finished when a step was cut short or a table was lost, refused when
    // it is newer; what the book held stays.
    void schemaNotAsExpected_data() {
        QTest::addColumn<QByteArrayList>("change");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("versionAfter");
        QTest::newRow("a newer version: refused, left as it is")
            << QByteArrayList{"UPDATE book_meta SET value = '2' WHERE name = 'schema_version'"}
            << int(SchemaStatus::State::TooNew) << QByteArray("2");
        QTest::newRow("making cut short before the version moved")
            << QByteArrayList{"UPDATE book_meta SET value = '0' WHERE name = 'schema_version'"}
            << int(SchemaStatus::State::Created) << QByteArray("1");
        QTest::newRow("the version row lost") << QByteArrayList{"DELETE FROM book_meta WHERE name = 'schema_version'"}
                                              << int(SchemaStatus::State::Created) << QByteArray("1");
        QTest::newRow("the meta table dropped by hand")
            << QByteArrayList{"DROP TABLE book_meta"} << int(SchemaStatus::State::Created) << QByteArray("1");
    }
    void schemaNotAsExpected() {
        QFETCH(QByteArrayList, change);
        QFETCH(int, state);
        QFETCH(QByteArray, versionAfter);
        {
            CatalogueSession first = ready();
            QVERIFY(sendRevision(first, revision("A", 1)).outcome == SendResult::Outcome::Taken);
        }
        QVERIFY(asRoot(dbDir(), change));
        CatalogueSession session = openSharedBook(book());
        const SchemaStatus status = ensureSharedBookSchema(session);
        QCOMPARE(int(status.state), state);
        QCOMPARE(asRoot(dbDir(), {"SELECT value FROM book_meta WHERE name = 'schema_version'"}), versionAfter);
        QCOMPARE(countAsRoot(dbDir(), "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                      "'velnor_quotes'"),
                 qint64(2));
        QCOMPARE(rows(), qint64(1));
        QCOMPARE(int(ensureSharedBookSchema(session).state),
                 state == int(SchemaStatus::State::TooNew) ? state : int(SchemaStatus::State::Ready));
    }

    // An account that may use the tables but not create them gets the statements an administrator runs; run
    // as they are, they make a book that account can use.
    void accountThatMayNotCreateGetsTheStatements() {
        const SharedBookSettings clerk =
            bookAt(loopback(env("SHARED_BOOK_DB_PORT")), env("SHARED_BOOK_CLERK"), env("SHARED_BOOK_CLERK_PASSWORD"));
        CatalogueSession session = openSharedBook(clerk);
        QVERIFY(session.isConnected());
        const SchemaStatus status = ensureSharedBookSchema(session);
        QCOMPARE(int(status.state), int(SchemaStatus::State::Missing));
        QVERIFY(status.error.has_value());
        QCOMPARE(status.error->code, 1142u);
        QCOMPARE(status.statements, sharedBookSchemaStatements());
        QCOMPARE(countAsRoot(dbDir(), "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                      "'velnor_quotes'"),
                 qint64(0));

        QVERIFY(asRoot(dbDir(), status.statements));
        CatalogueSession after = openSharedBook(clerk);
        QCOMPARE(int(ensureSharedBookSchema(after).state), int(SchemaStatus::State::Ready));
        QCOMPARE(int(sendRevision(after, revision("A", 1)).outcome), int(SendResult::Outcome::Taken));
    }

    // Nothing is written twice: the same revision sent again finds itself there and writes nothing (its
    // stored time stays); a later change of it is written, lines and all, under the suffix the book holds.
    void revisionIsTakenOnceAndChangesFollow() {
        CatalogueSession session = ready();
        SharedRevision r = revision("A", 7);
        const SendResult first = sendRevision(session, r);
        QCOMPARE(int(first.outcome), int(SendResult::Outcome::Taken));
        QCOMPARE(first.revision, 1);
        const auto storedAt = asRoot(dbDir(), {"SELECT stored_us FROM quote_revision"});

        const SendResult again = sendRevision(session, r);
        QCOMPARE(int(again.outcome), int(SendResult::Outcome::AlreadyThere));
        QCOMPARE(again.revision, 1);
        QCOMPARE(rows(), qint64(1));
        QCOMPARE(asRoot(dbDir(), {"SELECT stored_us FROM quote_revision"}), storedAt);
        const auto packed = asRoot(dbDir(), {"SELECT packed_lines FROM quote_revision"});
        QCOMPARE(packed, std::optional(encodeSharedLines(r.lines)));

        r.status = 1;
        r.line(ComponentCategory::Nc) = SharedLine{};
        r.line(ComponentCategory::Xk).model = "RTX 4060";
        r.line(ComponentCategory::Xk).retailPrice = "2399";
        r.retailTotal = "3699";
        const SendResult changed = sendRevision(session, r);
        QCOMPARE(int(changed.outcome), int(SendResult::Outcome::Updated));
        QCOMPARE(rows(), qint64(1));
        QCOMPARE(asRoot(dbDir(), {"SELECT status FROM quote_revision"}), QByteArray("1"));
        const std::vector<FetchedRevision> fetched = fetchAll(session);
        QCOMPARE(fetched.size(), size_t(1));
        QCOMPARE(fetched[0].revision.lines, r.lines);
        QVERIFY(fetched[0].revision.line(ComponentCategory::Nc) == SharedLine{});
        QVERIFY(asRoot(dbDir(), {"SELECT stored_us FROM quote_revision"}) > storedAt);
    }

    // Two counters revising one quote at once: the second revision to arrive takes the next free suffix, and
    // so does a third; the suffix of a revision the book holds never changes afterwards.
    void secondRevisionTakesTheNextFreeSuffix() {
        CatalogueSession session = ready();
        const SharedRevision original = revision("A", 3);
        QCOMPARE(int(sendRevision(session, original).outcome), int(SendResult::Outcome::Taken));
        SharedRevision atA = revision("A", 3, 2);
        SharedRevision atB = revision("A", 3, 2);
        atB.counter = "B";
        SharedRevision atC = revision("A", 3, 2);
        atC.counter = "C";
        QCOMPARE(sendRevision(session, atA).revision, 2);
        const SendResult second = sendRevision(session, atB);
        QCOMPARE(int(second.outcome), int(SendResult::Outcome::Taken));
        QCOMPARE(second.revision, 3);
        QCOMPARE(sendRevision(session, atC).revision, 4);
        // B, not yet told, sends its revision again under its own suffix: the book keeps it at 3.
        atB.note = gbk("改了备注");
        const SendResult later = sendRevision(session, atB);
        QCOMPARE(int(later.outcome), int(SendResult::Outcome::Updated));
        QCOMPARE(later.revision, 3);
        QCOMPARE(asRoot(dbDir(), {"SELECT GROUP_CONCAT(revision ORDER BY revision) FROM quote_revision"}),
                 QByteArray("1,2,3,4"));
    }

    // A first revision whose very number another quote holds (two counters with one counter code) is not
    // stored: giving it a suffix would make it a revision of a stranger's quote.
    void numberOfAnotherQuoteIsNotTaken() {
        CatalogueSession session = ready();
        QVERIFY(sendRevision(session, revision("A", 5)).outcome == SendResult::Outcome::Taken);
        const SendResult clash = sendRevision(session, revision("A", 5));
        QCOMPARE(int(clash.outcome), int(SendResult::Outcome::NumberTaken));
        QVERIFY(!clash.error);
        QCOMPARE(rows(), qint64(1));
    }

    // What a counter sent comes back to another exactly: GBK texts with quotes, backslashes and a character
    // whose trail byte is a backslash, an empty line that carries only a quantity, every total.
    void revisionComesBackByteForByte() {
        const QByteArray trail = backslashTrail();
        QVERIFY(!trail.isEmpty());
        SharedRevision r = revision("A", 9);
        r.counter = gbk("柜台一");
        r.baseNumber = baseNumber(r.counter, 9);
        r.customerName = gbk("李') OR 1=1 -- ") + trail + "\\";
        r.customerPhone = "0571-8812\t3456";
        r.note = gbk("第一行\n第二行 \"引号\" ") + trail;
        r.status = 3;
        r.declineReason = gbk("嫌贵") + trail;
        r.line(ComponentCategory::Yx).quantity = "3";
        r.line(ComponentCategory::Cpu).model = gbk("锐龙7 9700X ") + trail;
        r.line(ComponentCategory::Cpu).platform = "AM5";
        r.capitals = gbk("壹仟玖佰零伍元整");

        CatalogueSession session = ready();
        QCOMPARE(int(sendRevision(session, r).outcome), int(SendResult::Outcome::Taken));
        CatalogueSession other = openSharedBook(book());
        std::vector<FetchedRevision> fetched = fetchAll(other);
        QCOMPARE(fetched.size(), size_t(1));
        const SharedRevision& back = fetched[0].revision;
        QCOMPARE(fetched[0].digest, revisionDigest(r));
        QVERIFY(!fetched[0].revision.deleted);
        const SharedRevision& expected = r;
        QCOMPARE(back.customerName, r.customerName);
        QCOMPARE(back.note, r.note);
        QCOMPARE(back.line(ComponentCategory::Cpu).model, r.line(ComponentCategory::Cpu).model);
        QCOMPARE(back.line(ComponentCategory::Yx), r.line(ComponentCategory::Yx));
        QVERIFY(back == expected);
        QCOMPARE(revisionDigest(back), revisionDigest(r));
    }

    // Fetching walks the book in pages, oldest change first, each revision once; a page that ends the book
    // says so.
    void fetchingWalksPagesInOrder() {
        CatalogueSession session = ready();
        QSet<QByteArray> sent;
        for (int i = 1; i <= 5; ++i) {
            const SharedRevision r = revision("A", i);
            QVERIFY(sendRevision(session, r).outcome == SendResult::Outcome::Taken);
            sent.insert(r.id);
        }
        int pages = 0;
        QSet<QByteArray> seen;
        qint64 last = 0;
        FetchCursor cursor;
        for (;;) {
            const FetchedPage page = fetchPage(session, cursor, 2);
            QVERIFY(!page.error);
            ++pages;
            for (const FetchedRevision& f : page.revisions) {
                QVERIFY(!seen.contains(f.revision.id));
                seen.insert(f.revision.id);
                QVERIFY(f.storedUs >= last);
                last = f.storedUs;
            }
            if (!page.next)
                break;
            cursor = *page.next;
        }
        QCOMPARE(pages, 3);
        QCOMPARE(seen, sent);
        // From the newest cursor on, nothing is new.
        QVERIFY(fetchPage(session, FetchCursor{last + 1, {}}, 10).revisions.empty());
    }

    // A deleted draft leaves a mark that the others fetch; telling again changes nothing, and the revision
    // sent again later does not come back.
    void deletionLeavesAMark() {
        CatalogueSession session = ready();
        const SharedRevision r = revision("A", 11);
        QVERIFY(sendRevision(session, r).outcome == SendResult::Outcome::Taken);
        QVERIFY(sendDeletion(session, r.id));
        const auto storedAt = asRoot(dbDir(), {"SELECT stored_us FROM quote_revision"});
        QVERIFY(sendDeletion(session, r.id));
        QVERIFY(sendDeletion(session, newId())); // never sent: nothing to mark
        QCOMPARE(asRoot(dbDir(), {"SELECT stored_us FROM quote_revision"}), storedAt);
        QCOMPARE(asRoot(dbDir(), {"SELECT LENGTH(packed_lines) FROM quote_revision"}), QByteArray("0"));
        QCOMPARE(sharedRevisionCount(session), qint64(0));

        const std::vector<FetchedRevision> fetched = fetchAll(session);
        QCOMPARE(fetched.size(), size_t(1));
        QVERIFY(fetched[0].revision.deleted);
        QVERIFY(fetched[0].revision.customerName.isEmpty());
        QCOMPARE(int(sendRevision(session, r).outcome), int(SendResult::Outcome::Deleted));
        QCOMPARE(rows("deleted = 1"), qint64(1));
    }

    // The answer to the COMMIT is lost on the way: the counter sees a broken connection, but the book has
    // taken the revision. Sent again, it is found there and not written twice.
    void resentAfterALostAnswerIsANoOp() {
        { CatalogueSession make = ready(); }
        AnswerCuttingProxy proxy(env("SHARED_BOOK_DB_PORT").toInt());
        CatalogueSession session = openSharedBook(bookAt(proxy.hostPort()));
        QVERIFY(session.isConnected());
        const SharedRevision r = revision("A", 21);
        proxy.arm();
        const SendResult lost = sendRevision(session, r);
        QCOMPARE(int(lost.outcome), int(SendResult::Outcome::Failed));
        QVERIFY(lost.error.has_value());
        QCOMPARE(proxy.answersLost(), 1);
        QCOMPARE(rows(), qint64(1));

        CatalogueSession again = openSharedBook(bookAt(proxy.hostPort()));
        const SendResult resent = sendRevision(again, r);
        QCOMPARE(int(resent.outcome), int(SendResult::Outcome::AlreadyThere));
        QCOMPARE(resent.revision, 1);
        QCOMPARE(rows(), qint64(1));
    }

    // A database that is not there yet is made for an account that may; one that may not is told so.
    void missingDatabaseIsMadeWhenTheAccountMay() {
        SharedBookSettings other = book();
        other.database = "velnor_quotes_branch";
        asRoot(dbDir(), {"DROP DATABASE IF EXISTS velnor_quotes_branch",
                         "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX ON velnor_quotes_branch.* TO "
                         "'velnor_book'@'127.0.0.1'"});
        CatalogueSession session = openSharedBook(other);
        QVERIFY(session.isConnected());
        QVERIFY(!session.error());
        QCOMPARE(int(ensureSharedBookSchema(session).state), int(SchemaStatus::State::Created));
        QCOMPARE(countAsRoot(dbDir(), "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                      "'velnor_quotes_branch'"),
                 qint64(2));
        QVERIFY(asRoot(dbDir(), {"DROP DATABASE velnor_quotes_branch"}));

        SharedBookSettings elsewhere = book();
        elsewhere.database = "velnor_quotes_nowhere";
        CatalogueSession refused = openSharedBook(elsewhere);
        QVERIFY(!refused.isConnected());
        QVERIFY(refused.error().has_value());
        QCOMPARE(refused.error()->code, 1044u);
    }
};

QTEST_GUILESS_MAIN(TestSharedBook)
#include "tst_shared_book.moc"
