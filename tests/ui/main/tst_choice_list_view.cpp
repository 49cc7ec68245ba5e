// The list view on its own: choosing rows by program and by click, its rows' bytes, and where the
// keyboard goes when the list is disabled for a load and enabled again.
#include "model/gbk.h"
#include "ui/main/choice_list_view.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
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

// Each step either by chooseRow() or by a click on the row: the same events and the same state.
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
    // The row chosen already: nothing raised.
    choose(1);
    QCOMPARE(choices.count(), 1);
    QCOMPARE(selectedRows(list), QList<int>{1});
    // Another row: raised once, and the event reads the new row.
    QByteArray readByTheEvent;
    connect(list, &ChoiceListView::choiceMade, list, [&] { readByTheEvent = list->currentText(1); });
    choose(4);
    QCOMPARE(choices.count(), 2);
    QCOMPARE(readByTheEvent, QByteArray("model 4"));
    QCOMPARE(selectedRows(list), QList<int>{4});
    // The current row moved without selecting: choosing it selects it, and raises nothing more.
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 0), QItemSelectionModel::Clear);
    QCOMPARE(choices.count(), 3);
    QVERIFY(list->currentText(1).isEmpty());
    choose(2);
    QCOMPARE(choices.count(), 3);
    QCOMPARE(selectedRows(list), QList<int>{2});

    if (!byClick) {
        for (int row : {-1, 6, 100}) {
            QVERIFY(!list->chooseRow(row));
        }
        QCOMPARE(choices.count(), 3);
        QCOMPARE(list->currentIndex().row(), 2);
        QCOMPARE(selectedRows(list), QList<int>{2});
    }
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
    }
    page.list->setEnabled(true);
    page.list->show();
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus != nullptr ? focus->objectName() : QString(), focusAfter);
}

QTEST_MAIN(TestChoiceListView)
#include "tst_choice_list_view.moc"
