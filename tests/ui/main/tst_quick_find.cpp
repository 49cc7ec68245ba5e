// The quick find (Ctrl+F) in the real window on the demo catalogue: keys sent where the keyboard sends
// them, the parts listed compared with findParts, and a part chosen from the box compared with the same
// part clicked brand first, then model, in a window of its own.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/part_search.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/gbk.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/picture_fetcher.h"
#include "ui/main/quick_find.h"
#include "untyped_object.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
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

ConnectionSettings demoSettings() {
    const Deployment d = deploymentDefaults();
    return ConnectionSettings{d.dbHost, d.dbAccount, d.dbPassword, TextToInteger(d.dbPort)};
}

struct Fixture {
    explicit Fixture(const Deployment& deployment = deploymentDefaults())
        : window(std::make_unique<MainWindow>(deployment, selection, shared)) {
        window->show();
    }
    // Shown, active (so that it has a focus widget), the start-up lists filled.
    bool ready() {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            return false;
        }
        if (!QTest::qWaitFor([this] { return label("数据加载")->isHidden(); }, kLoadTimeoutMs)) {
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
    ChoiceListView* list(const char* name) const { return find<ChoiceListView>(u(name)); }
    QLabel* label(const char* name) const { return find<QLabel>(u(name)); }
    QTabWidget* pages() const { return find<QTabWidget>(u("光驱选择夹")); }
    QuickFind* quickFind() const { return window->findChild<QuickFind*>(); }
    QWidget* box() const { return find<QWidget>(u("快速查找")); }
    QLineEdit* text() const { return find<QLineEdit>(u("快速查找框")); }
    QTreeView* results() const { return find<QTreeView>(u("快速查找列表框")); }
    QString hint() const { return find<QLabel>(u("快速查找提示"))->text(); }
    ChoiceListView* brands(ComponentCategory c) const {
        return c == ComponentCategory::Cpu ? list("超级列表框1") : list(categoryInfo(c).brandList);
    }
    ChoiceListView* models(ComponentCategory c) const { return list(categoryInfo(c).modelList); }

    // The category's page, after a platform choice for motherboards and CPUs.
    bool openPage(ComponentCategory category, int platformRow) {
        if (category == ComponentCategory::Zb || category == ComponentCategory::Cpu) {
            ChoiceListView* platforms = list("平台列表框");
            platforms->chooseRow(platformRow);
            if (!QTest::qWaitFor([&] { return platforms->isEnabled() && pages()->isTabEnabled(1); }, kLoadTimeoutMs)) {
                return false;
            }
        }
        pages()->setCurrentIndex(categoryInfo(category).tabPage);
        return true;
    }
    QByteArray platform() const { return list("平台列表框")->currentText(0); }

    SelectionState selection;
    SharedTexts shared;
    std::unique_ptr<MainWindow> window;
};

Deployment offline() {
    Deployment d = deploymentDefaults();
    d.dbPort = kClosedPort;
    d.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    return d;
}

// Where the keyboard sends keys: the focus widget, or the active window when nothing has the focus.
QWidget* keyboardTarget() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : QApplication::activeWindow();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyboardTarget(), key, modifiers);
}

// Typed at once, as a fast typist does: no event is handled between the keys. Chinese text comes as
// the input method commits it, a word at a time.
void type(const QString& text) {
    QString word;
    const auto commit = [&word] {
        if (!word.isEmpty()) {
            QInputMethodEvent event;
            event.setCommitString(word);
            QApplication::sendEvent(keyboardTarget(), &event);
            word.clear();
        }
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            commit();
            QTest::keyClick(keyboardTarget(), c.toLatin1());
        } else {
            word += c;
        }
    }
    commit();
}

bool focusedOn(const QWidget* w) {
    return QApplication::focusWidget() == w;
}

int rowOf(const ChoiceListView* list, const QByteArray& text) {
    for (int r = 0; r < list->rowCount(); ++r) {
        if (list->rowText(r, 0) == text) {
            return r;
        }
    }
    return -1;
}

QPoint rowCenter(const QAbstractItemView* view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
}

void click(ChoiceListView* list, int row) {
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, row));
}

// What the box lists: brand, model, price, warranty per row.
QList<QByteArrayList> listed(const QTreeView* view) {
    QList<QByteArrayList> rows;
    const QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QByteArrayList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            cells << toGbk(model->index(r, c).data().toString());
        }
        rows << cells;
    }
    return rows;
}

QList<QByteArrayList> expectedRows(const std::vector<FoundPart>& found) {
    QList<QByteArrayList> rows;
    for (const FoundPart& part : found) {
        rows << QByteArrayList{part.brand, part.row.model, part.row.price, part.row.warranty};
    }
    return rows;
}

// Opens the box on the current page, types `typed` and waits for its rows.
bool search(Fixture& f, const QString& typed) {
    QSignalSpy shown(f.quickFind(), &QuickFind::resultsShown);
    press(Qt::Key_F, Qt::ControlModifier);
    if (!f.box()->isVisible() || !focusedOn(f.text())) {
        return false;
    }
    type(typed);
    return QTest::qWaitFor([&] { return !shown.isEmpty() && shown.last().first().toByteArray() == toGbk(typed); },
                           kLoadTimeoutMs);
}

// Everything a part choice shows or records.
struct Outcome {
    int brandRow = -1;
    QByteArray brand;
    int modelRow = -1;
    QByteArrayList modelCells;
    QByteArrayList summary; // model, price, warranty of every category
    QString total;
    QString capitals;
    QImage picture;
    QString boardHint;
    QString cpuHint;
    QList<PartChoice> selection;
};

Outcome outcome(const Fixture& f, ComponentCategory category) {
    Outcome o;
    if (category != ComponentCategory::Cpu) {
        o.brandRow = f.brands(category)->currentIndex().row();
        o.brand = f.brands(category)->currentText(0);
    }
    ChoiceListView* models = f.models(category);
    o.modelRow = models->currentIndex().row();
    for (int c = 0; c < models->columnCount(); ++c) {
        o.modelCells << models->currentText(c);
    }
    for (ComponentCategory c : canonicalOrder()) {
        const CategoryInfo& info = categoryInfo(c);
        o.summary << labelBytes(f.label(info.modelLabel)) << labelBytes(f.label(info.priceLabel))
                  << labelBytes(f.label(info.warrantyLabel));
        o.selection << f.selection.get(c);
    }
    o.total = f.find<QLineEdit>(u("合计"))->text();
    o.capitals = f.label("金额大写")->text();
    // The picture comes off the GUI thread, after the choice.
    PictureFetcher* pictures = f.window->findChild<PictureFetcher*>();
    QTest::qWaitFor([&] { return !pictures->isFetching(category); }, kLoadTimeoutMs);
    o.picture = f.label(categoryInfo(category).pictureLabel)->pixmap().toImage();
    o.boardHint = f.label("主板标签1")->text();
    o.cpuHint = f.label("CPU标签")->text();
    return o;
}

void compareOutcomes(const Outcome& found, const Outcome& clicked) {
    QCOMPARE(found.brandRow, clicked.brandRow);
    QCOMPARE(found.brand, clicked.brand);
    QCOMPARE(found.modelRow, clicked.modelRow);
    QCOMPARE(found.modelCells, clicked.modelCells);
    QCOMPARE(found.summary, clicked.summary);
    QCOMPARE(found.total, clicked.total);
    QCOMPARE(found.capitals, clicked.capitals);
    QCOMPARE(found.picture, clicked.picture);
    QCOMPARE(found.boardHint, clicked.boardHint);
    QCOMPARE(found.cpuHint, clicked.cpuHint);
    QCOMPARE(found.selection, clicked.selection);
}

} // namespace

class TestQuickFind : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void ctrlFOnEachPage_data();
    void ctrlFOnEachPage();
    void typingListsEveryBrand_data();
    void typingListsEveryBrand();
    void choosesAsBrandThenModelClicks_data();
    void choosesAsBrandThenModelClicks();
    void doubleClickChoosesOnce_data();
    void doubleClickChoosesOnce();
    void secondClickWaitPassesOtherObjects();
    void keysMoveInTheListWithoutChoosing();
    void closing_data();
    void closing();
    void contextMenuKeepsTheBox();
    void typingFastSendsOneStatement_data();
    void typingFastSendsOneStatement();
    void overtakenRowsAreDropped();
    void enterBeforeTheRowsAreIn();
    void pickNoLongerListed();
    void searchOutcomeReported_data();
    void searchOutcomeReported();
    void failedSearchInTheStatusBar();
};

void TestQuickFind::initTestCase() {
    initCatalogueLibrary();
    QVERIFY2(loadPlatforms(demoSettings()).size() >= 3, "the demo catalogue is not reachable");
}

void TestQuickFind::ctrlFOnEachPage_data() {
    QTest::addColumn<int>("category"); // -1: the platform page
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<bool>("opens");
    const auto brands = [](ComponentCategory c) { return u(categoryInfo(c).brandList); };
    const auto models = [](ComponentCategory c) { return u(categoryInfo(c).modelList); };
    QTest::newRow("platform page") << -1 << u("平台列表框") << false;
    QTest::newRow("graphics cards, from the brand list")
        << int(ComponentCategory::Xk) << brands(ComponentCategory::Xk) << true;
    QTest::newRow("disks, from the model list") << int(ComponentCategory::Yp) << models(ComponentCategory::Yp) << true;
    QTest::newRow("coolers, from the total box") << int(ComponentCategory::Srq) << u("合计") << true;
    QTest::newRow("speakers, from the browser pane") << int(ComponentCategory::Yx) << u("超文本浏览框2") << true;
    QTest::newRow("motherboards") << int(ComponentCategory::Zb) << brands(ComponentCategory::Zb) << true;
    QTest::newRow("CPUs") << int(ComponentCategory::Cpu) << models(ComponentCategory::Cpu) << true;
}

// Ctrl+F opens the box over the current category page, from wherever the keyboard is; on the platform
// page it does nothing.
void TestQuickFind::ctrlFOnEachPage() {
    QFETCH(int, category);
    QFETCH(QString, focusOn);
    QFETCH(bool, opens);
    Fixture f;
    QVERIFY(f.ready());
    if (category >= 0) {
        QVERIFY(f.openPage(ComponentCategory(category), 0));
    }
    QWidget* start = f.find<QWidget>(focusOn);
    start->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != nullptr &&
                                 (focusedOn(start) || start->isAncestorOf(QApplication::focusWidget())),
                             kLoadTimeoutMs);
    QWidget* before = QApplication::focusWidget();
    const int page = f.pages()->currentIndex();

    press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.pages()->currentIndex(), page);
    if (!opens) {
        QVERIFY(!f.box()->isVisible());
        QVERIFY(focusedOn(before));
        return;
    }
    QVERIFY(f.box()->isVisible());
    QVERIFY(focusedOn(f.text()));
    QVERIFY(f.text()->text().isEmpty());
    QVERIFY(f.text()->placeholderText().contains(u(categoryInfo(ComponentCategory(category)).tabText)));
    // Over the page's lists, inside the tab control; the picture and the summary grid stay in view.
    const auto inWindow = [&](const QWidget* w) { return QRect(w->mapTo(f.window.get(), QPoint()), w->size()); };
    const QRect box = inWindow(f.box());
    const ComponentCategory c = ComponentCategory(category);
    QVERIFY(inWindow(f.pages()).contains(box));
    QVERIFY(box.contains(inWindow(f.models(c))));
    QVERIFY(box.contains(inWindow(f.brands(c))));
    QVERIFY(!box.intersects(inWindow(f.label(categoryInfo(c).pictureLabel))));
    QVERIFY(!box.intersects(inWindow(f.label(categoryInfo(ComponentCategory::Zb).modelLabel))));
    QVERIFY(!box.intersects(inWindow(f.label("分类b"))));
    // Drawn above the lists: the list under the box's middle is the box's own.
    const QPoint middle = box.center();
    QWidget* under = f.window->childAt(middle);
    QVERIFY(under != nullptr && (under == f.box() || f.box()->isAncestorOf(under)));

    // Ctrl+F again, with text typed: the keyboard stays in the box, the text selected for replacing.
    f.text()->setText(u("RTX"));
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(focusedOn(f.text()));
    QCOMPARE(f.text()->selectedText(), u("RTX"));
}

void TestQuickFind::typingListsEveryBrand_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("platformRow"); // motherboards and CPUs
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("brands"); // at least this many brands among the rows
    const auto row = [](const char* name, ComponentCategory c, int platform, const char* typed, int brands) {
        QTest::newRow(name) << int(c) << platform << u(typed) << brands;
    };
    row("graphics cards of every brand", ComponentCategory::Xk, 0, "RTX 50", 3);
    row("case does not matter", ComponentCategory::Xk, 0, "rtx 5060", 2);
    row("Chinese text", ComponentCategory::Nc, 0, "套装", 2);
    row("underscore as typed", ComponentCategory::Yp, 0, "_", 1);
    row("underscore inside a word", ComponentCategory::Yp, 0, "D_B", 1);
    row("percent as typed", ComponentCategory::Jx, 0, "%", 0);
    row("percent and underscore", ComponentCategory::Yp, 0, "%_", 0);
    row("single quote", ComponentCategory::Srq, 0, "O'C", 1);
    row("nothing matches", ComponentCategory::Xk, 0, "zzzz", 0);
    // The chosen platform's parts only.
    row("CPUs of AM5", ComponentCategory::Cpu, 2, "锐龙7", 1);
    row("CPUs of LGA1700", ComponentCategory::Cpu, 1, "i5", 1);
    row("boards of LGA1700", ComponentCategory::Zb, 1, "B760", 3);
}

// The box lists what findParts finds for the page's category (and platform), in its order.
void TestQuickFind::typingListsEveryBrand() {
    QFETCH(int, category);
    QFETCH(int, platformRow);
    QFETCH(QString, typed);
    QFETCH(int, brands);
    const ComponentCategory c = ComponentCategory(category);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(c, platformRow));
    QVERIFY(search(f, typed));

    const bool onPlatform = c == ComponentCategory::Zb || c == ComponentCategory::Cpu;
    std::optional<LoadError> error;
    const auto found = findParts(demoSettings(), c, toGbk(typed), onPlatform ? f.platform() : QByteArray(), &error);
    QVERIFY(!error);
    QCOMPARE(listed(f.results()), expectedRows(found));
    QSet<QByteArray> seen;
    for (const FoundPart& part : found) {
        seen.insert(part.brand);
        // The typed text is in every model, wildcards and all.
        QVERIFY2(fromGbk(part.row.model).contains(typed, Qt::CaseInsensitive), part.row.model.constData());
    }
    QVERIFY2(int(seen.size()) >= brands, qPrintable(QString::number(seen.size())));
    if (brands == 0) {
        QCOMPARE(f.results()->model()->rowCount(), 0);
        QCOMPARE(f.hint(), u("没有找到"));
    } else {
        QVERIFY(f.hint().contains(QString::number(found.size())));
        QCOMPARE(f.results()->currentIndex().row(), 0);
    }
    if (onPlatform) {
        // The platform's list holds every CPU found; on another platform they would not be.
        if (c == ComponentCategory::Cpu) {
            ChoiceListView* cpus = f.models(c);
            for (const FoundPart& part : found) {
                bool there = false;
                for (int r = 0; r < cpus->rowCount() && !there; ++r) {
                    there = cpus->rowText(r, 1) == part.row.model;
                }
                QVERIFY2(there, part.row.model.constData());
            }
        }
        QVERIFY(findParts(demoSettings(), c, toGbk(typed), QByteArray("no such platform")).empty());
    }
    // The search chose nothing.
    for (ComponentCategory other : canonicalOrder()) {
        QVERIFY(f.selection.get(other).isEmpty());
    }
}

void TestQuickFind::choosesAsBrandThenModelClicks_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("platformRow");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pick");            // the row of the box, reached with Down
    QTest::addColumn<bool>("byClick");        // else Enter
    QTest::addColumn<QString>("brandBefore"); // none, other or same brand; listed or loading
    const auto row = [](const char* name, ComponentCategory c, int platform, const char* typed, int pick, bool byClick,
                        const char* before) {
        QTest::newRow(name) << int(c) << platform << u(typed) << pick << byClick << u(before);
    };
    row("Enter, no brand chosen yet", ComponentCategory::Xk, 0, "RTX 50", 2, false, "none");
    row("click, another brand listed", ComponentCategory::Xk, 0, "RTX 50", 4, true, "other listed");
    row("Enter, its brand listed", ComponentCategory::Jx, 0, "M2", 0, false, "same listed");
    row("click, its brand listed", ComponentCategory::Dy, 0, "金牌", 1, true, "same listed");
    row("Enter, its brand still loading", ComponentCategory::Dy, 0, "金牌", 3, false, "same loading");
    row("click, another brand still loading", ComponentCategory::Yx, 0, "音箱", 4, true, "other loading");
    row("Enter, underscore typed", ComponentCategory::Yp, 0, "_", 1, false, "other listed");
    row("Enter, brand with a quote", ComponentCategory::Srq, 0, "O'Cool", 2, false, "none");
    row("Enter, motherboard", ComponentCategory::Zb, 1, "B760", 2, false, "none");
    row("click, motherboard of the listed brand", ComponentCategory::Zb, 1, "B760", 1, true, "same listed");
    row("Enter, motherboard, another brand loading", ComponentCategory::Zb, 1, "B760", 3, false, "other loading");
    row("Enter, CPU", ComponentCategory::Cpu, 2, "X3D", 1, false, "none");
    row("click, CPU", ComponentCategory::Cpu, 3, "锐龙", 2, true, "none");
}

// A part chosen from the box ends as if its brand and then its model had been clicked: lists, summary,
// total, picture, hints and the selection the editor reads.
void TestQuickFind::choosesAsBrandThenModelClicks() {
    QFETCH(int, category);
    QFETCH(int, platformRow);
    QFETCH(QString, typed);
    QFETCH(int, pick);
    QFETCH(bool, byClick);
    QFETCH(QString, brandBefore);
    const ComponentCategory c = ComponentCategory(category);
    const bool hasBrands = c != ComponentCategory::Cpu;

    Outcome byFind;
    FoundPart part;
    QByteArray platform;
    {
        Fixture f;
        QVERIFY(f.ready());
        QVERIFY(f.openPage(c, platformRow));
        const auto found = findParts(demoSettings(), c, toGbk(typed),
                                     hasBrands && c != ComponentCategory::Zb ? QByteArray() : f.platform());
        QVERIFY(int(found.size()) > pick);
        part = found[size_t(pick)];
        platform = f.platform();
        ChoiceListView* brands = f.brands(c);
        int other = -1;
        for (int r = 0; r < brands->rowCount() && other < 0; ++r) {
            other = brands->rowText(r, 0) != part.brand ? r : -1;
        }
        const int same = rowOf(brands, part.brand);
        QVERIFY(!hasBrands || (other >= 0 && same >= 0));
        const bool loading = brandBefore.endsWith(u("loading"));
        const int before = brandBefore.startsWith(u("same")) ? same : brandBefore.startsWith(u("other")) ? other : -1;
        if (before >= 0 && !loading) {
            click(brands, before);
            QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
        }

        QVERIFY(search(f, typed));
        QCOMPARE(listed(f.results()), expectedRows(found));
        for (int k = 0; k < pick; ++k) {
            press(Qt::Key_Down);
        }
        QCOMPARE(f.results()->currentIndex().row(), pick);
        QVERIFY(f.selection.get(c).isEmpty()); // moving in the box chooses nothing

        QSignalSpy done(f.quickFind(), &QuickFind::choiceFinished);
        if (before >= 0 && loading) {
            // The brand's load starts now and cannot end before the key or click below is handled.
            QVERIFY(brands->chooseRow(before));
            QVERIFY(!brands->isEnabled());
        }
        if (byClick) {
            QTest::mouseClick(f.results()->viewport(), Qt::LeftButton, {}, rowCenter(f.results(), pick));
        } else {
            press(Qt::Key_Return);
        }
        QVERIFY(!f.box()->isVisible());
        QVERIFY(focusedOn(f.models(c)));
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kLoadTimeoutMs);
        QCOMPARE(done.first().first().toBool(), true);
        byFind = outcome(f, c);
        QVERIFY(focusedOn(f.models(c)));
    }
    // With the part's identity, which a kept quote finds the part by again.
    const bool onPlatform = c == ComponentCategory::Zb || c == ComponentCategory::Cpu;
    QCOMPARE(byFind.selection[size_t(categoryInfo(c).canonicalPosition)],
             (PartChoice{part.row.model, part.row.price, part.row.warranty,
                         PartIdentity{hasBrands ? part.brand : QByteArray(), onPlatform ? platform : QByteArray(),
                                      part.row.picture}}));
    if (hasBrands) {
        QCOMPARE(byFind.brand, part.brand);
    }

    // The same part by hand: brand, then model.
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(c, platformRow));
    ChoiceListView* models = f.models(c);
    if (hasBrands) {
        ChoiceListView* brands = f.brands(c);
        click(brands, rowOf(brands, part.brand));
        QVERIFY(!brands->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    }
    int modelRow = -1;
    for (int r = 0; r < models->rowCount() && modelRow < 0; ++r) {
        modelRow = models->rowText(r, 1) == part.row.model && models->rowText(r, 0) == part.row.price ? r : -1;
    }
    QVERIFY(modelRow >= 0);
    click(models, modelRow);
    compareOutcomes(byFind, outcome(f, c));
}

void TestQuickFind::doubleClickChoosesOnce_data() {
    QTest::addColumn<int>("column"); // of the box's list, clicked
    QTest::newRow("over the brand list") << 0;
    QTest::newRow("over the model list") << 1;
}

// A double click on a part, from habit: the first click chooses it and closes the box; the second lands
// where the box was, on the brand or model list beneath, and must not choose there. (With the part's
// brand listed already, the part is chosen at once and those lists take clicks straight away.)
void TestQuickFind::doubleClickChoosesOnce() {
    QFETCH(int, column);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    ChoiceListView* brands = f.brands(ComponentCategory::Xk);
    ChoiceListView* models = f.models(ComponentCategory::Xk);
    click(brands, 0);
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    QVERIFY(search(f, u("RTX")));
    const auto found = findParts(demoSettings(), ComponentCategory::Xk, "RTX", {});
    // A part of the listed brand that lies over another row of the list beneath.
    int pick = -1;
    QPoint at;
    for (int r = 0; r < int(found.size()) && pick < 0; ++r) {
        if (found[size_t(r)].brand != brands->currentText(0)) {
            continue;
        }
        const QTreeView* results = f.results();
        at = results->viewport()->mapTo(f.window.get(),
                                        results->visualRect(results->model()->index(r, column)).center());
        ChoiceListView* beneath = column == 0 ? brands : models;
        const QModelIndex under = beneath->indexAt(beneath->viewport()->mapFrom(f.window.get(), at));
        const bool other = column == 0 ? under.row() != brands->currentIndex().row()
                                       : beneath->rowText(under.row(), 1) != found[size_t(r)].row.model;
        pick = under.isValid() && other ? r : -1;
    }
    QVERIFY(pick >= 0);
    const FoundPart& part = found[size_t(pick)];
    QSignalSpy done(f.quickFind(), &QuickFind::choiceFinished);
    QSignalSpy brandChoices(brands, &ChoiceListView::choiceMade);
    QSignalSpy modelChoices(models, &ChoiceListView::choiceMade);
    // Through the window, as the window system delivers it: each press goes to what is under the pointer.
    QTest::mouseDClick(f.window->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(!f.box()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kLoadTimeoutMs);
    QCOMPARE(done.first().first().toBool(), true);
    QCOMPARE(brandChoices.count(), 0);
    QCOMPARE(modelChoices.count(), 1);
    QCOMPARE(brands->currentText(0), part.brand);
    QCOMPARE(models->currentText(1), part.row.model);
    QCOMPARE(f.selection.get(ComponentCategory::Xk), (PartChoice{part.row.model, part.row.price, part.row.warranty,
                                                                 PartIdentity{part.brand, {}, part.row.picture}}));
    // Later clicks are the user's own again.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(brandChoices.count() + modelChoices.count(), 2);
}

// While the box waits for a double click's second press, every object's presses pass by its filter, the web
// view's own items among them (their classes carry no type information); the window's own press is still held.
void TestQuickFind::secondClickWaitPassesOtherObjects() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    QVERIFY(search(f, u("RTX")));
    const QTreeView* results = f.results();
    const QPoint at =
        results->viewport()->mapTo(f.window.get(), results->visualRect(results->model()->index(0, 1)).center());
    QSignalSpy done(f.quickFind(), &QuickFind::choiceFinished);
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(!f.box()->isVisible());
    const UntypedObject item = makeUntypedObject();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), f.window->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QVERIFY(!QApplication::sendEvent(item.get(), &press));
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kLoadTimeoutMs);
    QCOMPARE(done.first().first().toBool(), true);
}

// Up, Down, PageUp and PageDown move in the box's list and choose nothing; the typing line keeps the
// keyboard.
void TestQuickFind::keysMoveInTheListWithoutChoosing() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Yp, 0));
    QVERIFY(search(f, u("TB")));
    const int rows = f.results()->model()->rowCount();
    QVERIFY(rows >= 12);
    QTreeView* results = f.results();
    QCOMPARE(results->currentIndex().row(), 0);
    press(Qt::Key_PageDown);
    const int pageDown = results->currentIndex().row();
    QVERIFY2(pageDown > 3, qPrintable(QString::number(pageDown)));
    press(Qt::Key_Down);
    QCOMPARE(results->currentIndex().row(), pageDown + 1);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QCOMPARE(results->currentIndex().row(), pageDown - 1);
    press(Qt::Key_PageUp);
    QCOMPARE(results->currentIndex().row(), 0);
    press(Qt::Key_Up);
    QCOMPARE(results->currentIndex().row(), 0);
    QVERIFY(focusedOn(f.text()));
    QVERIFY(f.text()->text() == u("TB"));
    QVERIFY(f.box()->isVisible());
    QVERIFY(!f.brands(ComponentCategory::Yp)->currentIndex().isValid());
    for (ComponentCategory c : canonicalOrder()) {
        QVERIFY(f.selection.get(c).isEmpty());
    }
}

void TestQuickFind::closing_data() {
    QTest::addColumn<QString>("focusBefore");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focusAfter"); // "before": where it was; "new page": on the next page
    const QString brands = u(categoryInfo(ComponentCategory::Xk).brandList);
    const QString models = u(categoryInfo(ComponentCategory::Xk).modelList);
    QTest::newRow("Esc, back to the brand list") << brands << u("Esc") << u("before");
    QTest::newRow("Esc, back to the model list") << models << u("Esc") << u("before");
    QTest::newRow("Esc, back to the total box") << u("合计") << u("Esc") << u("before");
    // Nothing has the keyboard while the list that had it loads: it goes back to that list.
    QTest::newRow("Esc, opened while a brand chosen by key loads") << brands << u("Esc, loading") << u("before");
    QTest::newRow("Esc while a brand chosen by key still loads") << brands << u("Esc at once") << u("before");
    QTest::newRow("Ctrl+PageDown") << brands << u("Ctrl+PageDown") << u("new page");
    QTest::newRow("click on the next page's tab") << brands << u("tab") << u("new page");
    QTest::newRow("click on the total box") << brands << u("click") << u("合计");
}

// The box goes with Esc, with the page and with the keyboard; it chooses nothing on the way.
void TestQuickFind::closing() {
    QFETCH(QString, focusBefore);
    QFETCH(QString, how);
    QFETCH(QString, focusAfter);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    ChoiceListView* brands = f.brands(ComponentCategory::Xk);
    click(brands, 0); // models listed, so that a stray key would choose one
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    QWidget* start = f.find<QWidget>(focusBefore);
    start->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(focusedOn(start));
    if (how.startsWith(u("Esc, loading")) || how == u("Esc at once")) {
        press(Qt::Key_Down);
        QVERIFY(!brands->isEnabled());
        QCOMPARE(QApplication::focusWidget(), nullptr);
    }

    if (how == u("Esc at once")) {
        // Open and closed before the load can end: the keyboard waits for the list, as before.
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f.box()->isVisible() && focusedOn(f.text()));
        press(Qt::Key_Escape);
        QVERIFY(!brands->isEnabled());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    } else {
        QVERIFY(search(f, u("RTX")));
        QVERIFY(f.results()->model()->rowCount() > 0);
        if (how.startsWith(u("Esc"))) {
            press(Qt::Key_Escape);
        } else if (how == u("Ctrl+PageDown")) {
            press(Qt::Key_PageDown, Qt::ControlModifier);
            QCOMPARE(f.pages()->currentIndex(), categoryInfo(ComponentCategory::Xk).tabPage + 1);
        } else if (how == u("tab")) {
            const int next = categoryInfo(ComponentCategory::Xk).tabPage + 1;
            QTabBar* tabs = f.pages()->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(next).center());
            QCOMPARE(f.pages()->currentIndex(), next);
        } else {
            QTest::mouseClick(f.find<QLineEdit>(u("合计")), Qt::LeftButton);
        }
    }
    QVERIFY(!f.box()->isVisible());
    if (focusAfter == u("before")) {
        QVERIFY(focusedOn(start));
    } else if (focusAfter == u("new page")) {
        QVERIFY(QApplication::focusWidget() != nullptr &&
                f.pages()->currentWidget()->isAncestorOf(QApplication::focusWidget()));
    } else {
        QVERIFY(focusedOn(f.find<QWidget>(focusAfter)));
    }
    QTest::qWait(2 * QuickFind::kTypingPauseMs);
    QVERIFY(!f.box()->isVisible());
    QVERIFY(!f.models(ComponentCategory::Xk)->currentIndex().isValid());
    for (ComponentCategory c : canonicalOrder()) {
        QVERIFY(f.selection.get(c).isEmpty());
    }
    // Open again: empty, nothing listed.
    f.pages()->setCurrentIndex(categoryInfo(ComponentCategory::Xk).tabPage);
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.box()->isVisible());
    QVERIFY(f.text()->text().isEmpty());
    QCOMPARE(f.results()->model()->rowCount(), 0);
}

void TestQuickFind::typingFastSendsOneStatement_data() {
    QTest::addColumn<int>("gapMs"); // between two keys
    QTest::newRow("all at once") << 0;
    // A fast typist; well inside the pause a search waits for, however busy the machine.
    QTest::newRow("keys 30 ms apart") << 30;
}

// The typing line's own menu (right button: paste and the like) takes the keyboard for a while; the box
// stays open meanwhile, and the keyboard comes back to it.
void TestQuickFind::contextMenuKeepsTheBox() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(focusedOn(f.text()));
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), f.text()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.text(), &menuEvent);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr && QApplication::activePopupWidget()->isVisible());
    QTest::qWait(50);
    QVERIFY(f.box()->isVisible());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(f.box()->isVisible());
    QTRY_VERIFY(focusedOn(f.text()));
    type(u("RTX"));
    QCOMPARE(f.text()->text(), u("RTX"));
    QVERIFY(f.box()->isVisible());
}

// Typing a word sends one statement, for the whole word, not one a key.
void TestQuickFind::typingFastSendsOneStatement() {
    QFETCH(int, gapMs);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    QSignalSpy started(f.quickFind(), &QuickFind::searchStarted);
    QSignalSpy shown(f.quickFind(), &QuickFind::resultsShown);
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(f.text(), u("RTX 5090"), Qt::NoModifier, gapMs);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().first().toByteArray() == "RTX 5090", kLoadTimeoutMs);
    // Stalls of a busy machine between two keys may let one or two more through, never one a key.
    QVERIFY2(started.count() <= (gapMs == 0 ? 1 : 3), qPrintable(QString::number(started.count())));
    QCOMPARE(started.last().first().toByteArray(), QByteArray("RTX 5090"));
    QTest::qWait(3 * QuickFind::kTypingPauseMs);
    const int sent = started.count();
    // Deleting the text lists nothing and sends nothing.
    f.text()->selectAll();
    press(Qt::Key_Backspace);
    QCOMPARE(f.results()->model()->rowCount(), 0);
    QTest::qWait(3 * QuickFind::kTypingPauseMs);
    QCOMPARE(started.count(), sent);
    // A character no catalogue text can hold: nothing found, and nothing sent.
    f.text()->insert(u("RTX \U0001F600"));
    QTest::qWait(3 * QuickFind::kTypingPauseMs);
    QCOMPARE(started.count(), sent);
    QCOMPARE(f.hint(), u("没有找到"));
}

// Text typed while a search runs: the rows of the overtaken search never show, the later text's do.
void TestQuickFind::overtakenRowsAreDropped() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    QuickFind* quickFind = f.quickFind();
    QSignalSpy started(quickFind, &QuickFind::searchStarted);
    QSignalSpy shown(quickFind, &QuickFind::resultsShown);
    // More keys the moment the first search starts, before its rows can come back.
    bool typedMore = false;
    connect(quickFind, &QuickFind::searchStarted, this, [&] {
        if (!typedMore) {
            typedMore = true;
            QTest::keyClicks(f.text(), u(" 5090"));
        }
    });
    press(Qt::Key_F, Qt::ControlModifier);
    type(u("RTX"));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kLoadTimeoutMs);
    QCOMPARE(started.count(), 2); // the second once the first has ended
    QCOMPARE(started.at(0).first().toByteArray(), QByteArray("RTX"));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toByteArray(), QByteArray("RTX 5090"));
    const auto found = findParts(demoSettings(), ComponentCategory::Xk, "RTX 5090", {});
    QVERIFY(found.size() < findParts(demoSettings(), ComponentCategory::Xk, "RTX", {}).size());
    QCOMPARE(listed(f.results()), expectedRows(found));
    QTest::qWait(3 * QuickFind::kTypingPauseMs);
    QCOMPARE(shown.count(), 1);
}

// Enter typed straight after the text chooses the first part found once the rows are in.
void TestQuickFind::enterBeforeTheRowsAreIn() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Cpu, 2));
    QSignalSpy done(f.quickFind(), &QuickFind::choiceFinished);
    press(Qt::Key_F, Qt::ControlModifier);
    type(u("9800X3D"));
    press(Qt::Key_Return);
    QVERIFY(f.box()->isVisible()); // waiting for the rows
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kLoadTimeoutMs);
    QCOMPARE(done.first().first().toBool(), true);
    QVERIFY(!f.box()->isVisible());
    const auto found = findParts(demoSettings(), ComponentCategory::Cpu, "9800X3D", f.platform());
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(f.selection.get(ComponentCategory::Cpu),
             (PartChoice{found[0].row.model, found[0].row.price, found[0].row.warranty,
                         PartIdentity{{}, f.platform(), found[0].row.picture}}));
    QCOMPARE(f.models(ComponentCategory::Cpu)->currentText(1), found[0].row.model);
}

// A part picked whose brand the brand list no longer holds (the catalogue changed after the window listed
// its brands): nothing is chosen, and the box comes back with the same text, searched again, saying so until
// the text changes.
void TestQuickFind::pickNoLongerListed() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    const auto found = findParts(demoSettings(), ComponentCategory::Xk, "RTX 50", {});
    QVERIFY(found.size() >= 2);
    const QByteArray gone = found[0].brand;
    ChoiceListView* brands = f.brands(ComponentCategory::Xk);
    std::vector<ChoiceRow> kept;
    for (int r = 0; r < brands->rowCount(); ++r) {
        if (brands->rowText(r, 0) != gone) {
            kept.push_back(makeChoiceRow({brands->rowText(r, 0)}));
        }
    }
    QVERIFY(int(kept.size()) == brands->rowCount() - 1);
    brands->clearRows();
    brands->appendRows(kept);

    QVERIFY(search(f, u("RTX 50")));
    QCOMPARE(listed(f.results()), expectedRows(found));
    QSignalSpy done(f.quickFind(), &QuickFind::choiceFinished);
    QSignalSpy shown(f.quickFind(), &QuickFind::resultsShown);
    press(Qt::Key_Return); // the first row, of the brand gone
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), kLoadTimeoutMs);
    QCOMPARE(done.first().first().toBool(), false);
    QVERIFY(f.box()->isVisible());
    QVERIFY(focusedOn(f.text()));
    QCOMPARE(f.text()->text(), u("RTX 50"));
    QCOMPARE(f.hint(), QuickFind::kPickMissed);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kLoadTimeoutMs);
    QCOMPARE(shown.last().first().toByteArray(), QByteArray("RTX 50"));
    QCOMPARE(f.hint(), QuickFind::kPickMissed + u("；找到%1个").arg(found.size()));
    for (ComponentCategory c : canonicalOrder()) {
        QVERIFY(f.selection.get(c).isEmpty());
    }
    QVERIFY(!brands->currentIndex().isValid());

    // Typing on: the word goes with the text it was about.
    type(u("6"));
    QTRY_VERIFY_WITH_TIMEOUT(shown.last().first().toByteArray() == QByteArray("RTX 506"), kLoadTimeoutMs);
    QVERIFY2(!f.hint().contains(QuickFind::kPickMissed), qPrintable(f.hint()));
}

void TestQuickFind::searchOutcomeReported_data() {
    QTest::addColumn<bool>("catalogueStopped");
    QTest::newRow("catalogue running") << false;
    QTest::newRow("catalogue stopped") << true;
}

// Each search's outcome goes to the window's report of failed loads. With the catalogue stopped the box
// lists nothing, says nothing, and Enter chooses nothing.
void TestQuickFind::searchOutcomeReported() {
    QFETCH(bool, catalogueStopped);
    Fixture f(catalogueStopped ? offline() : deploymentDefaults());
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    QList<std::optional<LoadError>> reports;
    int started = 0;
    f.quickFind()->setReportStart([&] {
        ++started;
        return [&](const std::optional<LoadError>& error) { reports << error; };
    });
    QVERIFY(search(f, u("RTX")));
    QCOMPARE(started, 1);
    QCOMPARE(reports.size(), 1);
    if (!catalogueStopped) {
        QVERIFY(!reports[0].has_value());
        QVERIFY(f.results()->model()->rowCount() > 0);
        return;
    }
    QVERIFY(reports[0].has_value());
    QCOMPARE(reports[0]->port, TextToInteger(kClosedPort));
    QCOMPARE(f.results()->model()->rowCount(), 0);
    QVERIFY(f.hint().isEmpty());
    QSignalSpy done(f.quickFind(), &QuickFind::choiceFinished);
    press(Qt::Key_Return);
    QTest::qWait(3 * QuickFind::kTypingPauseMs);
    QVERIFY(done.isEmpty());
    QVERIFY(f.box()->isVisible());
    QVERIFY(!f.brands(ComponentCategory::Xk)->currentIndex().isValid());
    for (ComponentCategory c : canonicalOrder()) {
        QVERIFY(f.selection.get(c).isEmpty());
    }
}

// The window's own wiring: a search that fails shows in the status bar beside the greeting, as a failed load does,
// and a search that works afterwards takes the message away.
void TestQuickFind::failedSearchInTheStatusBar() {
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.openPage(ComponentCategory::Xk, 0));
    auto* failure = f.window->findChild<QLabel*>(u("状态条错误"));
    QVERIFY(failure != nullptr);
    QVERIFY(failure->isHidden());
    auto* port = f.window->findChild<QLineEdit*>(u("服务器端口框"));
    const QString demoPort = port->text();
    port->setText(QString::fromLatin1(kClosedPort)); // every load reads the boxes as it starts
    QVERIFY(search(f, u("RTX")));
    QTRY_VERIFY(failure->isVisible());
    // The server is named in the tooltip; the status bar says it in plain words.
    QVERIFY2(failure->toolTip().contains(u(":") + QString::fromLatin1(kClosedPort)), qPrintable(failure->toolTip()));
    QCOMPARE(f.results()->model()->rowCount(), 0);

    port->setText(demoPort);
    QVERIFY(search(f, u("GTX")));
    QTRY_VERIFY(failure->isHidden());
}

QTEST_MAIN(TestQuickFind)
#include "tst_quick_find.moc"
