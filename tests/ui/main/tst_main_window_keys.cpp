// The main window used from the keyboard and with modifier clicks: the real window against the demo
// catalogue, keys sent where the keyboard sends them (the focus widget), waiting on conditions.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/gbk.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>

#include <memory>

using namespace velnor;

namespace {

constexpr int kLoadTimeoutMs = 15000;
// Nothing listens here on the test machine: connections are refused at once.
constexpr const char* kClosedPort = "1";

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The window alone: no catalogue, no pictures. The test fills the lists it uses.
Deployment offline() {
    Deployment d = deploymentDefaults();
    d.dbPort = kClosedPort;
    d.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    return d;
}

struct Fixture {
    explicit Fixture(const Deployment& deployment = deploymentDefaults())
        : window(std::make_unique<MainWindow>(deployment, selection, shared)) {
        window->show();
    }
    // Shown, active (so that it has a focus widget) and, when `loaded`, with the start-up lists filled.
    bool ready(bool loaded = true) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            return false;
        }
        if (loaded && !QTest::qWaitFor([this] { return label("数据加载")->isHidden(); }, kLoadTimeoutMs)) {
            return false;
        }
        QCoreApplication::processEvents(); // rows are posted before the notice is hidden
        return true;
    }
    template <typename T> T* find(const QString& name) const {
        T* child = window->findChild<T*>(name);
        if (child == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return child;
    }
    ChoiceListView* list(const QString& name) const { return find<ChoiceListView>(name); }
    ChoiceListView* list(const char* name) const { return list(u(name)); }
    QLabel* label(const char* name) const { return find<QLabel>(u(name)); }
    QTabWidget* pages() const { return find<QTabWidget>(u("光驱选择夹")); }
    QString total() const { return find<QLineEdit>(u("合计"))->text(); }

    SelectionState selection;
    SharedTexts shared;
    std::unique_ptr<MainWindow> window;
};

// Where the keyboard sends keys: the focus widget, or the active window when nothing has the focus.
// (Events are not processed meanwhile, so a load cannot finish inside a key press.)
QWidget* keyboardTarget() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : QApplication::activeWindow();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyboardTarget(), key, modifiers);
}

}

void feedRows(ChoiceListView* list, const QList<QList<QByteArray>>& rows) {
    std::vector<ChoiceRow> choiceRows;
    for (const QList<QByteArray>& cells : rows) {
        choiceRows.push_back(makeChoiceRow(cells));
    }
    list->clearRows();
    list->appendRows(choiceRows);
}

// Model rows "price k", "model k": one price and one text per row.
void feedModels(ChoiceListView* list, int count) {
    QList<QList<QByteArray>> rows;
    for (int k = 0; k < count; ++k) {
        rows.append({QByteArray::number(10 * (k + 1)), "model " + QByteArray::number(k), "1y", ""});
    }
    feedRows(list, rows);
}

QPoint rowCenter(const ChoiceListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

bool focusedOn(const QWidget* w) {
    return QApplication::focusWidget() == w;
}

// Keyboard focus on `list`, as the Tab key puts it there.
bool focusList(Fixture& f, ChoiceListView* list) {
    QWidget* page = list->parentWidget();
    f.pages()->setCurrentIndex(f.pages()->indexOf(page));
    list->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([list] { return focusedOn(list); }, 5000);
}

int pageOf(ComponentCategory category) {
    return categoryInfo(category).tabPage;
}

} // namespace

class TestMainWindowKeys : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void keysStepThroughAListThatLoads_data();
    void keysStepThroughAListThatLoads();
    void keysWithNoCurrentRow_data();
    void keysWithNoCurrentRow();
    void clicksChooseTheClickedRow_data();
    void clicksChooseTheClickedRow();
};

void TestMainWindowKeys::initTestCase() {
    initCatalogueLibrary();
    const Deployment d = deploymentDefaults();
    const ConnectionSettings settings{d.dbHost, d.dbAccount, d.dbPassword, TextToInteger(d.dbPort)};
    QVERIFY2(loadPlatforms(settings).size() >= 3, "the demo catalogue is not reachable");
}

void TestMainWindowKeys::keysStepThroughAListThatLoads_data() {
    QTest::addColumn<QString>("listName");
    QTest::addColumn<bool>("focusMovedMeanwhile");
    for (const bool moved : {false, true}) {
        const char* how = moved ? ", focus moved during the load" : "";
        QTest::addRow("platforms%s", how) << u("平台列表框") << moved;
        QTest::addRow("graphics card brands%s", how) << u(categoryInfo(ComponentCategory::Xk).brandList) << moved;
    }
}

// A list is disabled while the load its choice started runs. The keyboard stays with it: the next
// Down chooses its next row, not a row of the model list or a line of the description box.
void TestMainWindowKeys::keysStepThroughAListThatLoads() {
    QFETCH(QString, listName);
    QFETCH(bool, focusMovedMeanwhile);
    Fixture f;
    QVERIFY(f.ready());
    ChoiceListView* list = f.list(listName);
    QVERIFY(list->rowCount() >= 3);
    QVERIFY(focusList(f, list));

    press(Qt::Key_Down);
    QCOMPARE(list->currentText(0), list->rowText(0, 0));
    QVERIFY(!list->isEnabled()); // its load runs
    if (focusMovedMeanwhile) {
        auto* total = f.find<QLineEdit>(u("合计"));
        QTest::mouseClick(total, Qt::LeftButton);
        QVERIFY(focusedOn(total));
        QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), kLoadTimeoutMs);
        QCoreApplication::processEvents();
        QVERIFY(focusedOn(total));
        return;
    }
    // No other control holds the keyboard meanwhile.
    QWidget* during = QApplication::focusWidget();
    QVERIFY2(during == nullptr, qPrintable(during ? during->objectName() : QString()));
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), kLoadTimeoutMs);
    QVERIFY(focusedOn(list));

    press(Qt::Key_Down);
    QCOMPARE(list->currentText(0), list->rowText(1, 0));
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), kLoadTimeoutMs);
    QVERIFY(focusedOn(list));
    press(Qt::Key_Down);
    QCOMPARE(list->currentText(0), list->rowText(2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), kLoadTimeoutMs);
    press(Qt::Key_Up);
    QCOMPARE(list->currentText(0), list->rowText(1, 0));
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), kLoadTimeoutMs);
    QVERIFY(focusedOn(list));
    // The keys chose nothing anywhere else.
    for (ComponentCategory category : canonicalOrder()) {
        QVERIFY(f.selection.get(category).isEmpty());
    }
    if (listName == u("平台列表框")) {
        QCOMPARE(toGbk(f.find<QPlainTextEdit>(u("平台说明框"))->toPlainText()), list->rowText(1, 1));
    }
}

void TestMainWindowKeys::keysWithNoCurrentRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("scrolledTo"); // the row at the top of the view when the key is pressed
    QTest::addColumn<QString>("goesTo"); // first, last, page top, page bottom, or none
    const auto row = [](const char* name, Qt::Key key, int scrolledTo, const char* goesTo) {
        QTest::newRow(name) << int(key) << scrolledTo << u(goesTo);
    };
    row("Down", Qt::Key_Down, 0, "first");
    row("Up", Qt::Key_Up, 0, "first");
    row("Home", Qt::Key_Home, 0, "first");
    row("End", Qt::Key_End, 0, "last");
    row("PageDown", Qt::Key_PageDown, 0, "page bottom");
    row("PageUp", Qt::Key_PageUp, 0, "page top");
    row("Right", Qt::Key_Right, 0, "none");
    row("Left", Qt::Key_Left, 0, "none");
    row("PageDown, scrolled", Qt::Key_PageDown, 20, "page bottom");
    row("PageUp, scrolled", Qt::Key_PageUp, 20, "page top");
    row("End, scrolled", Qt::Key_End, 20, "last");
    row("Down, scrolled", Qt::Key_Down, 20, "first");
}

// With nothing chosen yet, each key goes where it says, and chooses that row.
void TestMainWindowKeys::keysWithNoCurrentRow() {
    QFETCH(int, key);
    QFETCH(int, scrolledTo);
    QFETCH(QString, goesTo);
    Fixture f(offline());
    QVERIFY(f.ready(false));
    ChoiceListView* models = f.list(categoryInfo(ComponentCategory::Jx).modelList);
    constexpr int kRows = 60;
    feedModels(models, kRows);
    QVERIFY(focusList(f, models));
    models->scrollTo(models->model()->index(scrolledTo, 0), QAbstractItemView::PositionAtTop);
    QVERIFY(!models->currentIndex().isValid());

    // The rows on screen, as the user sees them.
    const int viewHeight = models->viewport()->height();
    int pageTop = -1;
    int pageBottom = -1;
    for (int r = 0; r < kRows; ++r) {
        const QRect rect = models->visualRect(models->model()->index(r, 0));
        if (rect.top() >= 0 && rect.bottom() < viewHeight) {
            pageTop = pageTop < 0 ? r : pageTop;
            pageBottom = r;
        }
    }
    QCOMPARE(pageTop, scrolledTo);
    QVERIFY(pageBottom > pageTop + 2 && pageBottom < kRows - 1);
    const int expected = goesTo == u("first")         ? 0
                         : goesTo == u("last")        ? kRows - 1
                         : goesTo == u("page top")    ? pageTop
                         : goesTo == u("page bottom") ? pageBottom
                                                      : -1;

    QSignalSpy choices(models, &ChoiceListView::choiceMade);
    press(Qt::Key(key));
    if (expected < 0) {
        QCOMPARE(choices.count(), 0);
        QVERIFY(models->currentText(1).isEmpty());
        QVERIFY(f.selection.get(ComponentCategory::Jx).isEmpty());
        return;
    }
    QCOMPARE(choices.count(), 1);
    QCOMPARE(models->currentIndex().row(), expected);
    const QByteArray model = "model " + QByteArray::number(expected);
    QCOMPARE(models->currentText(1), model);
    QCOMPARE(f.selection.get(ComponentCategory::Jx).modelText, model);
    QCOMPARE(labelBytes(f.label("机箱型号")), model);
}

void TestMainWindowKeys::clicksChooseTheClickedRow_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("held");
    QTest::addColumn<bool>("drag");
    QTest::newRow("plain click") << Qt::KeyboardModifiers() << false;
    QTest::newRow("Ctrl+click") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Shift+click") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Shift+click") << (Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("drag from the first row to the third") << Qt::KeyboardModifiers() << true;
}

// Whatever keys are held, a click chooses the row it lands on, and the chosen row stays chosen.
void TestMainWindowKeys::clicksChooseTheClickedRow() {
    QFETCH(Qt::KeyboardModifiers, held);
    QFETCH(bool, drag);
    Fixture f(offline());
    QVERIFY(f.ready(false));
    f.pages()->setCurrentIndex(pageOf(ComponentCategory::Xsq));
    ChoiceListView* models = f.list(categoryInfo(ComponentCategory::Xsq).modelList);
    feedRows(
        models,
        {{"10", "first", "1y", ""}, {"20", "second", "2y", ""}, {"30", "third", "3y", ""}, {"40", "fourth", "4y", ""}});
    QWidget* rows = models->viewport();
    QSignalSpy choices(models, &ChoiceListView::choiceMade);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rowCenter(models, 0));
    QCOMPARE(choices.count(), 1);
    QCOMPARE(f.selection.get(ComponentCategory::Xsq).modelText, QByteArray("first"));

    if (drag) {
        QTest::mousePress(rows, Qt::LeftButton, {}, rowCenter(models, 0));
        QTest::mouseMove(rows, rowCenter(models, 1));
        QTest::mouseMove(rows, rowCenter(models, 2));
        QTest::mouseRelease(rows, Qt::LeftButton, {}, rowCenter(models, 2));
    } else {
        QTest::mouseClick(rows, Qt::LeftButton, held, rowCenter(models, 2));
    }
    QCOMPARE(models->currentIndex().row(), 2);
    QCOMPARE(models->currentText(1), QByteArray("third"));
    QCOMPARE(f.selection.get(ComponentCategory::Xsq), (PartChoice{"third", "30", "3y"}));
    QCOMPARE(labelBytes(f.label("显示器型号")), QByteArray("third"));
    QCOMPARE(f.total(), u("30"));
    const int chosen = choices.count();
    QCOMPARE(chosen, drag ? 3 : 2); // a drag chooses each row passed over

    // The chosen row clicked again with the same keys: it stays chosen, and nothing is raised.
    QTest::mouseClick(rows, Qt::LeftButton, held, rowCenter(models, 2));
    QCOMPARE(choices.count(), chosen);
    QCOMPARE(models->currentText(1), QByteArray("third"));
    QCOMPARE(models->currentIndex().row(), 2);
}

QTEST_MAIN(TestMainWindowKeys)
#include "tst_main_window_keys.moc"
