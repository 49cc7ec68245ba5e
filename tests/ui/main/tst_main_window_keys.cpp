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

void type(const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(keyboardTarget(), c.toLatin1());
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
    void typeAhead_data();
    void typeAhead();
    void pageKeys_data();
    void pageKeys();
    void keyboardOnlyConfiguration();
    void enterWhileTheModelsLoad_data();
    void enterWhileTheModelsLoad();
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
    // A drag chooses each row passed over, the chosen row it starts on again too.
    QCOMPARE(chosen, drag ? 4 : 2);

    // The chosen row clicked again with the same keys: it stays chosen, and is chosen again (once), so that a
    // part taken out of the quote comes back.
    f.selection.clear(ComponentCategory::Xsq);
    QTest::mouseClick(rows, Qt::LeftButton, held, rowCenter(models, 2));
    QCOMPARE(choices.count(), chosen + 1);
    QCOMPARE(models->currentText(1), QByteArray("third"));
    QCOMPARE(models->currentIndex().row(), 2);
    QCOMPARE(f.selection.get(ComponentCategory::Xsq), (PartChoice{"third", "30", "3y"}));
}

void TestMainWindowKeys::typeAhead_data() {
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QStringList>("texts"); // the column typed text is matched against
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("inputMethod"); // committed by an input method rather than typed as keys
    QTest::addColumn<int>("expected");     // -1: nothing chosen
    const QString models = u(categoryInfo(ComponentCategory::Jx).modelList);
    const QString brands = u(categoryInfo(ComponentCategory::Jx).brandList);
    // Prices 100, 200, 300, 400 in the first column.
    const QStringList modelTexts{u("Zeta tower"), u("Alpha mid"), u("Beta 100 mini"), u("alpine big")};
    const QStringList brandTexts{u("AMD"), u("Intel"), u("技嘉")};
    QTest::newRow("the model text, not the price") << models << modelTexts << u("1") << false << 2;
    QTest::newRow("start of a model text") << models << modelTexts << u("b") << false << 2;
    QTest::newRow("more of the same search") << models << modelTexts << u("alpi") << false << 3;
    QTest::newRow("case does not matter") << models << modelTexts << u("ZETA") << false << 0;
    QTest::newRow("the same key again steps on") << models << modelTexts << u("aa") << false << 3;
    QTest::newRow("inside a model text") << models << modelTexts << u("mini") << false << 2;
    QTest::newRow("no match chooses nothing") << models << modelTexts << u("q") << false << -1;
    QTest::newRow("model text from an input method")
        << models << QStringList{u("技嘉 B860M"), u("华硕 B860M")} << u("华硕") << true << 1;
    QTest::newRow("brand") << brands << brandTexts << u("i") << false << 1;
    QTest::newRow("brand from an input method") << brands << brandTexts << u("技嘉") << true << 2;
}

void TestMainWindowKeys::typeAhead() {
    QFETCH(QString, listName);
    QFETCH(QStringList, texts);
    QFETCH(QString, typed);
    QFETCH(bool, inputMethod);
    QFETCH(int, expected);
    Fixture f(offline());
    QVERIFY(f.ready(false));
    ChoiceListView* list = f.list(listName);
    const bool modelList = list->columnCount() > 1;
    QList<QList<QByteArray>> rows;
    for (int k = 0; k < texts.size(); ++k) {
        if (modelList) {
            rows.append({QByteArray::number(100 * (k + 1)), toGbk(texts[k]), "1y", ""});
        } else {
            rows.append({toGbk(texts[k])});
        }
    }
    feedRows(list, rows);
    QVERIFY(focusList(f, list));
    QSignalSpy choices(list, &ChoiceListView::choiceMade);
    if (inputMethod) {
        // The platform's input method sends its text only to a control that takes it.
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QApplication::sendEvent(list, &query);
        QVERIFY(query.value(Qt::ImEnabled).toBool());
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(list, &commit);
    } else {
        type(typed);
    }
    if (expected < 0) {
        QCOMPARE(choices.count(), 0);
        QVERIFY(!list->currentIndex().isValid());
        return;
    }
    QVERIFY(choices.count() >= 1);
    QCOMPARE(list->currentIndex().row(), expected);
    QCOMPARE(list->currentText(modelList ? 1 : 0), toGbk(texts[expected]));
    if (modelList) {
        QCOMPARE(f.selection.get(ComponentCategory::Jx).modelText, toGbk(texts[expected]));
    }
}

void TestMainWindowKeys::pageKeys_data() {
    QTest::addColumn<int>("startPage");
    QTest::addColumn<bool>("platformLoaded"); // pages 1 and 2 open
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("held");
    QTest::addColumn<int>("expectedPage");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const QString platforms = u("平台列表框");
    const auto brands = [](ComponentCategory c) { return u(categoryInfo(c).brandList); };
    const int last = pageOf(ComponentCategory::Srq);
    QCOMPARE(last, 12);
    QTest::newRow("Ctrl+PageDown skips the closed pages")
        << 0 << false << platforms << int(Qt::Key_PageDown) << ctrl << 3;
    QTest::newRow("Ctrl+PageUp wraps round past the hidden page")
        << 0 << false << platforms << int(Qt::Key_PageUp) << ctrl << last;
    QTest::newRow("Ctrl+Tab wraps round")
        << last << false << brands(ComponentCategory::Srq) << int(Qt::Key_Tab) << ctrl << 0;
    QTest::newRow("Ctrl+Shift+Tab skips the closed pages")
        << 3 << false << brands(ComponentCategory::Xk) << int(Qt::Key_Backtab) << ctrlShift << 0;
    QTest::newRow("Ctrl+PageDown to the open motherboard page")
        << 0 << true << platforms << int(Qt::Key_PageDown) << ctrl << 1;
    QTest::newRow("Ctrl+Shift+Tab to the open CPU page")
        << 3 << true << brands(ComponentCategory::Xk) << int(Qt::Key_Backtab) << ctrlShift << 2;
    QTest::newRow("from a model list") << 4 << false << u(categoryInfo(ComponentCategory::Yp).modelList)
                                       << int(Qt::Key_PageDown) << ctrl << 5;
    QTest::newRow("from the description box") << 0 << false << u("平台说明框") << int(Qt::Key_PageUp) << ctrl << last;
    QTest::newRow("from the total box") << 5 << false << u("合计") << int(Qt::Key_Tab) << ctrl << 6;
    QTest::newRow("from the browser pane") << 7 << false << u("超文本浏览框2") << int(Qt::Key_PageDown) << ctrl << 8;
}

// The page keys work from anywhere in the window and hand the keyboard to the new page.
void TestMainWindowKeys::pageKeys() {
    QFETCH(int, startPage);
    QFETCH(bool, platformLoaded);
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, held);
    QFETCH(int, expectedPage);
    Fixture f(offline());
    QVERIFY(f.ready());
    QTabWidget* pages = f.pages();
    // Models in every model list, so that a key that reached a list would choose one.
    for (ComponentCategory category : tabOrder()) {
        feedModels(f.list(categoryInfo(category).modelList), 3);
    }
    if (platformLoaded) {
        // The platform load fails (no catalogue) and still opens the two pages.
        ChoiceListView* platforms = f.list("平台列表框");
        feedRows(platforms, {{"P1", "first"}});
        QTest::mouseClick(platforms->viewport(), Qt::LeftButton, {}, rowCenter(platforms, 0));
        QTRY_VERIFY_WITH_TIMEOUT(pages->isTabEnabled(1) && pages->isTabEnabled(2), kLoadTimeoutMs);
    }
    pages->setCurrentIndex(startPage);
    QWidget* start = f.find<QWidget>(focusOn);
    start->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != nullptr &&
                                 (focusedOn(start) || start->isAncestorOf(QApplication::focusWidget())),
                             kLoadTimeoutMs);
    auto* box = qobject_cast<QPlainTextEdit*>(start);
    const QString boxText = box != nullptr ? box->toPlainText() : QString();

    press(Qt::Key(key), held);
    QCOMPARE(pages->currentIndex(), expectedPage);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QVERIFY2(pages->currentWidget()->isAncestorOf(focus), qPrintable(focus->objectName()));
    // The key did nothing else on the way.
    for (ComponentCategory category : canonicalOrder()) {
        QVERIFY(f.selection.get(category).isEmpty());
    }
    if (box != nullptr) {
        QCOMPARE(box->toPlainText(), boxText);
    }
}

// A whole configuration without the mouse, on the demo catalogue: a platform, a motherboard, a CPU found
// by typing, and a graphics card.
void TestMainWindowKeys::keyboardOnlyConfiguration() {
    Fixture f;
    QVERIFY(f.ready());
    QTabWidget* pages = f.pages();
    ChoiceListView* platforms = f.list("平台列表框");
    QVERIFY(focusList(f, platforms));
    press(Qt::Key_Down);
    QCOMPARE(platforms->currentText(0), platforms->rowText(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled() && pages->isTabEnabled(1), kLoadTimeoutMs);
    QVERIFY(focusedOn(platforms));

    // Motherboard: brands with the arrow keys until one has boards, Enter, then End.
    press(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 1);
    ChoiceListView* boardBrands = f.list("主板品牌列表框");
    ChoiceListView* boards = f.list("主板列表框");
    QVERIFY(focusedOn(boardBrands));
    for (int r = 0; r < boardBrands->rowCount() && boards->rowCount() < 2; ++r) {
        press(Qt::Key_Down);
        QCOMPARE(boardBrands->currentText(0), boardBrands->rowText(r, 0));
        QTRY_VERIFY_WITH_TIMEOUT(boardBrands->isEnabled(), kLoadTimeoutMs);
        QVERIFY(focusedOn(boardBrands));
    }
    QVERIFY(boards->rowCount() >= 2);
    press(Qt::Key_Return);
    QVERIFY(focusedOn(boards));
    press(Qt::Key_End);
    const int lastBoard = boards->rowCount() - 1;
    const PartChoice board{boards->rowText(lastBoard, 1), boards->rowText(lastBoard, 0), boards->rowText(lastBoard, 2)};
    QCOMPARE(f.selection.get(ComponentCategory::Zb), board);
    QVERIFY(!f.label("主板标签1")->text().isEmpty());

    // CPU: the page's own brand list is empty, so the keyboard lands in the CPU list; a word of one CPU's
    // model text that no other row has finds it.
    press(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), 2);
    ChoiceListView* cpus = f.list("cpu列表框");
    QVERIFY(focusedOn(cpus));
    QString word;
    int cpuRow = -1;
    for (int r = cpus->rowCount() - 1; r >= 0 && cpuRow < 0; --r) {
        for (const QString& w : fromGbk(cpus->rowText(r, 1)).split(u' ')) {
            bool elsewhere = w.size() < 4 || QByteArray(w.toLatin1()) != toGbk(w);
            for (int o = 0; o < cpus->rowCount() && !elsewhere; ++o) {
                elsewhere = o != r && fromGbk(cpus->rowText(o, 1)).contains(w, Qt::CaseInsensitive);
            }
            if (!elsewhere) {
                word = w;
                cpuRow = r;
                break;
            }
        }
    }
    QVERIFY2(cpuRow >= 0, "no CPU with a word of its own");
    type(word.toLower());
    QCOMPARE(cpus->currentIndex().row(), cpuRow);
    const PartChoice cpu{cpus->rowText(cpuRow, 1), cpus->rowText(cpuRow, 0), cpus->rowText(cpuRow, 2)};
    QCOMPARE(f.selection.get(ComponentCategory::Cpu), cpu);

    // Graphics card: Ctrl+Tab to its page, a brand with models, Enter, Down.
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages->currentIndex(), pageOf(ComponentCategory::Xk));
    ChoiceListView* cardBrands = f.list(categoryInfo(ComponentCategory::Xk).brandList);
    ChoiceListView* cards = f.list(categoryInfo(ComponentCategory::Xk).modelList);
    QVERIFY(focusedOn(cardBrands));
    for (int r = 0; r < cardBrands->rowCount() && cards->rowCount() == 0; ++r) {
        press(Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(cardBrands->isEnabled(), kLoadTimeoutMs);
    }
    QVERIFY(cards->rowCount() > 0);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(focusedOn(cards));
    press(Qt::Key_Down);
    const PartChoice card{cards->rowText(0, 1), cards->rowText(0, 0), cards->rowText(0, 2)};
    QCOMPARE(f.selection.get(ComponentCategory::Xk), card);

    QCOMPARE(toGbk(f.total()),
             NumberToText(TextToNumber(board.priceText) + TextToNumber(cpu.priceText) + TextToNumber(card.priceText)));
}

void TestMainWindowKeys::enterWhileTheModelsLoad_data() {
    QTest::addColumn<bool>("focusMovedMeanwhile");
    QTest::newRow("nothing else") << false;
    QTest::newRow("focus moved during the load") << true;
}

// Down and Enter typed at once: the Enter arrives while the brand's models load, and takes effect when
// they are in.
void TestMainWindowKeys::enterWhileTheModelsLoad() {
    QFETCH(bool, focusMovedMeanwhile);
    Fixture f;
    QVERIFY(f.ready());
    ChoiceListView* brands = f.list(categoryInfo(ComponentCategory::Xk).brandList);
    ChoiceListView* models = f.list(categoryInfo(ComponentCategory::Xk).modelList);
    QVERIFY(focusList(f, brands));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QVERIFY(!brands->isEnabled()); // still loading when Enter came
    auto* total = f.find<QLineEdit>(u("合计"));
    if (focusMovedMeanwhile) {
        QTest::mouseClick(total, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    if (focusMovedMeanwhile) {
        QVERIFY(focusedOn(total));
        return;
    }
    QVERIFY(focusedOn(models));
    QVERIFY2(models->rowCount() > 0, brands->currentText(0).constData());
    press(Qt::Key_Down);
    QCOMPARE(f.selection.get(ComponentCategory::Xk).modelText, models->rowText(0, 1));
}

QTEST_MAIN(TestMainWindowKeys)
#include "tst_main_window_keys.moc"
