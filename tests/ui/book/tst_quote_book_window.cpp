// The "报价簿" window and the "存入报价簿" dialog on a real book file, driven by keys and clicks as a
// salesperson would, found by object name.
#include "book/quote_book.h"
#include "model/gbk.h"
#include "ui/book/quote_book_window.h"
#include "ui/book/quote_list_model.h"
#include "ui/book/save_to_book_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace velnor;

namespace {

// Decodes the UTF-8 literals of this file, which hold the Chinese object names and texts, so they
// compare equal to the widgets' QString names and captions.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The time the book is told it is: the fixture's settings hand the book a lambda that reads this
// field, so assigning to it moves the book's clock. The expected numbers containing 20240315 and
// the validity days all count from this starting value.
struct Clock {
    QDateTime time = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
};

// Fills only the line at the Zb category index. Cost 899 against retail 999 is why every list row
// built from the defaults shows retail 999 and profit 100. Brand and model pass through gbk()
// because the record holds GBK bytes, which is also what the comparisons of record lines use.
WorkingQuote working(const char* model = "B760M", const char* price = "899") {
    WorkingQuote w;
    QuoteRecordLine& zb = w.lines[categoryIndex(ComponentCategory::Zb)];
    zb.brand = gbk("华硕");
    zb.model = gbk(model);
    zb.costPrice = price;
    zb.retailPrice = "999";
    zb.platform = "LGA1700";
    return w;
}

// A book in a folder of its own with a clock the test moves.
struct Fixture {
    // Declared before clock and book: members are built in order, so the folder and clock exist
    // when the book is constructed, and they are destroyed in reverse, so the book goes before its
    // folder is removed.
    QTemporaryDir dir;
    Clock clock;
    QuoteBook book;
    // settings() is called from the initializer list; dir and clock are already constructed there
    // because they are declared before book.
    Fixture() : book(settings()) {}
    BookSettings settings() {
        BookSettings s;
        s.path = dir.filePath(QStringLiteral("quotes.sqlite"));
        s.counter = "PC1";
        // Seven days: the list's 有效期至 column shows the save day plus 7, and the save dialog's days
        // box starts at 7.
        s.validDays = 7;
        s.dailyBackup = false;
        // Captures this, so every call of now reads the fixture's current clock; the fixture owns
        // the book and so outlives it.
        s.now = [this] { return clock.time; };
        return s;
    }
    // Moves the clock one minute before each save, so quotes get distinct rising times: the first
    // two saves show 10:01 and 10:02. A failed save only prints its message; callers that need it
    // check saved.
    SaveOutcome add(const char* name, const char* phone = "", const char* model = "B760M") {
        clock.time = clock.time.addSecs(60);
        SaveOutcome o = book.save(working(model), CustomerFields{gbk(name), phone, {}, 0});
        if (!o.saved)
            qWarning() << o.message;
        return o;
    }
};

// Finds a child by its object name. A missing child gives a warning naming it and a null pointer,
// so a later failing check can be traced to the name.
template <typename T> T* find(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(u(name));
    if (!w)
        qWarning() << "no" << name;
    return w;
}

// Typed as at a counter: Latin letters and digits as keys, Chinese as an input method commits it.
void type(QWidget* widget, const QString& text) {
    // Code points below 0x80 are ASCII and go in as key clicks. Anything else is delivered as one
    // input method commit per character, the way a Chinese input method hands text to the line
    // edit.
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            // A commit string with no preedit text inserts the character straight into the focused
            // editor.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(widget, &commit);
        }
    }
}

// Tests that compare QApplication::focusWidget() need this: focus is only reported inside the
// active window.
bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Reads only the rows the model has loaded at this moment. For a model that fetches page by page
// this can be fewer than the book holds.
QStringList column(QTableView* list, int column) {
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts << list->model()->index(r, column).data().toString();
    return texts;
}

} // namespace

// Each test builds its own Fixture, so every case starts from an empty book in a new temporary
// folder.
class TestQuoteBookWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensWithTheSearchBoxFocused();
    void searchAndEnterOpenTheFirst();
    void keysInTheList();
    void fetchesAsItScrolls();
    void filtersByStatusAndDate();
    void markSentAcceptedAndDeclined();
    void reviseAndCopyHandTheNewDraftOver();
    void deleteDraftAsksFirst();
    void listFollowsSavesElsewhere();
    void saveDialog();
    void saveDialogRevisionOfASentQuote();
    void saveDialogRefusesTextGbkCannotHold();
    void saveDialogSaysWhyItCouldNotSave();
};

// Registering the record types lets QSignalSpy store signal arguments of these types and
// value<T>() read them back.
void TestQuoteBookWindow::initTestCase() {
    qRegisterMetaType<QuoteRecord>();
    qRegisterMetaType<SaveOutcome>();
}

void TestQuoteBookWindow::opensWithTheSearchBoxFocused() {
    Fixture f;
    f.add("张三", "13900001111");
    f.add("李四", "13900002222");
    // The window is shown and activated by openQuoteBookWindow itself; the test only waits for it
    // to become active.
    QuoteBookWindow* window = openQuoteBookWindow(f.book);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->windowTitle(), u("报价簿"));
    QCOMPARE(QApplication::focusWidget(), find<QLineEdit>(window, "搜索框"));
    auto* list = find<QTableView>(window, "报价列表");
    QStringList headers;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        headers << list->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{u("单号"), u("日期"), u("客户"), u("电话"), u("零售总价"), u("利润"), u("状态"),
                                   u("有效期至")}));
    // Newest first, every column as the book holds it.
    QCOMPARE(column(list, 0), (QStringList{u("PC1-20240315-0002"), u("PC1-20240315-0001")}));
    // One minute apart because add() advances the clock 60 seconds before each save.
    QCOMPARE(column(list, 1), (QStringList{u("2024-03-15 10:02"), u("2024-03-15 10:01")}));
    QCOMPARE(column(list, 2), (QStringList{u("李四"), u("张三")}));
    QCOMPARE(column(list, 3), (QStringList{u("13900002222"), u("13900001111")}));
    QCOMPARE(column(list, 4), (QStringList{u("999"), u("999")}));
    // Profit is retail minus cost from working(): 999 − 899 = 100.
    QCOMPARE(column(list, 5), (QStringList{u("100"), u("100")}));
    QCOMPARE(column(list, 6), (QStringList{u("草稿"), u("草稿")}));
    // The save day plus validDays: 7 days after the 15th is the 22nd.
    QCOMPARE(column(list, 7), (QStringList{u("2024-03-22"), u("2024-03-22")}));
    // The one window: asked again, it comes to the front with the search box focused again.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(openQuoteBookWindow(f.book), window);
    // QTRY because the focus change can arrive only after pending events have been processed.
    QTRY_COMPARE(QApplication::focusWidget(), find<QLineEdit>(window, "搜索框"));
    window->close();
    // Once closed, no current window is reported.
    QTRY_VERIFY(!currentQuoteBookWindow());
}

void TestQuoteBookWindow::searchAndEnterOpenTheFirst() {
    Fixture f;
    const SaveOutcome a = f.add("王芳", "13512345678");
    f.add("王强", "13800000000");
    f.add("赵六", "13512340000", "RTX 4060");
    QuoteBookWindow window(f.book);
    QVERIFY(showActive(window));
    auto* search = find<QLineEdit>(&window, "搜索框");
    auto* list = find<QTableView>(&window, "报价列表");
    QSignalSpy opened(&window, &QuoteBookWindow::quoteOpened);

    // Typing 王 narrows the list to the two 王 customers, newest first; 赵六 drops out.
    type(search, u("王"));
    QCOMPARE(column(list, 2), (QStringList{u("王强"), u("王芳")}));
    type(search, u("芳"));
    QCOMPARE(column(list, 2), QStringList{u("王芳")});
    search->clear();
    // Digits match phone numbers: 1351234 occurs in 13512345678 and 13512340000, so 王芳 and 赵六 are
    // both listed.
    type(search, u("1351234"));
    QCOMPARE(column(list, 2), (QStringList{u("赵六"), u("王芳")}));
    search->clear();
    // Lower-case rtx finds the line model "RTX 4060", so the search is expected to ignore case and
    // to look at the quote's lines, not only the customer.
    type(search, u("rtx"));
    QCOMPARE(column(list, 2), QStringList{u("赵六")});
    search->clear();
    // Only 王芳's phone contains 5678, so a single row remains; Enter in the search box opens the
    // first row and emits quoteOpened with the full record.
    type(search, u("5678"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    const QuoteRecord record = opened[0][0].value<QuoteRecord>();
    QCOMPARE(record.id, a.id);
    QCOMPARE(record.customerName, gbk("王芳"));
    // The opened record carries the lines exactly as they were saved, equal to a fresh working().
    QCOMPARE(record.lines, working().lines);
    // Nothing found: Enter opens nothing.
    search->clear();
    type(search, u("没有的人"));
    // Nothing matches: the list is empty, Enter emits nothing more, and the hint label counts 0.
    QCOMPARE(list->model()->rowCount(), 0);
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(find<QLabel>(&window, "报价簿提示")->text(), u("共 0 份"));
}

void TestQuoteBookWindow::keysInTheList() {
    Fixture f;
    // Listed newest first, so the rows are 三, 二, 一 and row 1 is the quote named 二.
    f.add("一");
    const SaveOutcome second = f.add("二");
    f.add("三");
    QuoteBookWindow window(f.book);
    QVERIFY(showActive(window));
    auto* search = find<QLineEdit>(&window, "搜索框");
    auto* list = find<QTableView>(&window, "报价列表");
    QSignalSpy opened(&window, &QuoteBookWindow::quoteOpened);
    // Down from the search box: the list, on its first row; then Down, Enter opens that row.
    QTest::keyClick(search, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 0);
    // Down moves from row 0 to row 1, so Enter must open the quote named 二.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].value<QuoteRecord>().id, second.id);
    // A double-click opens the row clicked.
    const QRect third = list->visualRect(list->model()->index(2, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened[1][0].value<QuoteRecord>().customerName, gbk("一"));
    // Up from the first row and Ctrl+F: back to the search box.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), search);
    // Down hands focus back to the list, so Ctrl+F is pressed while the list has focus.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), search);
}

void TestQuoteBookWindow::fetchesAsItScrolls() {
    Fixture f;
    // Three full pages and 17 more, so the whole book can never be the first fetch. With i % 3,
    // indices 0, 3, 6, … save 乙 and the rest 甲.
    constexpr int kQuotes = 3 * QuoteListModel::kPageSize + 17;
    for (int i = 0; i < kQuotes; ++i)
        QVERIFY(f.add(i % 3 ? "甲" : "乙").saved);
    QuoteBookWindow window(f.book);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = find<QTableView>(&window, "报价列表");
    // One page, or what fills the view: never the whole book at once.
    QVERIFY(list->model()->rowCount() >= QuoteListModel::kPageSize);
    QVERIFY(list->model()->rowCount() < kQuotes);
    QVERIFY(find<QLabel>(&window, "报价簿提示")->text().contains(u("往下翻看更多")));
    // Each scroll to the bottom lets the view ask the model for the next page; processEvents lets
    // view and model act on it. Capped at 20 rounds, so a model that stops growing fails the
    // QCOMPARE below.
    for (int i = 0; i < 20 && list->model()->rowCount() < kQuotes; ++i) {
        list->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(list->model()->rowCount(), kQuotes);
    QCOMPARE(find<QLabel>(&window, "报价簿提示")->text(), u("共 %1 份").arg(kQuotes));
    // Newest first, each once.
    const QStringList numbers = column(list, 0);
    // A set as large as kQuotes proves that no quote was listed twice.
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), kQuotes);
    // seq strictly falls from each row to the next, so rows stay newest first across page
    // boundaries.
    for (int r = 1; r < kQuotes; ++r)
        QVERIFY(window.listModel()->summaryAt(r - 1).seq > window.listModel()->summaryAt(r).seq);
    // A search fetches its pages the same way.
    type(find<QLineEdit>(&window, "搜索框"), u("乙"));
    // Scrolls until the model reports nothing more to fetch for the search.
    for (int i = 0; i < 20 && list->model()->canFetchMore({}); ++i) {
        list->scrollToBottom();
        QCoreApplication::processEvents();
    }
    // 乙 is saved for every index divisible by 3, which is ⌈kQuotes / 3⌉ = (kQuotes + 2) / 3. For
    // 10 quotes, indices 0, 3, 6 and 9 give 4 = (10 + 2) / 3.
    QCOMPARE(list->model()->rowCount(), (kQuotes + 2) / 3);
}

void TestQuoteBookWindow::filtersByStatusAndDate() {
    Fixture f;
    const SaveOutcome a = f.add("甲");
    // Two days later, so b is saved on the 17th and a on the 15th; a range starting on the 16th
    // keeps b alone.
    f.clock.time = f.clock.time.addDays(2);
    const SaveOutcome b = f.add("乙");
    QVERIFY(f.book.markSent(b.id));
    QuoteBookWindow window(f.book);
    window.show();
    auto* list = find<QTableView>(&window, "报价列表");
    auto* status = find<QComboBox>(&window, "状态筛选");
    // Seven entries. Index 0 is expected to filter nothing, since after choosing it the date
    // checks still see both quotes.
    QCOMPARE(status->count(), 7);
    status->setCurrentIndex(status->findText(u("已发出")));
    QCOMPARE(column(list, 2), QStringList{u("乙")});
    status->setCurrentIndex(status->findText(u("草稿")));
    QCOMPARE(column(list, 2), QStringList{u("甲")});
    status->setCurrentIndex(0);
    auto* byDate = find<QCheckBox>(&window, "按日期");
    auto* from = find<QDateEdit>(&window, "起始日期");
    auto* to = find<QDateEdit>(&window, "结束日期");
    // The date edits stay disabled until 按日期 is checked.
    QVERIFY(!from->isEnabled());
    byDate->setChecked(true);
    QVERIFY(from->isEnabled() && to->isEnabled());
    to->setDate(QDate(2024, 3, 31));
    from->setDate(QDate(2024, 3, 16));
    QCOMPARE(column(list, 2), QStringList{u("乙")});
    // A one-day range still lists that day's quote, so both ends of the range count.
    from->setDate(QDate(2024, 3, 15));
    to->setDate(QDate(2024, 3, 15));
    QCOMPARE(column(list, 2), QStringList{u("甲")});
    // Unchecking the box drops the date filter and both quotes return.
    byDate->setChecked(false);
    QCOMPARE(column(list, 2).size(), 2);
    // a is kept only to name the first save.
    Q_UNUSED(a);
}

void TestQuoteBookWindow::markSentAcceptedAndDeclined() {
    Fixture f;
    const SaveOutcome a = f.add("甲");
    f.add("乙");
    QuoteBookWindow window(f.book);
    QVERIFY(showActive(window));
    auto* list = find<QTableView>(&window, "报价列表");
    auto* sent = find<QPushButton>(&window, "标为已发出");
    auto* accepted = find<QPushButton>(&window, "标为已成交");
    auto* declined = find<QPushButton>(&window, "标为未成交");
    auto* remove = find<QPushButton>(&window, "删除草稿");
    // Nothing chosen: nothing to do.
    QVERIFY(!sent->isEnabled() && !accepted->isEnabled() && !declined->isEnabled() && !remove->isEnabled());
    // Row 1 is the older quote, 甲.
    list->setCurrentIndex(list->model()->index(1, 0)); // 甲
    QVERIFY(sent->isEnabled() && accepted->isEnabled() && declined->isEnabled() && remove->isEnabled());
    QTest::mouseClick(sent, Qt::LeftButton);
    QCOMPARE(f.book.quote(a.id)->status, QuoteStatus::Sent);
    QCOMPARE(window.currentSummary()->id, a.id); // the same row stays chosen
    QCOMPARE(list->model()->index(1, 6).data().toString(), u("已发出"));
    // Once sent, it can no longer be marked sent or deleted; deletion is offered for drafts only,
    // and declining stays possible.
    QVERIFY(!sent->isEnabled() && !remove->isEnabled() && declined->isEnabled());

    // Declined: a reason is asked for, and needed.
    QTest::mouseClick(declined, Qt::LeftButton);
    // The reason dialog is a named child of the window, found while it is open.
    auto* dialog = find<QDialog>(&window, "未成交原因");
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->isModal());
    auto* reason = find<QLineEdit>(dialog, "原因框");
    auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // OK stays disabled for an empty reason and for one of spaces only, so blank text is not
    // accepted as a reason.
    QVERIFY(!ok->isEnabled());
    type(reason, u("  "));
    QVERIFY(!ok->isEnabled());
    type(reason, u("预算不够"));
    QVERIFY(ok->isEnabled());
    // Enter in the reason box accepts the dialog, which is then expected to be gone.
    QTest::keyClick(reason, Qt::Key_Return);
    QTRY_VERIFY(!find<QDialog>(&window, "未成交原因"));
    QCOMPARE(f.book.quote(a.id)->status, QuoteStatus::Declined);
    QCOMPARE(f.book.quote(a.id)->declineReason, gbk("预算不够"));
    QCOMPARE(list->model()->index(1, 6).data().toString(), u("未成交"));
    // The reason appears as the tooltip of the row's status cell.
    QCOMPARE(list->model()->index(1, 6).data(Qt::ToolTipRole).toString(), u("预算不够"));

    // Accepted (the customer came back): locked.
    QTest::mouseClick(accepted, Qt::LeftButton);
    QCOMPARE(f.book.quote(a.id)->status, QuoteStatus::Accepted);
    // An accepted quote allows no further status change and no deletion; only 修订 stays enabled.
    QVERIFY(!sent->isEnabled() && !accepted->isEnabled() && !declined->isEnabled() && !remove->isEnabled());
    QVERIFY(find<QPushButton>(&window, "修订")->isEnabled());
    // Delete on an accepted quote asks nothing and deletes nothing.
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!find<QMessageBox>(&window, "删除确认"));
    QVERIFY(f.book.quote(a.id));

    // A cancelled reason declines nothing.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::mouseClick(declined, Qt::LeftButton);
    dialog = find<QDialog>(&window, "未成交原因");
    type(find<QLineEdit>(dialog, "原因框"), u("算了"));
    // Escape rejects the dialog; the typed reason is dropped and the quote stays a draft.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!find<QDialog>(&window, "未成交原因"));
    QCOMPARE(f.book.quote(window.currentSummary()->id)->status, QuoteStatus::Draft);
}

void TestQuoteBookWindow::reviseAndCopyHandTheNewDraftOver() {
    Fixture f;
    const SaveOutcome a = f.add("老客户", "139");
    QVERIFY(f.book.markSent(a.id));
    QuoteBookWindow window(f.book);
    window.show();
    auto* list = find<QTableView>(&window, "报价列表");
    QSignalSpy revised(&window, &QuoteBookWindow::quoteRevised);
    QSignalSpy copied(&window, &QuoteBookWindow::quoteCopied);
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::mouseClick(find<QPushButton>(&window, "修订"), Qt::LeftButton);
    QCOMPARE(revised.count(), 1);
    const QuoteRecord draft = revised[0][0].value<QuoteRecord>();
    // A revision keeps the original number and adds -2.
    QCOMPARE(draft.number(), QByteArray("PC1-20240315-0001-2"));
    QCOMPARE(draft.status, QuoteStatus::Draft);
    QCOMPARE(draft.customerName, gbk("老客户"));
    // The new revision is on top and chosen; the earlier one shows superseded.
    QCOMPARE(column(list, 0), (QStringList{u("PC1-20240315-0001-2"), u("PC1-20240315-0001")}));
    // The revision takes the top row as a draft, and the earlier quote now shows 已作废.
    QCOMPARE(column(list, 6), (QStringList{u("草稿"), u("已作废")}));
    QCOMPARE(window.currentSummary()->id, draft.id);
    // The superseded one is read-only.
    list->setCurrentIndex(list->model()->index(1, 0));
    QVERIFY(!find<QPushButton>(&window, "标为已成交")->isEnabled());

    // Copying is done from the superseded row: the copy gets the next counter number 0002, no
    // customer name, and the same lines as the revision.
    QTest::mouseClick(find<QPushButton>(&window, "复制为新报价"), Qt::LeftButton);
    QCOMPARE(copied.count(), 1);
    const QuoteRecord copy = copied[0][0].value<QuoteRecord>();
    QCOMPARE(copy.number(), QByteArray("PC1-20240315-0002"));
    QVERIFY(copy.customerName.isEmpty());
    QCOMPARE(copy.lines, draft.lines);
    QCOMPARE(column(list, 0).first(), u("PC1-20240315-0002"));
}

void TestQuoteBookWindow::deleteDraftAsksFirst() {
    Fixture f;
    f.add("留下");
    const SaveOutcome b = f.add("删掉");
    QuoteBookWindow window(f.book);
    QVERIFY(showActive(window));
    auto* list = find<QTableView>(&window, "报价列表");
    list->setFocus();
    // Row 0 is the newest quote, 删掉.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    auto* box = find<QMessageBox>(&window, "删除确认");
    QVERIFY(box && box->isVisible());
    // The confirmation names the quote by its number.
    QVERIFY(box->text().contains(QString::fromLatin1(b.number)));
    // No is the default button, so pressing Enter at the box keeps the quote.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    box->button(QMessageBox::No)->click();
    QTRY_VERIFY(!find<QMessageBox>(&window, "删除确认"));
    QVERIFY(f.book.quote(b.id));
    // The 删除草稿 button asks in the same way as the Delete key.
    QTest::mouseClick(find<QPushButton>(&window, "删除草稿"), Qt::LeftButton);
    box = find<QMessageBox>(&window, "删除确认");
    QVERIFY(box);
    box->button(QMessageBox::Yes)->click();
    // QTRY because the deletion is expected to happen only after the box has been answered.
    QTRY_VERIFY(!f.book.quote(b.id));
    QCOMPARE(column(list, 2), QStringList{u("留下")});
    // After the deletion the remaining quote becomes row 0 and current.
    QCOMPARE(list->currentIndex().row(), 0);
}

void TestQuoteBookWindow::listFollowsSavesElsewhere() {
    Fixture f;
    const SaveOutcome a = f.add("先有的");
    QuoteBookWindow window(f.book);
    window.show();
    auto* list = find<QTableView>(&window, "报价列表");
    list->setCurrentIndex(list->model()->index(0, 0));
    // Saved straight through the book, not through the window: the list is expected to show it on
    // top and keep the chosen quote by id, though its row moved down.
    f.add("后存的"); // from the editor, say
    QCOMPARE(column(list, 2), (QStringList{u("后存的"), u("先有的")}));
    QCOMPARE(window.currentSummary()->id, a.id);
}

void TestQuoteBookWindow::saveDialog() {
    Fixture f;
    QWidget parent;
    parent.show();
    // Opened with a parent; the test later checks that the dialog is no longer among the parent's
    // children after it closes.
    SaveToBookDialog* dialog = openSaveToBookDialog(f.book, working(), &parent);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QVERIFY(dialog->isModal());
    QSignalSpy saved(dialog, &SaveToBookDialog::saved);
    auto* name = find<QLineEdit>(dialog, "客户框");
    auto* days = find<QSpinBox>(dialog, "有效天数框");
    QCOMPARE(QApplication::focusWidget(), name);
    // Valid days start at the book's validDays, 7.
    QCOMPARE(days->value(), 7);
    QCOMPARE(find<QLineEdit>(dialog, "电话框")->text(), QString());
    // All optional; typed from the keyboard, Enter saves.
    type(name, u("周先生"));
    // Tab moves on from the name, and the phone is typed into whatever has focus, so the dialog's
    // tab order is part of what is checked.
    QTest::keyClick(name, Qt::Key_Tab);
    type(QApplication::focusWidget(), u("18600001111"));
    days->setValue(3);
    // Enter in the name field saves; no button is clicked.
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(saved.count(), 1);
    const SaveOutcome outcome = saved[0][0].value<SaveOutcome>();
    QCOMPARE(outcome.number, QByteArray("PC1-20240315-0001"));
    QCOMPARE(find<QLabel>(dialog, "存入结果")->text(), u("已存入，单号：PC1-20240315-0001"));
    const QuoteRecord kept = *f.book.quote(outcome.id);
    QCOMPARE(kept.customerName, gbk("周先生"));
    QCOMPARE(kept.customerPhone, QByteArray("18600001111"));
    // Three valid days from the 15th ends on the 18th.
    QCOMPARE(kept.validUntil, QDate(2024, 3, 18));
    QCOMPARE(kept.lines, working().lines);
    // Saved once: Enter now closes.
    QVERIFY(!find<QPushButton>(dialog, "存入")->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // QTRY because the dialog may be removed only after events have been processed.
    QTRY_VERIFY(!parent.findChild<SaveToBookDialog*>());
    // A count of one shows that the second Enter stored nothing.
    QCOMPARE(f.book.count(), 1);
}

void TestQuoteBookWindow::saveDialogRevisionOfASentQuote() {
    Fixture f;
    const SaveOutcome a = f.add("回头客", "137");
    QVERIFY(f.book.markSent(a.id));
    WorkingQuote opened = working("B760M", "949");
    // originId points at a quote already sent, so saving is expected to create revision -2 rather
    // than a new quote.
    opened.originId = a.id;
    SaveToBookDialog dialog(f.book, opened);
    dialog.show();
    // The fields start as the revision's.
    QCOMPARE(find<QLineEdit>(&dialog, "客户框")->text(), u("回头客"));
    QCOMPARE(find<QLineEdit>(&dialog, "电话框")->text(), u("137"));
    QTest::mouseClick(find<QPushButton>(&dialog, "存入"), Qt::LeftButton);
    QVERIFY(dialog.outcome() && dialog.outcome()->newRevision);
    QCOMPARE(find<QLabel>(&dialog, "存入结果")->text(), u("已存为新版本：PC1-20240315-0001-2"));
}

void TestQuoteBookWindow::saveDialogRefusesTextGbkCannotHold() {
    Fixture f;
    SaveToBookDialog dialog(f.book, working());
    dialog.show();
    // The emoji has no GBK form, so the save is refused, the message names GBK and the book stays
    // empty.
    find<QLineEdit>(&dialog, "备注框")->setText(u("好评👍"));
    QTest::mouseClick(find<QPushButton>(&dialog, "存入"), Qt::LeftButton);
    QVERIFY(!dialog.outcome());
    QVERIFY(find<QLabel>(&dialog, "存入结果")->text().contains(u("GBK")));
    QCOMPARE(f.book.count(), 0);
    // With only GBK text left, the same dialog saves.
    find<QLineEdit>(&dialog, "备注框")->setText(u("好评"));
    QTest::mouseClick(find<QPushButton>(&dialog, "存入"), Qt::LeftButton);
    QVERIFY(dialog.outcome() && dialog.outcome()->saved);
}

void TestQuoteBookWindow::saveDialogSaysWhyItCouldNotSave() {
    QTemporaryDir dir;
    {
        // A plain file where the book's folder must go makes creating that folder fail. The braces
        // close the file before the book is created.
        QFile blocker(dir.filePath(QStringLiteral("velnor")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the book's folder should be
    }
    BookSettings s;
    s.path = dir.filePath(QStringLiteral("velnor/quotes.sqlite"));
    s.counter = "PC1";
    s.dailyBackup = false;
    QuoteBook book(s);
    SaveToBookDialog dialog(book, working());
    dialog.show();
    QTest::mouseClick(find<QPushButton>(&dialog, "存入"), Qt::LeftButton);
    // A failed save still yields an outcome, with saved false.
    QVERIFY(dialog.outcome() && !dialog.outcome()->saved);
    QVERIFY(find<QLabel>(&dialog, "存入结果")->text().startsWith(u("未能存入报价簿：")));
    // It may be tried again.
    QVERIFY(find<QPushButton>(&dialog, "存入")->isEnabled());
}

QTEST_MAIN(TestQuoteBookWindow)
#include "tst_quote_book_window.moc"
