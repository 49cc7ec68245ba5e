// The list view on its own: choosing rows by program, by click and by key, choosing the chosen row again, its
// rows' bytes, what it says while it has no rows, which of its loads may still write to it, and where the
// keyboard goes when the list is disabled for a load and enabled again.
#include "model/gbk.h"
#include "ui/main/choice_list_view.h"
#include "untyped_object.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace velnor;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::vector<ChoiceRow> modelRows(int first, int count) {
    std::vector<ChoiceRow> rows;
    for (int k = first; k < first + count; ++k) {
        rows.push_back(makeChoiceRow({QByteArray::number(k * 10), "model " + QByteArray::number(k), "1y", "p.png"}));
    }
    return rows;
}

// A window with two lists and an edit box, as a category page has them.
struct Page {
    Page() {
        auto* layout = new QVBoxLayout(&window);
        const QList<ChoiceListView::Column> columns{{"价 格", 55}, {"型    号", 320}, {"保 修", 55}, {"图片", 0}};
        list = new ChoiceListView(u("list"), columns);
        other = new ChoiceListView(u("other"), columns);
        edit = new QLineEdit;
        layout->addWidget(list);
        layout->addWidget(other);
        layout->addWidget(edit);
        window.resize(450, 500);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    ChoiceListView* list;
    ChoiceListView* other;
    QLineEdit* edit;
};

QPoint rowCenter(const ChoiceListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

QList<int> selectedRows(const ChoiceListView* list) {
    QList<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    return rows;
}

} // namespace

class TestChoiceListView : public QObject {
    Q_OBJECT
private slots:
    void chooseRowActsAsAClick_data();
    void chooseRowActsAsAClick();
    void chosenRowChosenAgain_data();
    void chosenRowChosenAgain();
    void spaceWithinTypedTextGoesOn();
    void deleteAsksForRemoval();
    void placeholders_data();
    void placeholders();
    void placeholderIsDrawn();
    void chooseRowScrollsAndKeepsTheFocus();
    void appendingAndEmptying();
    void cellsKeepTheirBytes();
    void keyboardComesBackAfterADisabledSpell_data();
    void keyboardComesBackAfterADisabledSpell();
};

void TestChoiceListView::chooseRowActsAsAClick_data() {
    QTest::addColumn<bool>("byClick");
    QTest::newRow("chooseRow") << false;
    QTest::newRow("click") << true;
}

// Each step either by chooseRow() or by a click on the row: the same state; only a click on the chosen row
// raises the choice again.
void TestChoiceListView::chooseRowActsAsAClick() {
    QFETCH(bool, byClick);
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    ChoiceListView* list = page.list;
    list->appendRows(modelRows(0, 6));
    QSignalSpy choices(list, &ChoiceListView::choiceMade);
    const auto choose = [&](int row) {
        if (byClick) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, row));
        } else {
            QVERIFY(list->chooseRow(row));
        }
    };

    choose(1);
    QCOMPARE(choices.count(), 1);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(selectedRows(list), QList<int>{1});
    QCOMPARE(list->currentText(1), QByteArray("model 1"));
    // The row chosen already: a click chooses it again, chooseRow() raises nothing.
    const int again = byClick ? 1 : 0;
    choose(1);
    QCOMPARE(choices.count(), 1 + again);
    QCOMPARE(selectedRows(list), QList<int>{1});
    // Another row: raised once, and the event reads the new row.
    QByteArray readByTheEvent;
    connect(list, &ChoiceListView::choiceMade, list, [&] { readByTheEvent = list->currentText(1); });
    choose(4);
    QCOMPARE(choices.count(), 2 + again);
    QCOMPARE(readByTheEvent, QByteArray("model 4"));
    QCOMPARE(selectedRows(list), QList<int>{4});
    // The current row moved without selecting: choosing it selects it; a click raises the choice again, and the
    // event reads the row.
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 0), QItemSelectionModel::Clear);
    QCOMPARE(choices.count(), 3 + again);
    QVERIFY(list->currentText(1).isEmpty());
    choose(2);
    QCOMPARE(choices.count(), 3 + 2 * again);
    QCOMPARE(selectedRows(list), QList<int>{2});
    QCOMPARE(readByTheEvent, byClick ? QByteArray("model 2") : QByteArray());

    if (!byClick) {
        for (int row : {-1, 6, 100}) {
            QVERIFY(!list->chooseRow(row));
        }
        QCOMPARE(choices.count(), 3);
        QCOMPARE(list->currentIndex().row(), 2);
        QCOMPARE(selectedRows(list), QList<int>{2});
    }
}

void TestChoiceListView::chosenRowChosenAgain_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("keysChooseAgain");
    QTest::addColumn<bool>("chosenAgain");
    for (bool keys : {true, false}) {
        const char* set = keys ? "keys on" : "keys off";
        QTest::addRow("click, %s", set) << u("click") << keys << true;
        QTest::addRow("chooseAgain(), %s", set) << u("call") << keys << true;
        QTest::addRow("Space, %s", set) << u("space") << keys << keys;
        QTest::addRow("Enter, %s", set) << u("enter") << keys << keys;
        QTest::addRow("keypad Enter, %s", set) << u("keypad enter") << keys << keys;
        QTest::addRow("Ctrl+Space, %s", set) << u("ctrl space") << keys << false;
        QTest::addRow("Right, %s", set) << u("right") << keys << false;
    }
}

// The chosen row, its selection lost meanwhile (a part taken out of the quote): chosen again by a click, and by
// Space and Enter where the list allows it. The event reads the row, selected again.
void TestChoiceListView::chosenRowChosenAgain() {
    QFETCH(QString, how);
    QFETCH(bool, keysChooseAgain);
    QFETCH(bool, chosenAgain);
    Page page;
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    ChoiceListView* list = page.list;
    list->setKeysChooseAgain(keysChooseAgain);
    list->appendRows(modelRows(0, 4));
    list->setFocus();
    QVERIFY(list->chooseRow(2));
    list->clearSelection();
    QVERIFY(list->currentText(1).isEmpty());
    QSignalSpy choices(list, &ChoiceListView::choiceMade);
    QByteArray readByTheEvent;
    connect(list, &ChoiceListView::choiceMade, list, [&] { readByTheEvent = list->currentText(1); });
    if (how == u("click")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, 2));
    } else if (how == u("call")) {
        QVERIFY(list->chooseAgain());
    } else if (how == u("space")) {
        QTest::keyClick(list, Qt::Key_Space);
    } else if (how == u("enter")) {
        QTest::keyClick(list, Qt::Key_Return);
    } else if (how == u("keypad enter")) {
        QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == u("ctrl space")) {
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    } else {
        QTest::keyClick(list, Qt::Key_Right);
    }
    QCOMPARE(choices.count(), chosenAgain ? 1 : 0);
    QCOMPARE(list->currentIndex().row(), 2);
    if (chosenAgain) {
        QCOMPARE(readByTheEvent, QByteArray("model 2"));
        QCOMPARE(selectedRows(list), QList<int>{2});
    }
    // No current row: nothing to choose again.
    list->clearRows();
    QVERIFY(!list->chooseAgain());
}

// A space typed within a model's name goes on with the type-ahead, even where Space chooses again.
void TestChoiceListView::spaceWithinTypedTextGoesOn() {
    Page page;
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    ChoiceListView* list = page.list;
    list->setKeysChooseAgain(true);
    list->setSearchColumn(1);
    std::vector<ChoiceRow> rows{makeChoiceRow({"1", "XY"}), makeChoiceRow({"2", "AB C1"}),
                                makeChoiceRow({"3", "AB C2"})};
    list->appendRows(rows);
    list->setFocus();
    QVERIFY(list->chooseRow(0));
    QSignalSpy choices(list, &ChoiceListView::choiceMade);
    QTest::keyClicks(list, u("AB C2"));
    QCOMPARE(list->currentText(1), QByteArray("AB C2"));
    QCOMPARE(choices.count(), 2); // "AB C1" at A, "AB C2" at 2: the space chose nothing again
}

void TestChoiceListView::deleteAsksForRemoval() {
    Page page;
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    ChoiceListView* list = page.list;
    list->appendRows(modelRows(0, 3));
    list->setFocus();
    QVERIFY(list->chooseRow(1));
    QSignalSpy removals(list, &ChoiceListView::removeRequested);
    QSignalSpy choices(list, &ChoiceListView::choiceMade);
    QTest::keyClick(list, Qt::Key_Backspace);
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(removals.count(), 0);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(removals.count(), 1);
    // The list itself changes nothing: what goes is for its owner to say.
    QCOMPARE(list->currentText(1), QByteArray("model 1"));
    QCOMPARE(choices.count(), 0);
}

void TestChoiceListView::placeholders_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("shown");
    const QString loading = u("正在加载…");
    const QString failed = u("加载失败，按 F5 重试");
    const auto row = [](const char* name, const char* steps, int rows, const QString& shown) {
        QTest::newRow(name) << QString::fromLatin1(steps).split(',', Qt::SkipEmptyParts) << rows << shown;
    };
    row("never loaded", "", 0, QString());
    row("loading", "start a", 0, loading);
    row("old rows go as a load starts", "rows,start a", 0, loading);
    row("failed", "start a,fail a", 0, failed);
    row("nothing to list", "empty text,start a,end a", 0, u("暂无型号"));
    row("nothing to list, no words for it", "start a,end a", 0, QString());
    row("rows", "empty text,start a,rows a,end a", 3, QString());
    row("an overtaken load ends", "start a,start b,fail a", 0, loading);
    row("an overtaken load's rows", "empty text,start a,start b,rows a,end b", 0, u("暂无型号"));
    row("discarded while loading", "start a,discard,fail a", 0, QString());
    row("discarded, then its rows", "start a,discard,rows a", 0, QString());
    row("loaded again after a failure", "start a,fail a,start b,rows b,end b", 3, QString());
}

// What a list shows while it has no rows, as its loads start, end and are overtaken. Steps: "start X" starts load
// X, "rows X" appends three rows if X is current (as the loader does), "end X" / "fail X" ends it, "rows" puts
// rows in directly, "discard" empties the list, "empty text" sets "暂无型号".
void TestChoiceListView::placeholders() {
    QFETCH(QStringList, steps);
    QFETCH(int, rows);
    QFETCH(QString, shown);
    Page page;
    ChoiceListView* list = page.list;
    QMap<QString, uint64_t> loads;
    for (const QString& step : steps) {
        const QString what = step.section(' ', 0, 0);
        const QString load = step.section(' ', 1);
        if (step == u("empty text")) {
            list->setEmptyText(u("暂无型号"));
        } else if (what == u("start")) {
            loads[load] = list->startLoad();
        } else if (what == u("rows") && load.isEmpty()) {
            list->appendRows(modelRows(0, 3));
        } else if (what == u("rows")) {
            if (list->isCurrentLoad(loads[load])) {
                list->appendRows(modelRows(0, 3));
            }
        } else if (what == u("end") || what == u("fail")) {
            list->endLoad(loads[load], what == u("fail"));
        } else if (what == u("discard")) {
            list->discardRows();
        } else {
            QFAIL(qPrintable(step));
        }
    }
    QCOMPARE(list->rowCount(), rows);
    QCOMPARE(list->placeholderText(), shown);
}

// The words are drawn where the rows would be.
void TestChoiceListView::placeholderIsDrawn() {
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    ChoiceListView* list = page.list;
    const QImage empty = list->viewport()->grab().toImage();
    const uint64_t load = list->startLoad();
    const QImage loading = list->viewport()->grab().toImage();
    list->endLoad(load, true);
    const QImage failed = list->viewport()->grab().toImage();
    QVERIFY(loading != empty);
    QVERIFY(failed != empty && failed != loading);
}

void TestChoiceListView::chooseRowScrollsAndKeepsTheFocus() {
    Page page;
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    page.list->appendRows(modelRows(0, 300));
    page.edit->setFocus();
    QTRY_VERIFY(page.edit->hasFocus());
    QVERIFY(page.list->chooseRow(250));
    QVERIFY(page.list->viewport()->rect().contains(rowCenter(page.list, 250)));
    QVERIFY(page.edit->hasFocus());
}

void TestChoiceListView::appendingAndEmptying() {
    Page page;
    ChoiceListView* list = page.list;
    // Qt's own checks of every signal the model sends: what a proxy model or a debug build of Qt relies on.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy choices(list, &ChoiceListView::choiceMade);
    list->appendRows(modelRows(0, 3));
    QVERIFY(list->chooseRow(1));
    QCOMPARE(choices.count(), 1);
    // A large load arrives in slices; the chosen row stays chosen and nothing is raised.
    const std::vector<ChoiceRow> more = modelRows(3, 2000);
    for (auto it = more.begin(); it != more.end(); it += 400) {
        list->appendRows(it, it + 400);
        QCoreApplication::processEvents();
    }
    QCOMPARE(list->rowCount(), 2003);
    QCOMPARE(list->rowText(2002, 1), QByteArray("model 2002"));
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(list->currentText(1), QByteArray("model 1"));
    QCOMPARE(choices.count(), 1);

    list->clearRows();
    QCOMPARE(choices.count(), 1);
    QCOMPARE(list->rowCount(), 0);
    QVERIFY(!list->currentIndex().isValid());
    QVERIFY(list->currentText(0).isEmpty());
    QVERIFY(!list->chooseRow(0));
    // Filled again, nothing is chosen until a row is.
    list->appendRows(modelRows(0, 2));
    QVERIFY(list->currentText(1).isEmpty());
    QCOMPARE(choices.count(), 1);
}

void TestChoiceListView::cellsKeepTheirBytes() {
    Page page;
    ChoiceListView* list = page.list;
    const QByteArray gbkText = gbk("七彩虹 显卡");
    const QByteArray notGbk("\x81 bad \xff", 7);
    std::vector<ChoiceRow> rows{makeChoiceRow({"1", gbkText, notGbk, "a.png"}), makeChoiceRow({"2", "short"})};
    list->appendRows(rows);
    QCOMPARE(list->rowText(0, 1), gbkText);
    QCOMPARE(list->rowText(0, 2), notGbk);
    QCOMPARE(list->rowText(1, 3), QByteArray()); // a cell the row does not have
    QCOMPARE(list->rowText(2, 0), QByteArray()); // a row the list does not have
    // Shown decoded; the bytes stay as they were.
    const QAbstractItemModel* model = list->model();
    QCOMPARE(model->index(0, 1).data().toString(), u("七彩虹 显卡"));
    QVERIFY(model->index(0, 2).data().toString().contains(u("bad")));
    QCOMPARE(model->index(0, 2).data(ChoiceListModel::BytesRole).toByteArray(), notGbk);
    QVERIFY(list->chooseRow(0));
    QCOMPARE(list->currentText(2), notGbk);
}

void TestChoiceListView::keyboardComesBackAfterADisabledSpell_data() {
    QTest::addColumn<bool>("listHasFocus"); // when it is disabled
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("focusAfter"); // objectName, or empty for none
    QTest::newRow("nothing else happens") << true << u("") << u("list");
    QTest::newRow("the user clicks the other list") << true << u("click other") << u("other");
    QTest::newRow("the user tabs on") << true << u("tab") << u("other");
    QTest::newRow("the list is hidden") << true << u("hide") << u("");
    QTest::newRow("the list did not have the focus") << false << u("") << u("edit");
    // The web view's own items take focus events too; their classes carry no type information.
    QTest::newRow("a web page's item takes the focus") << true << u("untyped focus") << u("list");
    QTest::newRow("a web page's item takes the focus by activation") << true << u("untyped activation") << u("list");
}

void TestChoiceListView::keyboardComesBackAfterADisabledSpell() {
    QFETCH(bool, listHasFocus);
    QFETCH(QString, meanwhile);
    QFETCH(QString, focusAfter);
    Page page;
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    page.edit->setObjectName(u("edit"));
    page.list->appendRows(modelRows(0, 3));
    page.other->appendRows(modelRows(0, 3));
    QWidget* first = listHasFocus ? static_cast<QWidget*>(page.list) : page.edit;
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());

    page.list->setEnabled(false);
    if (listHasFocus) {
        // Not handed on to the next control, which would take the keys meant for this list.
        QCOMPARE(QApplication::focusWidget(), nullptr);
    }
    if (meanwhile == u("click other")) {
        QTest::mouseClick(page.other->viewport(), Qt::LeftButton, {}, rowCenter(page.other, 0));
    } else if (meanwhile == u("tab")) {
        QTest::keyClick(&page.window, Qt::Key_Tab);
    } else if (meanwhile == u("hide")) {
        page.list->hide();
    } else if (meanwhile.startsWith(u("untyped"))) {
        const UntypedObject item = makeUntypedObject();
        QFocusEvent in(QEvent::FocusIn,
                       meanwhile == u("untyped activation") ? Qt::ActiveWindowFocusReason : Qt::OtherFocusReason);
        QApplication::sendEvent(item.get(), &in);
    }
    page.list->setEnabled(true);
    page.list->show();
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus != nullptr ? focus->objectName() : QString(), focusAfter);
}

QTEST_MAIN(TestChoiceListView)
#include "tst_choice_list_view.moc"
