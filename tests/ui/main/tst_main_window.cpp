// The main window against the demo catalogue and web server.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/picture_fetch.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/gbk.h"
#include "ui/common/gbk_label.h"
#include "ui/common/value_mark.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/picture_fetcher.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

using namespace velnor;

namespace {

// Upper bound in milliseconds for each QTRY wait on a catalogue load, a picture fetch or the
// start-up notice. QTRY polls and returns as soon as its condition holds, so a passing run seldom
// waits this long; only a hang or a very slow server uses it up.
constexpr int kLoadTimeoutMs = 15000;
// Nothing listens here on the test machine: connections are refused at once.
constexpr const char* kClosedPort = "1";

// Decodes a UTF-8 literal, so the Chinese object names and texts written in this file compare
// against QString values. Texts the window keeps as GBK bytes go through gbk, fromGbk and toGbk
// instead.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Calls `then` whenever `watched` gets an event of `type`.
class OnEvent : public QObject {
public:
    // The filter stays installed for the whole life of this object, so a local OnEvent watches
    // until the end of the enclosing test. The callback runs synchronously, before the watched
    // object itself handles the event.
    OnEvent(QObject* watched, QEvent::Type type, std::function<void()> then) : m_type(type), m_then(std::move(then)) {
        watched->installEventFilter(this);
    }

protected:
    // Returning false lets every event go on to the watched object, so the filter only observes.
    // m_then runs on each matching event, not just the first; a caller that wants only the first
    // must guard itself, as shopPageWaitsForTheLists does with its optional.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) {
            m_then();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_then;
};

// A window with its own program state, built as the program builds it.
struct Fixture {
    // Members are initialised in declaration order, so selection and shared already exist when
    // MainWindow is built with them. Because window is declared last, it is also destroyed first,
    // before the state it was handed.
    explicit Fixture(const Deployment& deployment = deploymentDefaults())
        : window(std::make_unique<MainWindow>(deployment, selection, shared)) {
        window->show();
    }
    // Looks a child up by object name and type. A missing name, or a child of another type, ends
    // the whole run through qFatal instead of returning null, so callers may use the pointer
    // directly.
    template <typename T> T* find(const char* name) const {
        T* child = window->findChild<T*>(u(name));
        if (child == nullptr) {
            qFatal("no control %s", name);
        }
        return child;
    }
    ChoiceListView* list(const char* name) const { return find<ChoiceListView>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    // isHidden reads the label's own hidden state. The answer is therefore the same whether or not
    // the tab page holding the "数据加载" label is current, which lets tests poll it from any page.
    bool startupDone() const { return label("数据加载")->isHidden(); }
    // The picture of the category's last choice has come, or will not.
    bool pictureSettled(ComponentCategory category) const {
        // True once the fetcher has nothing pending for the category, whether a picture arrived or
        // the fetch failed. Tests wait on this before they check whether the picture label holds a
        // pixmap.
        return !window->findChild<PictureFetcher*>()->isFetching(category);
    }

    // The per-category choices the window records. Tests read it with get and empty an entry with
    // clear, then compare against PartChoice values.
    SelectionState selection;
    // Texts the window hands on to the info pages and the quote editor: window title, status texts
    // and the info page address, all as GBK bytes.
    SharedTexts shared;
    std::unique_ptr<MainWindow> window;
};

// Builds connection settings from the same deployment defaults the window starts with; the port
// goes through TextToInteger. Tests use it to query the catalogue directly and compare the answer
// with what the window shows.
ConnectionSettings demoSettings() {
    const Deployment d = deploymentDefaults();
    return ConnectionSettings{d.dbHost, d.dbAccount, d.dbPassword, TextToInteger(d.dbPort)};
}

// Collects one column of every row, in order, as raw bytes. Tests use it to compare whole lists
// and to find a brand's row with indexOf, which gives -1 when the brand is absent.
QList<QByteArray> column(const ChoiceListView* list, int col) {
    QList<QByteArray> out;
    for (int r = 0; r < list->rowCount(); ++r) {
        out << list->rowText(r, col);
    }
    return out;
}

// Copies the catalogue's brand list into a QList, so that QCOMPARE against column() compares
// values of the same type.
QList<QByteArray> brandsOf(ComponentCategory category) {
    QList<QByteArray> out;
    for (const QByteArray& brand : loadBrands(demoSettings(), category)) {
        out << brand;
    }
    return out;
}

// The row counts are compared first, so the loop cannot index past the expected rows. Only the
// first four columns are checked (price, model, warranty, picture name); the mark columns that
// boards and CPUs carry are checked elsewhere.
void compareModels(const ChoiceListView* list, const std::vector<ModelRow>& rows) {
    QCOMPARE(list->rowCount(), int(rows.size()));
    for (int r = 0; r < list->rowCount(); ++r) {
        QCOMPARE(list->rowText(r, 0), rows[size_t(r)].price);
        QCOMPARE(list->rowText(r, 1), rows[size_t(r)].model);
        QCOMPARE(list->rowText(r, 2), rows[size_t(r)].warranty);
        QCOMPARE(list->rowText(r, 3), rows[size_t(r)].picture);
    }
}

// A failing QVERIFY here returns only from this helper, and the calling test goes on running. This
// is why callers of chooseBrandAndWait check QTest::currentTestFailed before going further.
void choose(ChoiceListView* list, int row) {
    QVERIFY(list->chooseRow(row));
}

// visualRect is in viewport coordinates, which is where the tests send their mouse clicks
// (list->viewport()).
QPoint rowCenter(const ChoiceListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Puts rows in without the catalogue: each list of cells becomes a ChoiceRow through
// makeChoiceRow. Clearing first makes the fed rows replace anything a loader put in. Boards take
// six cells and CPUs five, the last ones being their marks.
void feedRows(ChoiceListView* list, const QList<QList<QByteArray>>& rows) {
    std::vector<ChoiceRow> choiceRows;
    for (const QList<QByteArray>& cells : rows) {
        choiceRows.push_back(makeChoiceRow(cells));
    }
    list->clearRows();
    list->appendRows(choiceRows);
}

// An empty answer within 2000 ms counts as down. Tests that need real pictures then skip instead
// of failing.
bool webServerUp() {
    return !fetchUrl(deploymentDefaults().pictureServer + "/zel_zel.htm", 2000).isEmpty();
}

// The first model of the demo catalogue with a picture: category, brand and its model rows.
struct DemoBrand {
    // The category the brand was searched in.
    ComponentCategory category;
    // Empty when no brand of the category had enough models.
    QByteArray brand;
    // The brand's model rows as the catalogue returns them, in catalogue order.
    std::vector<ModelRow> models;
};
// Walks the brands in catalogue order and returns the first one with at least three models;
// brandThenModel picks row 1 and needs another row beside it. When no brand qualifies it returns
// an empty brand and an empty list, which callers catch with QVERIFY(!demo.models.empty()).
DemoBrand firstBrandWithModels(ComponentCategory category) {
    for (const QByteArray& brand : loadBrands(demoSettings(), category)) {
        auto models = loadModels(demoSettings(), category, brand);
        if (models.size() >= 3) {
            return {category, brand, models};
        }
    }
    return {category, {}, {}};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it creates the QApplication. Qt WebEngine needs shared
    // OpenGL contexts set at exactly that point, because the window holds web views.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Qt Test runs each slot once for every row its _data sibling adds, fetching that row's values
    // with QFETCH.
    void initTestCase();
    void startupFillsEveryListInCatalogueOrder();
    void startupWithCatalogueUnreachable();
    void installationValuesReachTheForm();
    void shopPageWaitsForTheLists_data();
    void shopPageWaitsForTheLists();
    void formPlacement_data();
    void formPlacement();
    void fixedTexts_data();
    void fixedTexts();
    void listColumns_data();
    void listColumns();
    void brandThenModel();
    void pictureClearedWhenNotServed_data();
    void pictureClearedWhenNotServed();
    void totalFromPriceTexts_data();
    void totalFromPriceTexts();
    void arrowKeysChooseEachRowAndTheChosenRowAgain();
    void deleteTakesThePartOut();
    void listsSayWhatTheyHold();
    void choiceWithoutSelectedRowReadsEmptyTexts();
    void focusAloneChoosesNothing_data();
    void focusAloneChoosesNothing();
    void pagesOutOfReach_data();
    void pagesOutOfReach();
    void bytesThatAreNotGbkPassUnchanged();
    void markupInCatalogueTextsIsShownAsText();
    void platformChoiceResetsBoardAndCpu();
    void boardHint_data();
    void boardHint();
    void cpuHint_data();
    void cpuHint();
    void demoBrands_data();
    void demoBrands();
    void demoModelRows_data();
    void demoModelRows();
    void loadingFlagsOnlyTheLastMarkCompletes_data();
    void loadingFlagsOnlyTheLastMarkCompletes();
    void loadingFlagsSeenByTheLastOfConcurrentLoaders();
    void infoButtonsOpenTheirPage_data();
    void infoButtonsOpenTheirPage();
    void editorButtonOpensTheQuoteEditor();
    void partsWithoutPriceNoted();
    void noDisplayOutputNoted_data();
    void noDisplayOutputNoted();
};

// Runs once before any test. When it fails, Qt Test runs none of the tests, so an unreachable demo
// catalogue gives one clear failure instead of many timeouts.
void TestMainWindow::initTestCase() {
    initCatalogueLibrary();
    QVERIFY2(!loadPlatforms(demoSettings()).empty(), "the demo catalogue is not reachable");
}

void TestMainWindow::startupFillsEveryListInCatalogueOrder() {
    Fixture f;
    // Start-up texts are in place before any loader has finished.
    const QByteArray status = gbk("您好：欢迎使用我们的[Velnor] 版本1.7 联系电话") + deploymentDefaults().shopPhone;
    // The status box shows the same text decoded from GBK, built from the fixed greeting followed
    // by the shop's phone number.
    QCOMPARE(f.find<QLineEdit>("状态条信息框")->text(), fromGbk(status));
    // The status bar's message is its first QLabel child, compared here with the same decoded
    // text.
    QCOMPARE(f.find<QStatusBar>("状态条")->findChild<QLabel*>()->text(), fromGbk(status));
    QCOMPARE(f.shared.statusTextForInfoPages, status);
    QCOMPARE(f.shared.statusTextForEditor, status);
    // The window title is shown decoded, while the shared copy stays as GBK bytes.
    QCOMPARE(f.window->windowTitle(), u("Velnor V1.7 网络版"));
    QCOMPARE(f.shared.windowTitle, gbk("Velnor V1.7 网络版"));
    // The summary rows' labels, one per category in canonical order.
    int k = 0;
    // Summary rows start at y 252 with a 19-pixel pitch; the same spacing appears in
    // formPlacement's rows for 主板型号 and 音箱保修.
    for (ComponentCategory category : canonicalOrder()) {
        // x 30 lies inside the label column, 10 pixels down centres on the row. For k = 0 the
        // point is (30, 262); for k = 2 it is (30, 300).
        const QPoint at(5 + 25, 252 + 19 * k++ + 10);
        // childAt returns the deepest widget at that point, so a null result or a widget that is
        // not a label fails the check.
        auto* label = qobject_cast<QLabel*>(f.window->childAt(at));
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), u(categoryInfo(category).summaryLabel));
    }
    // The server notes embed the catalogue host name between fixed lines.
    QCOMPARE(f.find<QPlainTextEdit>("编辑框5")->toPlainText(),
             u("使用MYSQL数据库。默认端口3306改为1433\n\n服务器绑定域名") + fromGbk(deploymentDefaults().dbHost) +
                 u("\n\n用户名权限只设置为select"));

    // The notice hides only after every start-up loader has finished.
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents(); // rows are posted before the notice is hidden; nothing may remain

    // Queried straight from the catalogue, so the list must match it row for row and in the same
    // order.
    const auto platforms = loadPlatforms(demoSettings());
    QVERIFY(platforms.size() > 1);
    ChoiceListView* platformList = f.list("平台列表框");
    QCOMPARE(platformList->rowCount(), int(platforms.size()));
    for (int r = 0; r < platformList->rowCount(); ++r) {
        QCOMPARE(platformList->rowText(r, 0), platforms[size_t(r)].platform);
        QCOMPARE(platformList->rowText(r, 1), platforms[size_t(r)].brief);
    }
    // Column 1 holds each platform's description; it stays hidden, and choosing a platform shows
    // it in the description box.
    QVERIFY(platformList->isColumnHidden(1));
    // Every brand list filled at start-up must match the catalogue exactly, and none may be empty.
    for (ComponentCategory category : startupBrandOrder()) {
        const QList<QByteArray> expected = brandsOf(category);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(column(f.list(categoryInfo(category).brandList), 0), expected);
    }
    // Loaded only by a platform choice, or never.
    QCOMPARE(f.list("主板品牌列表框")->rowCount(), 0);
    // Both lists must still be empty after start-up.
    QCOMPARE(f.list("超级列表框1")->rowCount(), 0);
    // CPU rows arrive only with a platform's load.
    QCOMPARE(f.list("cpu列表框")->rowCount(), 0);

    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    // 14 pages: page 0 for platforms, one page per category in tabOrder, and page 13 for settings.
    QCOMPARE(tabs->count(), 14);
    QCOMPARE(tabs->tabText(0), u("平台选择"));
    for (ComponentCategory category : tabOrder()) {
        QCOMPARE(tabs->tabText(categoryInfo(category).tabPage), u(categoryInfo(category).tabText));
    }
    QCOMPARE(tabs->tabText(13), u("系统信息"));
    QCOMPARE(tabs->currentIndex(), 0);
    // Pages 1 and 2 stay disabled until a platform has loaded; every other page up to 12 is
    // enabled.
    for (int page = 0; page < 13; ++page) {
        QVERIFY(tabs->isTabVisible(page));
        QCOMPARE(tabs->isTabEnabled(page), page != 1 && page != 2);
    }
    // The settings page exists but is never shown as a tab.
    QVERIFY(!tabs->isTabVisible(13));
    // A disabled page cannot be opened by the user.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* bar = tabs->findChild<QTabBar*>();
    // Clicks on the two disabled tabs leave page 0 current.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(tabs->currentIndex(), 0);
    // The click on page 3 proves the clicks themselves do land.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    QCOMPARE(tabs->currentIndex(), 3);
}

// With the port closed, every loader fails at once. The notice must still hide and the lists stay
// empty, and the settings box shows the configured port unchanged.
void TestMainWindow::startupWithCatalogueUnreachable() {
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = kClosedPort;
    Fixture f(deployment);
    QVERIFY(f.window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(f.list("平台列表框")->rowCount(), 0);
    for (ComponentCategory category : startupBrandOrder()) {
        QCOMPARE(f.list(categoryInfo(category).brandList)->rowCount(), 0);
    }
    QCOMPARE(f.find<QLineEdit>("服务器端口框")->text(), u(kClosedPort));
}

// What a shop's settings files set reaches the hidden page's boxes, the loads and the texts shown.
void TestMainWindow::installationValuesReachTheForm() {
    // Each field is set to a value unlike the defaults, so that a box still showing a default
    // cannot pass.
    Deployment d = deploymentDefaults();
    d.dbHost = "db.counter.example";
    d.dbAccount = "counter_only";
    d.dbPassword = "pass_word_of_18_ch";
    d.dbPort = "3307";
    // Port 1 refuses connections, yet the browser's URL must still be built from this address.
    d.pictureServer = "http://127.0.0.1:1";
    d.shopName = gbk("测试分店");
    d.shopPhone = "021-1111 2222";
    d.shopFax = "021-1111 2223";
    d.windowTitle = gbk("柜台一号 报价");
    d.statusText = gbk("欢迎光临测试分店");
    Fixture f(d);
    QCOMPARE(f.find<QLineEdit>("服务器地址框")->text(), u("db.counter.example"));
    QCOMPARE(f.find<QLineEdit>("服务器帐号框")->text(), u("counter_only"));
    QCOMPARE(f.find<QLineEdit>("服务器密码框")->text(), u("pass_word_of_18_ch"));
    QCOMPARE(f.find<QLineEdit>("服务器端口框")->text(), u("3307"));
    QCOMPARE(f.find<QLineEdit>("软件标题框")->text(), u("柜台一号 报价"));
    QCOMPARE(f.find<QLineEdit>("状态条信息框")->text(), u("欢迎光临测试分店"));
    // The settings read back from the form turn the port text "3307" into the number 3307.
    const ConnectionSettings settings = f.window->connectionSettings();
    QCOMPARE(settings.host, d.dbHost);
    QCOMPARE(settings.account, d.dbAccount);
    QCOMPARE(settings.password, d.dbPassword);
    QCOMPARE(settings.port, 3307);
    QCOMPARE(f.window->windowTitle(), u("柜台一号 报价"));
    QCOMPARE(f.shared.windowTitle, d.windowTitle);
    QCOMPARE(f.find<QStatusBar>("状态条")->findChild<QLabel*>()->text(), u("欢迎光临测试分店"));
    QCOMPARE(f.shared.statusTextForInfoPages, d.statusText);
    QCOMPARE(f.shared.statusTextForEditor, d.statusText);
    // The shop label holds rich text; QTextDocument reduces it to plain text, with its line breaks
    // becoming newlines.
    QTextDocument shop;
    shop.setHtml(f.label("透明标签1")->text());
    QCOMPARE(shop.toPlainText(), u("测试分店\n电话021-1111 2222\n传真021-1111 2223"));
    QVERIFY(f.find<QPlainTextEdit>("编辑框5")->toPlainText().contains(u("服务器绑定域名db.counter.example")));
    // QTRY, because the browser gets its URL only after the lists are filled.
    QTRY_COMPARE(f.find<QWebEngineView>("超文本浏览框2")->url(), QUrl(u("http://127.0.0.1:1/zel_zel.htm")));
}

// Row true uses the real catalogue; row false points the window at a local server that never
// speaks.
void TestMainWindow::shopPageWaitsForTheLists_data() {
    QTest::addColumn<bool>("catalogueAnswers");
    QTest::newRow("catalogue answers") << true;
    // Accepts connections and never sends the server greeting: the lists stay empty, the notice shown.
    QTest::newRow("catalogue never answers") << false;
}

// silent is declared before the fixture, so it is destroyed after the window. The port therefore
// stays open, with connections held, for as long as the loaders wait on it.
void TestMainWindow::shopPageWaitsForTheLists() {
    QFETCH(bool, catalogueAnswers);
    QTcpServer silent;
    Deployment deployment = deploymentDefaults();
    if (!catalogueAnswers) {
        // Listening is enough: the kernel completes the connections and nothing is ever sent back.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        deployment.dbPort = QByteArray::number(silent.serverPort());
    }
    Fixture f(deployment);
    auto* browser = f.find<QWebEngineView>("超文本浏览框2");
    // The engine starts with the view's page and holds the GUI thread meanwhile: when the notice hides, the
    // view must have no page yet. A catalogue that never answers holds the page back only for a while.
    std::optional<bool> pageWhenNoticeHid;
    // The callback records only the first Hide, so a later hide cannot overwrite the answer.
    OnEvent noticeHidden(f.label("数据加载"), QEvent::Hide, [&] {
        if (!pageWhenNoticeHid) {
            pageWhenNoticeHid = browser->findChild<QWebEnginePage*>() != nullptr;
        }
    });
    // The spy is created before waiting, so a load that starts early is still counted.
    QSignalSpy loadStarted(browser, &QWebEngineView::loadStarted);
    // With a silent catalogue the browser page still loads in time, while the notice stays up.
    QTRY_VERIFY_WITH_TIMEOUT(!loadStarted.isEmpty(), kLoadTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(browser->url(), QUrl(QString::fromLatin1(deployment.pictureServer + "/zel_zel.htm")),
                              kLoadTimeoutMs);
    // When the catalogue answers, the notice must have hidden while the view still had no page of
    // its own.
    if (catalogueAnswers) {
        QVERIFY(f.startupDone());
        QVERIFY2(pageWhenNoticeHid.has_value(), "the notice hid unseen");
        QVERIFY2(!*pageWhenNoticeHid, "the browser had its page before the lists were filled");
    } else {
        // The silent catalogue keeps the loaders waiting, so start-up never completes within the
        // test.
        QVERIFY(!f.startupDone());
    }
}

// Each row gives a control's top-left and size in pixels, measured in the window or, for controls
// on a page, in the tab control.
void TestMainWindow::formPlacement_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // in the window, or in the tab control for controls on a page
    QTest::addColumn<bool>("onPage");
    // The control's name doubles as the data tag, so a failure names the control.
    const auto row = [](const char* name, QRect r, bool onPage) { QTest::newRow(name) << u(name) << r << onPage; };
    row("光驱选择夹", {5, 5, 780, 222}, false);
    row("金额大写", {54, 481, 300, 20}, false);
    row("合计", {353, 481, 79, 20}, false);
    row("超文本浏览框2", {438, 232, 345, 300}, false);
    row("最新通知", {3, 510, 90, 26}, false);
    row("优惠信息", {94, 510, 90, 26}, false);
    row("关于我们", {184, 510, 90, 26}, false);
    row("编辑器", {329, 510, 100, 26}, false);
    row("主板型号", {54, 252, 300, 20}, false);
    row("cpu价格", {353, 271, 40, 20}, false);
    // 252 + 19 * 11 = 461: the twelfth summary row, in the warranty column.
    row("音箱保修", {392, 252 + 19 * 11, 40, 20}, false);
    row("平台列表框", {4, 27, 170, 175}, true);
    row("平台说明框", {174, 27, 260, 175}, true);
    row("数据加载", {451, 37, 312, 48}, true);
    row("标签20", {588, 111, 177, 55}, true);
    row("透明标签1", {589, 175, 170, 40}, true);
    row("硬盘品牌列表框", {4, 27, 120, 175}, true);
    row("标签9", {581, 27, 190, 190}, true);
    row("cpu列表框", {124, 27, 450, 175}, true);
    row("主板标签1", {2, 205, 570, 15}, true);
}

// The window is fixed at 800 by 590, and each control must sit exactly at its stated place.
void TestMainWindow::formPlacement() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(bool, onPage);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(f.window->size(), QSize(800, 590));
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    // Pages are laid out when shown.
    for (int page = 0; page < 13; ++page) {
        if (tabs->isTabEnabled(page)) {
            tabs->setCurrentIndex(page);
        }
    }
    tabs->setCurrentIndex(0);
    QWidget* w = f.window->findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    // mapTo needs an ancestor: page controls are measured in the tab control, the others in the
    // window.
    const QPoint topLeft = onPage ? w->mapTo(tabs, QPoint(0, 0)) : w->mapTo(f.window.get(), QPoint(0, 0));
    QCOMPARE(QRect(topLeft, w->size()), place);
}

// Texts set when the window is built, each checked against the control with that name.
void TestMainWindow::fixedTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* text) { QTest::newRow(name) << u(name) << u(text); };
    row("分类b", "分类");
    row("型号b", "型号");
    row("价格b", "价格");
    row("保修b", "保修");
    row("标签b13", "金 额");
    row("透明标签8", "请选择CPU平台：");
    row("数据加载", "数据加载中...");
    row("说明", "注明：需要先挑选CPU平台之后，主板跟CPU选项页才可以挑选。");
    row("标签14", "状态条信息");
    row("标签15", "服务器地址");
    row("标签16", "服务器用户");
    row("标签17", "服务器密码");
    row("标签18", "服务器端口");
    row("软件标题", "软件标题");
    row("标签19", "服务器说明");
    row("最新通知", "最 新 通 知");
    row("优惠信息", "优 惠 信 息");
    row("关于我们", "关 于 我 们");
    row("编辑器", "清单编辑器");
    row("软件标题框", "Velnor V1.7 网络版");
}

// The catalogue port is closed, so no load can change any of these texts.
void TestMainWindow::fixedTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = kClosedPort;
    Fixture f(deployment);
    QWidget* w = f.window->findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    // The widget's type decides which text is read; anything that is neither a label nor a button
    // is taken as a line edit.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->text(), text);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), text);
    } else {
        QCOMPARE(qobject_cast<QLineEdit*>(w)->text(), text);
    }
}

// Width 0 marks a hidden column, whose width is not checked.
void TestMainWindow::listColumns_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths"); // 0: hidden
    const QStringList model{u("价 格"), u("型    号"), u("保 修"), u("图片")};
    const QList<int> modelWidths{55, 320, 55, 0};
    // Two columns: the platform name 170 wide and the hidden description.
    QTest::newRow("平台列表框") << u("平台列表框") << QStringList{u("请选择平台"), u("说明")} << QList<int>{170, 0};
    // Brand lists of these categories have one column 103 wide.
    for (const char* name : {"主板品牌列表框", "显卡品牌列表框", "机箱品牌列表框", "电源品牌列表框", "显示器品牌列表框",
                             "键鼠品牌列表框", "音箱品牌列表框", "散热器品牌列表框"}) {
        QTest::newRow(name) << u(name) << QStringList{u("品牌选择")} << QList<int>{103};
    }
    // These brand lists, 超级列表框1 among them, have one column 120 wide.
    for (const char* name : {"硬盘品牌列表框", "内存品牌列表框", "光驱品牌列表框", "超级列表框1"}) {
        QTest::newRow(name) << u(name) << QStringList{u("品牌选择")} << QList<int>{120};
    }
    // Every model list has price, model, warranty and a hidden picture-name column. Zb lists get
    // two hidden mark columns and Cpu lists one, matching the six- and five-cell rows other tests
    // feed them.
    for (ComponentCategory category : tabOrder()) {
        const char* name = categoryInfo(category).modelList;
        QStringList headers = model;
        QList<int> widths = modelWidths;
        if (category == ComponentCategory::Zb) {
            headers << u("主板集显") << u("显卡接口");
            widths << 0 << 0;
        } else if (category == ComponentCategory::Cpu) {
            headers << u("cpu集显");
            widths << 0;
        }
        QTest::newRow(name) << u(name) << headers << widths;
    }
}

// The catalogue port is closed, so the checked columns are the ones the window sets up, whether or
// not rows arrive.
void TestMainWindow::listColumns() {
    QFETCH(QString, name);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = kClosedPort;
    Fixture f(deployment);
    auto* list = f.window->findChild<ChoiceListView*>(name);
    QVERIFY(list != nullptr);
    // The column count must equal the header count; this also keeps headers[c] and widths[c] in
    // range below.
    QCOMPARE(list->columnCount(), int(headers.size()));
    for (int c = 0; c < list->columnCount(); ++c) {
        QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(list->isColumnHidden(c), widths[c] == 0);
        if (widths[c] != 0) {
            QCOMPARE(list->columnWidth(c), widths[c]);
        }
    }
}

// Needs the web server, because the chosen model's picture must really arrive.
void TestMainWindow::brandThenModel() {
    if (!webServerUp()) {
        QSKIP("the demo web server is not running");
    }
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    // Found by querying the catalogue directly, before anything is chosen in the window.
    const DemoBrand demo = firstBrandWithModels(ComponentCategory::Xk);
    QVERIFY(!demo.models.empty());
    ChoiceListView* brands = f.list("显卡品牌列表框");
    ChoiceListView* models = f.list("显卡列表框");
    QLabel* picture = f.label("标签3");

    // The brand's row is located by its text in the window's own list.
    choose(brands, int(column(brands, 0).indexOf(demo.brand)));
    // The brand list is disabled as soon as the brand is chosen, and enabled again when its models
    // have arrived.
    QVERIFY(!brands->isEnabled()); // until its models are in
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    compareModels(models, demo.models);
    // The picture-name column and any column after it stay hidden.
    for (int c = 3; c < models->columnCount(); ++c) {
        QVERIFY(models->isColumnHidden(c));
    }

    // Row 1 exists because firstBrandWithModels asks for at least three models.
    choose(models, 1);
    const ModelRow& row = demo.models[1];
    QCOMPARE(labelBytes(f.label("显卡价格")), row.price);
    QCOMPARE(labelBytes(f.label("显卡型号")), row.model);
    QCOMPARE(labelBytes(f.label("显卡保修")), row.warranty);
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(ComponentCategory::Xk), kLoadTimeoutMs);
    QVERIFY2(!picture->pixmap().isNull(), "the model's picture is shown");
    // Only one part is chosen, so the total is its price read as a number and written back: a
    // price of "1299" gives a total of "1299".
    QCOMPARE(toGbk(f.find<QLineEdit>("合计")->text()), NumberToText(TextToNumber(row.price)));
    QCOMPARE(toGbk(f.label("金额大写")->text()), AmountInCapitals(TextToNumber(row.price)));
    QVERIFY(!f.label("金额大写")->text().isEmpty());
    // With where it came from, so that a kept quote finds it again.
    QCOMPARE(f.selection.get(ComponentCategory::Xk),
             (PartChoice{row.model, row.price, row.warranty, PartIdentity{demo.brand, {}, row.picture}}));

    // Another brand: models replaced, picture cleared, the earlier choice kept everywhere else.
    const int other = demo.brand == brands->rowText(0, 0) ? 1 : 0;
    // other is row 1 when the demo brand sits in row 0, else row 0, so a different brand is always
    // chosen.
    choose(brands, other);
    // The picture clears at the click, before the new brand's models have loaded.
    QVERIFY(picture->pixmap().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    // The new brand's models come from the same query the window uses, compared row by row.
    compareModels(models, loadModels(demoSettings(), ComponentCategory::Xk, brands->rowText(other, 0)));
    // The part chosen under the first brand stays in its label, in the selection and in the total.
    QCOMPARE(labelBytes(f.label("显卡型号")), row.model);
    QCOMPARE(f.selection.get(ComponentCategory::Xk).modelText, row.model);
    QCOMPARE(toGbk(f.find<QLineEdit>("合计")->text()), NumberToText(TextToNumber(row.price)));
}

// Three ways a picture fails to arrive: the server is down, the server answers with a 404 page, or
// the row names no picture.
void TestMainWindow::pictureClearedWhenNotServed_data() {
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QByteArray>("pictureName");
    QTest::newRow("web server down") << true << QByteArray("xk/any.png");
    QTest::newRow("no such picture (404 page)") << false << QByteArray("xk/no-such-picture.png");
    QTest::newRow("no picture name") << false << QByteArray();
}

// Each case first shows a good picture, so a pixmap that is null afterwards must have been cleared
// and not simply never set.
void TestMainWindow::pictureClearedWhenNotServed() {
    QFETCH(bool, serverDown);
    QFETCH(QByteArray, pictureName);
    if (!webServerUp()) {
        QSKIP("the demo web server is not running");
    }
    Deployment deployment = deploymentDefaults();
    const DemoBrand demo = firstBrandWithModels(ComponentCategory::Xk);
    QVERIFY(!demo.models.empty());
    Fixture f(deployment);
    ChoiceListView* models = f.list("显卡列表框");
    const ModelRow& good = demo.models[0];
    // The second row carries the data row's picture name with made-up price, model and warranty.
    feedRows(models,
             {{good.price, good.model, good.warranty, good.picture}, {"199", "bad picture row", "1y", pictureName}});
    // Row 0 has a real picture, and the next line proves it was shown.
    choose(models, 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(ComponentCategory::Xk), kLoadTimeoutMs);
    QVERIFY(!f.label("标签3")->pixmap().isNull());

    // A second window, whose picture server refuses connections, gets only the good row.
    if (serverDown) {
        deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
        // down lives in this nested scope, so it is destroyed at the return, before f.
        Fixture down(deployment);
        ChoiceListView* downModels = down.list("显卡列表框");
        feedRows(downModels, {{good.price, good.model, good.warranty, good.picture}});
        choose(downModels, 0);
        QTRY_VERIFY_WITH_TIMEOUT(down.pictureSettled(ComponentCategory::Xk), kLoadTimeoutMs);
        // The failed fetch leaves the picture empty, while the model, the total and the selection
        // are set all the same.
        QVERIFY(down.label("标签3")->pixmap().isNull());
        QCOMPARE(labelBytes(down.label("显卡型号")), good.model);
        QCOMPARE(toGbk(down.find<QLineEdit>("合计")->text()), NumberToText(TextToNumber(good.price)));
        QCOMPARE(down.selection.get(ComponentCategory::Xk).modelText, good.model);
        return;
    }
    // Moving from the good row to the bad one must clear the picture already shown.
    choose(models, 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(ComponentCategory::Xk), kLoadTimeoutMs);
    QVERIFY(f.label("标签3")->pixmap().isNull());
    QCOMPARE(labelBytes(f.label("显卡型号")), QByteArray("bad picture row"));
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("199"));
    // Rows fed directly carry no brand, so the identity holds only the picture name.
    QCOMPARE(f.selection.get(ComponentCategory::Xk),
             (PartChoice{"bad picture row", "199", "1y", PartIdentity{{}, {}, pictureName}}));
}

// Price texts that do not read as plain numbers count as 0 in the total.
void TestMainWindow::totalFromPriceTexts_data() {
    QTest::addColumn<QByteArray>("diskPrice");
    QTest::addColumn<QByteArray>("memoryPrice");
    QTest::addColumn<QByteArray>("cardPrice");
    QTest::addColumn<QString>("total");
    // 100 + 0 + 250.5 = 350.5.
    QTest::newRow("100, empty, 250.5") << QByteArray("100") << QByteArray() << QByteArray("250.5") << u("350.5");
    // "abc" counts as 0 and the empty price as 0, so 0 + 12 + 0 = 12.
    QTest::newRow("letters count as 0") << QByteArray("abc") << QByteArray("12") << QByteArray() << u("12");
    // Full-width "１００" counts as 100 and "-" as 0, so 100 + 0.25 + 0 = 100.25.
    QTest::newRow("full-width digits") << gbk("１００") << QByteArray("0.25") << QByteArray("-") << u("100.25");
}

// One fed row per list, each chosen, and then one total over the three prices.
void TestMainWindow::totalFromPriceTexts() {
    QFETCH(QByteArray, diskPrice);
    QFETCH(QByteArray, memoryPrice);
    QFETCH(QByteArray, cardPrice);
    QFETCH(QString, total);
    Deployment deployment = deploymentDefaults();
    // The fed rows name a picture, so the picture server is pointed at a refused port.
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    const struct {
        const char* list;
        const char* priceLabel;
        ComponentCategory category;
        QByteArray price;
    } rows[] = {{"硬盘列表框", "硬盘价格", ComponentCategory::Yp, diskPrice},
                {"内存列表框", "内存价格", ComponentCategory::Nc, memoryPrice},
                {"显卡列表框", "显卡价格", ComponentCategory::Xk, cardPrice}};
    for (const auto& r : rows) {
        feedRows(f.list(r.list), {{r.price, "model", "3y", "p.png"}});
        choose(f.list(r.list), 0);
        // The price is shown and recorded as it is, whatever it is.
        QCOMPARE(labelBytes(f.label(r.priceLabel)), r.price);
        QCOMPARE(f.selection.get(r.category).priceText, r.price);
    }
    QCOMPARE(f.find<QLineEdit>("合计")->text(), total);
    const QString capitals = f.label("金额大写")->text();
    QVERIFY(!capitals.isEmpty());
    // The capitals are compared with AmountInCapitals of the expected total, read back as a
    // number.
    QCOMPARE(toGbk(capitals), AmountInCapitals(TextToNumber(toGbk(total))));
}

// Arrow keys, clicks, Space and Enter each emit choiceMade; spy.count() tracks how many choices
// were made.
void TestMainWindow::arrowKeysChooseEachRowAndTheChosenRowAgain() {
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    // The case page must be current, or the list could not take clicks at row positions.
    tabs->setCurrentIndex(categoryInfo(ComponentCategory::Jx).tabPage);
    ChoiceListView* models = f.list("机箱列表框");
    // The rows have empty picture names, so no fetch is started.
    feedRows(models, {{"10", "first", "1y", ""}, {"20", "second", "2y", ""}, {"30", "third", "3y", ""}});
    QSignalSpy spy(models, &ChoiceListView::choiceMade);

    // A click selects and chooses at once.
    QTest::mouseClick(models->viewport(), Qt::LeftButton, {}, rowCenter(models, 0));
    // A single click both selects the row and chooses it: one signal.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.selection.get(ComponentCategory::Jx).modelText, QByteArray("first"));

    // Down from row 0 chooses row 1 without any further key.
    QTest::keyClick(models, Qt::Key_Down);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f.selection.get(ComponentCategory::Jx).modelText, QByteArray("second"));
    QTest::keyClick(models, Qt::Key_Down);
    QCOMPARE(spy.count(), 3);
    // The three-value PartChoice leaves the identity at its default, matching a fed row with no
    // picture name.
    QCOMPARE(f.selection.get(ComponentCategory::Jx), (PartChoice{"third", "30", "3y"}));
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("30"));

    // The chosen row again, by a click, Space or Enter: chosen again, so that an entry the quote editor cleared
    // comes back.
    const struct {
        const char* how;
        std::function<void()> act;
    } again[] = {{"click", [&] { QTest::mouseClick(models->viewport(), Qt::LeftButton, {}, rowCenter(models, 2)); }},
                 {"Space", [&] { QTest::keyClick(models, Qt::Key_Space); }},
                 {"Enter", [&] { QTest::keyClick(models, Qt::Key_Return); }}};
    // Three choices so far: one click and two Down keys.
    int expected = 3;
    for (const auto& a : again) {
        // The entry is emptied before each action, so finding it restored proves the action chose
        // the row again.
        f.selection.clear(ComponentCategory::Jx);
        a.act();
        QVERIFY2(spy.count() == ++expected, a.how);
        QVERIFY2((f.selection.get(ComponentCategory::Jx) == PartChoice{"third", "30", "3y"}), a.how);
    }

    // Emptying the list raises nothing.
    models->clearRows();
    // Clearing the rows emits no signal and leaves the labels as they were.
    QCOMPARE(spy.count(), expected);
    QCOMPARE(labelBytes(f.label("机箱型号")), QByteArray("third"));
}

// Delete on a model list takes its category's part out of the quote: summary row, picture, hint, total, the
// selection, and so the editor's line at its next tick. The row stays where it was: the arrow keys go on from
// it, and Enter brings the part back.
void TestMainWindow::deleteTakesThePartOut() {
    // Both ports are refused, so only fed rows exist and no picture ever arrives.
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = kClosedPort;
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    ChoiceListView* cases = f.list("机箱列表框");
    ChoiceListView* boards = f.list("主板列表框");
    feedRows(cases, {{"100", "case A", "1y", "a.png"}, {"200", "case B", "2y", "b.png"}});
    // A board whose first mark is "a" gets a hint, which the later Delete on the board must clear.
    feedRows(boards, {{"900", "board", "3y", "", "a", ""}});
    choose(cases, 0);
    choose(boards, 0);
    // 100 for case A plus 900 for the board gives 1000.
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("1000"));
    QVERIFY(!f.label("主板标签1")->text().isEmpty());
    // The editor button opens the quote editor as a separate top-level window.
    QTest::mouseClick(f.window->findChild<QPushButton*>(u("编辑器")), Qt::LeftButton);
    QWidget* editor = nullptr;
    // The editor is recognised as the visible top-level window, other than the main window, that
    // has a 机箱型号 label.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != f.window.get() && w->isVisible() && w->findChild<QLabel*>(u("机箱型号")) != nullptr) {
            editor = w;
        }
    }
    QVERIFY(editor != nullptr);
    // Closed however the test ends: the editor is one per program.
    const std::unique_ptr<QWidget, void (*)(QWidget*)> closeEditor(editor, [](QWidget* w) { w->close(); });
    QLabel* editorLine = editor->findChild<QLabel*>(u("机箱型号"));
    // The editor copies the selection on its own ticks, so its line is awaited and not read at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(labelBytes(editorLine), QByteArray("case A"), 5000);

    // The page must be current and the list focused, or the keys go elsewhere.
    tabs->setCurrentIndex(categoryInfo(ComponentCategory::Jx).tabPage);
    cases->setFocus();
    // A picture shown for the case, which must go with it.
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(ComponentCategory::Jx), kLoadTimeoutMs);
    QPixmap shown(40, 40);
    shown.fill(Qt::red);
    f.label("标签7")->setPixmap(shown);
    QSignalSpy choices(cases, &ChoiceListView::choiceMade);
    // Delete empties the case's labels, picture, total share and selection entry without emitting
    // choiceMade.
    QTest::keyClick(cases, Qt::Key_Delete);
    for (const char* name : {"机箱型号", "机箱价格", "机箱保修"}) {
        QVERIFY2(f.label(name)->text().isEmpty(), name);
    }
    QVERIFY(f.label("标签7")->pixmap().isNull());
    // 1000 - 100 = 900.
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("900"));
    QCOMPARE(toGbk(f.label("金额大写")->text()), AmountInCapitals(900));
    QVERIFY(f.selection.get(ComponentCategory::Jx).isEmpty());
    QCOMPARE(f.selection.get(ComponentCategory::Zb), (PartChoice{"board", "900", "3y"}));
    // The current row stays at 0 while its texts read empty, as for a current row that is not
    // selected.
    QCOMPARE(cases->currentIndex().row(), 0);
    QVERIFY(cases->currentText(1).isEmpty());
    QCOMPARE(choices.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(editorLine->text().isEmpty(), 5000);

    // Return chooses the current row again, bringing case A back: 900 + 100 = 1000.
    QTest::keyClick(cases, Qt::Key_Return);
    QCOMPARE(f.selection.get(ComponentCategory::Jx),
             (PartChoice{"case A", "100", "1y", PartIdentity{{}, {}, "a.png"}}));
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("1000"));
    // After Delete, Down still moves on from row 0 and chooses case B.
    QTest::keyClick(cases, Qt::Key_Delete);
    QTest::keyClick(cases, Qt::Key_Down);
    QCOMPARE(f.selection.get(ComponentCategory::Jx),
             (PartChoice{"case B", "200", "2y", PartIdentity{{}, {}, "b.png"}}));

    // The board's graphics hint goes with it (its page open as after a platform's load).
    tabs->setTabEnabled(categoryInfo(ComponentCategory::Zb).tabPage, true);
    // The board's page is enabled by hand, since no platform is loaded in this test.
    tabs->setCurrentIndex(categoryInfo(ComponentCategory::Zb).tabPage);
    QTest::keyClick(boards, Qt::Key_Delete);
    QVERIFY(f.label("主板标签1")->text().isEmpty());
    QVERIFY(f.selection.get(ComponentCategory::Zb).isEmpty());
    // Case B at 200 plus the board at 900 made 1100; deleting the board leaves 200.
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("200"));
}

// A brand's model list says it is loading (the models of the brand before gone), and once loaded that the brand
// has no models; clicking the chosen brand, or F5 on its page, loads its models again.
void TestMainWindow::listsSayWhatTheyHold() {
    // The picture server is refused so that model choices start no fetches; the catalogue is the
    // real one.
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The window must be active so that F5, sent later to the window, is handled.
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    ChoiceListView* brands = f.list("光驱品牌列表框");
    ChoiceListView* models = f.list("光驱列表框");
    // The brand that demoBrands_data lists with no models.
    const int empty = int(column(brands, 0).indexOf(gbk("建兴")));
    // full is whichever of rows 0 and 1 is not the empty brand.
    const int full = empty == 0 ? 1 : 0;
    QVERIFY(empty >= 0);
    // With no brand chosen, the model list shows no placeholder.
    QVERIFY(models->placeholderText().isEmpty()); // nothing chosen yet

    QVERIFY(brands->chooseRow(full));
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    QVERIFY(models->rowCount() > 0);
    QVERIFY(models->placeholderText().isEmpty());

    // At the choice, the earlier brand's rows go at once and the loading text appears.
    QVERIFY(brands->chooseRow(empty));
    QCOMPARE(models->rowCount(), 0);
    QCOMPARE(models->placeholderText(), u("正在加载…"));
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    QCOMPARE(models->rowCount(), 0);
    // Once the load ends with no rows, the placeholder says the brand has no models.
    QCOMPARE(models->placeholderText(), u("暂无型号"));

    // Loaded again: by a click on the chosen brand, and by F5 on its page.
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    tabs->setCurrentIndex(categoryInfo(ComponentCategory::Gq).tabPage);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // A click on the brand that is already chosen starts its load again, disabling the list.
    QTest::mouseClick(brands->viewport(), Qt::LeftButton, {}, rowCenter(brands, empty));
    QVERIFY(!brands->isEnabled());
    QCOMPARE(models->placeholderText(), u("正在加载…"));
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    // F5 with this page current reloads the chosen brand.
    QTest::keyClick(f.window.get(), Qt::Key_F5);
    QVERIFY(!brands->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
    QCOMPARE(models->placeholderText(), u("暂无型号"));
}

// A row that is current but not selected reads as no choice at all.
void TestMainWindow::choiceWithoutSelectedRowReadsEmptyTexts() {
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    ChoiceListView* models = f.list("电源列表框");
    feedRows(models, {{"300", "psu", "5y", ""}, {"400", "psu2", "5y", ""}});
    choose(models, 0);
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("300"));
    // The focus moves to another row without selecting it.
    models->selectionModel()->setCurrentIndex(models->model()->index(1, 0), QItemSelectionModel::Clear);
    // Once the current row moves without selection, the power supply's labels empty and its price
    // leaves the total.
    QCOMPARE(labelBytes(f.label("电源型号")), QByteArray());
    QCOMPARE(labelBytes(f.label("电源价格")), QByteArray());
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("0"));
    QVERIFY(f.selection.get(ComponentCategory::Dy).isEmpty());
}

// Two ways focus reaches the platform list without any click on a row.
void TestMainWindow::focusAloneChoosesNothing_data() {
    QTest::addColumn<bool>("bySwitchingPage");
    QTest::newRow("tab key into the list") << false;
    QTest::newRow("back to the page from a list on another page") << true;
}

// Choosing a platform would start a platform load and open pages 1 and 2, so the checks below
// detect any choice made by focus alone.
void TestMainWindow::focusAloneChoosesNothing() {
    QFETCH(bool, bySwitchingPage);
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = kClosedPort;
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    ChoiceListView* platforms = f.list("平台列表框");
    // Rows fed by hand replace whatever start-up loaded, which here is nothing because the port is
    // closed.
    feedRows(platforms, {{"P1", "first"}, {"P2", "second"}});
    QSignalSpy spy(platforms, &ChoiceListView::choiceMade);

    // Focus goes to a list on another page, and switching back to page 0 hands focus to the
    // platform list.
    if (bySwitchingPage) {
        tabs->setCurrentIndex(categoryInfo(ComponentCategory::Xk).tabPage);
        f.list("显卡品牌列表框")->setFocus(Qt::MouseFocusReason);
        tabs->setCurrentIndex(0);
    } else {
        platforms->setFocus(Qt::TabFocusReason);
    }
    // Lets any queued reaction to the focus change run before the counts are read.
    QTest::qWait(50);
    // No row was chosen, so no platform is loaded and its pages stay closed.
    QCOMPARE(spy.count(), 0);
    QVERIFY(platforms->hasFocus());
    QVERIFY(platforms->isEnabled());
    QVERIFY(!tabs->isTabEnabled(1));
    QVERIFY(!tabs->isTabEnabled(2));

    // The arrow key then chooses the first row, selected.
    QTest::keyClick(platforms, Qt::Key_Down);
    // Down with no current row chooses the first row and selects it.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(platforms->currentText(0), QByteArray("P1"));
    // The description box and page 1 update when the platform's load ends. With the catalogue port
    // closed that load ends quickly, and the page still opens.
    QTRY_COMPARE(toGbk(f.find<QPlainTextEdit>("平台说明框")->toPlainText()), QByteArray("first"));
    QTRY_VERIFY_WITH_TIMEOUT(tabs->isTabEnabled(1), kLoadTimeoutMs);
}

// Catalogue texts may contain tags and ampersands, and the labels must show them literally.
void TestMainWindow::markupInCatalogueTextsIsShownAsText() {
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    const QByteArray model = "<b>Fast</b> & <i>quiet</i>  fan";
    feedRows(f.list("散热器列表框"), {{"<u>99</u>", model, "<br>1y", ""}});
    choose(f.list("散热器列表框"), 0);
    for (const auto& [name, text] : {std::pair{"散热器型号", model}, std::pair{"散热器价格", QByteArray("<u>99</u>")},
                                     std::pair{"散热器保修", QByteArray("<br>1y")}}) {
        QLabel* label = f.label(name);
        // Plain text format makes the label show tags as characters.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(toGbk(label->text()), text);
        // The tooltip shows the whole text the same way, as a tooltip renders it; a price that is no number is
        // marked, its mark quoting the text just as plainly.
        const QString tip = label->toolTip();
        // The tooltip is rendered the way Qt renders it: as HTML when mightBeRichText says so,
        // else as plain text.
        QTextDocument shown;
        if (Qt::mightBeRichText(tip)) {
            shown.setHtml(tip);
        } else {
            shown.setPlainText(tip);
        }
        // Only the price fails to read as a number, so only its tooltip adds a second line quoting
        // the price.
        const QByteArray expected =
            name == std::string_view("散热器价格") ? text + "\n" + gbk("价格“<u>99</u>”不是数字，按 0 计算") : text;
        QCOMPARE(toGbk(shown.toPlainText()), expected);
    }
}

// Each key combination that moves between tabs, sent either to the tab control or to its tab bar.
void TestMainWindow::pagesOutOfReach_data() {
    QTest::addColumn<bool>("onTabBar"); // else on the tab control
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto ctrlShift = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    // The key travels as an int and is cast back to Qt::Key when the test sends it.
    QTest::newRow("Ctrl+Tab") << false << 0 << int(Qt::Key_Tab) << ctrl;
    QTest::newRow("Ctrl+Shift+Tab") << false << 0 << int(Qt::Key_Tab) << ctrlShift;
    QTest::newRow("Ctrl+Backtab") << false << 0 << int(Qt::Key_Backtab) << ctrlShift;
    QTest::newRow("Right on the tab strip") << true << 0 << int(Qt::Key_Right) << Qt::KeyboardModifiers();
    // Left starts from page 12, next to the hidden page 13.
    QTest::newRow("Left on the tab strip") << true << 12 << int(Qt::Key_Left) << Qt::KeyboardModifiers();
}

// The hidden settings page, which shows the catalogue's account and password, never comes up, and the
// motherboard and CPU pages not before a platform has loaded, whichever keys page through the tabs.
void TestMainWindow::pagesOutOfReach() {
    QFETCH(bool, onTabBar);
    QFETCH(int, startPage);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Deployment deployment = deploymentDefaults();
    deployment.dbPort = kClosedPort;
    Fixture f(deployment);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    tabs->setCurrentIndex(startPage);
    // Tab-strip keys go to the tab bar; the Ctrl combinations go to the tab control itself.
    QWidget* target = onTabBar ? static_cast<QWidget*>(tabs->tabBar()) : tabs;
    QSet<int> visited{startPage};
    // 2 * 14 = 28 presses, enough to wrap past both ends of the tabs.
    for (int press = 0; press < 2 * tabs->count(); ++press) {
        QTest::keyClick(target, Qt::Key(key), modifiers);
        visited << tabs->currentIndex();
        QVERIFY2(tabs->currentIndex() != 13, "the hidden settings page came up");
        QVERIFY2(tabs->currentIndex() != 1 && tabs->currentIndex() != 2, "a page opened before its platform");
    }
    // At least one other page was reached, so the keys did move.
    QVERIFY(visited.size() > 1); // the keys do page through the others
}

// Bytes that do not form GBK characters are kept exactly in the selection, and shown as far as
// they decode.
void TestMainWindow::bytesThatAreNotGbkPassUnchanged() {
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    // A lone lead byte, a lead byte before an ASCII byte, and a byte GBK never uses.
    const QByteArray model("\x81 bad \xc4\x41 \xff end", 14);
    // A single byte, its length given explicitly.
    const QByteArray warranty("\xa3", 1);
    ChoiceListView* models = f.list("显示器列表框");
    // The picture name's length is given explicitly, so the byte array holds all six bytes.
    feedRows(models, {{"88", model, warranty, QByteArray("\xfe\x20.png", 6)}});
    // The bytes are shown as far as they decode.
    QVERIFY(models->model()->index(0, 1).data().toString().contains(u("bad")));
    // Choosing the row passes the bytes on unchanged to the selection, the label and the total.
    choose(models, 0);
    QCOMPARE(f.selection.get(ComponentCategory::Xsq),
             (PartChoice{model, "88", warranty, PartIdentity{{}, {}, QByteArray("\xfe\x20.png", 6)}}));
    QVERIFY(f.label("显示器型号")->text().contains(u("bad")));
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("88"));
}

// Needs the real catalogue: platform parts and boards are loaded for a real platform.
void TestMainWindow::platformChoiceResetsBoardAndCpu() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    ChoiceListView* platforms = f.list("平台列表框");
    QVERIFY(platforms->rowCount() > 1);
    // An earlier board, CPU and disk.
    feedRows(f.list("主板列表框"), {{"900", "old board", "3y", "", "a", ""}});
    // Board, CPU and disk are chosen from fed rows to give parts the platform change must remove.
    choose(f.list("主板列表框"), 0);
    feedRows(f.list("cpu列表框"), {{"1200", "old cpu", "1y", "", "a"}});
    choose(f.list("cpu列表框"), 0);
    feedRows(f.list("硬盘列表框"), {{"300", "disk", "5y", ""}});
    choose(f.list("硬盘列表框"), 0);
    // 900 + 1200 + 300 = 2400.
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("2400"));
    QVERIFY(!f.label("主板标签1")->text().isEmpty());
    QVERIFY(!f.label("CPU标签")->text().isEmpty());

    // The platform with the most CPUs, so the order check means something.
    int chosen = 0;
    size_t most = 0;
    // Each platform's parts are queried directly; the brand callback is ignored here.
    for (int r = 0; r < platforms->rowCount(); ++r) {
        const auto cpus = loadPlatformParts(demoSettings(), platforms->rowText(r, 0), [](std::vector<QByteArray>) {});
        if (cpus.size() > most) {
            most = cpus.size();
            chosen = r;
        }
    }
    // At least two CPUs, so that comparing their order means something and row 1 exists below.
    QVERIFY(most > 1);
    const QByteArray platform = platforms->rowText(chosen, 0);
    // Before a platform is chosen, the prompt label stands visible.
    QVERIFY(f.label("透明标签8")->isVisible()); // the prompt stands over the empty description box
    choose(platforms, chosen);
    // The platform list is disabled while its load runs.
    QVERIFY(!platforms->isEnabled());
    // Gone at the click, before the load's thread has run: a part put in while the platform loads (a quote
    // being opened) must not be wiped by a reset that comes later.
    QVERIFY(f.selection.get(ComponentCategory::Zb).isEmpty());
    // The CPU entry is emptied at the click, just like the board's.
    QVERIFY(f.selection.get(ComponentCategory::Cpu).isEmpty());
    QVERIFY(f.label("主板保修")->text().isEmpty());
    // The total leaves them out at once too, not only when the load ends (seconds on a slow server).
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("300"));
    auto* tabs = f.find<QTabWidget>("光驱选择夹");
    // The load has ended when the list is enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadTimeoutMs);

    // The description box shows the chosen platform's hidden second column.
    QCOMPARE(toGbk(f.find<QPlainTextEdit>("平台说明框")->toPlainText()), platforms->rowText(chosen, 1));
    QVERIFY(!platforms->rowText(chosen, 1).isEmpty());
    QVERIFY(!f.label("透明标签8")->isVisible());
    // Board brands arrive with the platform load, matching the catalogue.
    QCOMPARE(column(f.list("主板品牌列表框"), 0), brandsOf(ComponentCategory::Zb));
    std::vector<QByteArray> brandsSeen;
    // The CPU list must equal the platform's parts as the catalogue returns them.
    compareModels(f.list("cpu列表框"),
                  loadPlatformParts(demoSettings(), platform, [&](std::vector<QByteArray> b) { brandsSeen = b; }));
    // The board list stays empty until a board brand is chosen.
    QCOMPARE(f.list("主板列表框")->rowCount(), 0);
    // The board and CPU of the other platform leave the quote whole: warranties and selection entries too.
    for (const char* name :
         {"主板型号", "cpu型号", "主板价格", "cpu价格", "主板保修", "cpu保修", "主板标签1", "CPU标签"}) {
        QVERIFY2(f.label(name)->text().isEmpty(), name);
    }
    QVERIFY(f.selection.get(ComponentCategory::Zb).isEmpty());
    QVERIFY(f.selection.get(ComponentCategory::Cpu).isEmpty());
    // The disk, which has nothing to do with the platform, stays in the selection.
    QCOMPARE(f.selection.get(ComponentCategory::Yp), (PartChoice{"disk", "300", "5y"}));
    // Only the disk's 300 is left in the total.
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("300"));
    QVERIFY(tabs->isTabEnabled(1));
    QVERIFY(tabs->isTabEnabled(2));
    auto* bar = tabs->findChild<QTabBar*>();
    // Page 2 is enabled now, and a click opens it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(tabs->currentIndex(), 2);

    // A board brand lists that brand's boards of the chosen platform.
    ChoiceListView* boardBrands = f.list("主板品牌列表框");
    // Records whether any brand had boards, so the loop is not trivially empty.
    bool someBoards = false;
    for (int r = 0; r < boardBrands->rowCount(); ++r) {
        choose(boardBrands, r);
        // Each brand's choice disables the list until its boards arrive.
        QVERIFY(!boardBrands->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(boardBrands->isEnabled(), kLoadTimeoutMs);
        const auto boards = loadBoards(demoSettings(), boardBrands->rowText(r, 0), platform);
        compareModels(f.list("主板列表框"), boards);
        for (int b = 0; b < int(boards.size()); ++b) {
            // Columns 4 and 5 hold the board marks, mark1 and mark2.
            QCOMPARE(f.list("主板列表框")->rowText(b, 4), boards[size_t(b)].mark1);
            QCOMPARE(f.list("主板列表框")->rowText(b, 5), boards[size_t(b)].mark2);
        }
        someBoards = someBoards || !boards.empty();
    }
    QVERIFY(someBoards);

    // A board and a CPU keep where they came from: the board its brand and platform, the CPU its platform.
    for (int r = boardBrands->rowCount() - 1; r >= 0; --r) {
        // Searching from the last brand back, the first brand that has boards is chosen.
        const auto boards = loadBoards(demoSettings(), boardBrands->rowText(r, 0), platform);
        if (boards.empty())
            continue;
        choose(boardBrands, r);
        QTRY_VERIFY_WITH_TIMEOUT(boardBrands->isEnabled(), kLoadTimeoutMs);
        choose(f.list("主板列表框"), 0);
        // A board's identity holds its brand and the platform.
        QCOMPARE(f.selection.get(ComponentCategory::Zb),
                 (PartChoice{boards[0].model, boards[0].price, boards[0].warranty,
                             PartIdentity{boardBrands->rowText(r, 0), platform, boards[0].picture}}));
        break;
    }
    const auto cpus = loadPlatformParts(demoSettings(), platform, [](std::vector<QByteArray>) {});
    // Row 1 exists because the chosen platform has at least two CPUs.
    choose(f.list("cpu列表框"), 1);
    // A CPU's identity holds the platform and picture name but no brand.
    QCOMPARE(f.selection.get(ComponentCategory::Cpu),
             (PartChoice{cpus[1].model, cpus[1].price, cpus[1].warranty, PartIdentity{{}, platform, cpus[1].picture}}));
}

// Only a mark of exactly "a" counts: "A", "a " and "aa" all mean no.
void TestMainWindow::boardHint_data() {
    QTest::addColumn<QByteArray>("zbjx");
    QTest::addColumn<QByteArray>("xkjk");
    QTest::addColumn<QString>("hint");
    const QString integrated =
        u("所选主板集成显卡！不需要独立显卡就可以使用，为了更好性能，您也可以搭配一个独立显卡！");
    const QString connector =
        u("所选主板有带显卡接口，但没有集成显示核心！需要搭配带显示核心的CPU或者是搭配独立显卡！");
    const QString none = u("所选主板没有集成显卡，需要搭配独立显卡方可使用！");
    // A board with its own graphics gets the integrated hint, whatever the connector mark says.
    QTest::newRow("integrated, connector") << QByteArray("a") << QByteArray("a") << integrated;
    QTest::newRow("integrated only") << QByteArray("a") << QByteArray() << integrated;
    QTest::newRow("connector only") << QByteArray() << QByteArray("a") << connector;
    QTest::newRow("capital A is no") << QByteArray("A") << QByteArray("A") << none;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << none;
    QTest::newRow("a with a space is no") << QByteArray("a ") << QByteArray("aa") << none;
}

// The hint text follows from the board's two marks, and the CPU hint stays empty.
void TestMainWindow::boardHint() {
    QFETCH(QByteArray, zbjx);
    QFETCH(QByteArray, xkjk);
    QFETCH(QString, hint);
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    ChoiceListView* boards = f.list("主板列表框");
    // Row 0 always sets a hint, so row 1's hint, or the lack of one, must replace it.
    feedRows(boards, {{"1", "other", "", "", "a", "a"}, {"500", "board", "3y", "", zbjx, xkjk}});
    choose(boards, 0);
    choose(boards, 1);
    QCOMPARE(f.label("主板标签1")->text(), hint);
    QVERIFY(f.label("CPU标签")->text().isEmpty());
    QCOMPARE(f.selection.get(ComponentCategory::Zb), (PartChoice{"board", "500", "3y"}));
}

void TestMainWindow::cpuHint_data() {
    QTest::addColumn<QByteArray>("cpujx");
    QTest::addColumn<bool>("hinted");
    // Only lower-case "a" marks a CPU with graphics.
    QTest::newRow("a") << QByteArray("a") << true;
    QTest::newRow("A") << QByteArray("A") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// Choosing row 1 after row 0 must set the CPU hint, or clear the one row 0 left.
void TestMainWindow::cpuHint() {
    QFETCH(QByteArray, cpujx);
    QFETCH(bool, hinted);
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    ChoiceListView* cpus = f.list("cpu列表框");
    // The row before always hints, so an unhinted row must empty the label.
    feedRows(cpus, {{"1", "apu", "", "", "a"}, {"800", "cpu", "3y", "", cpujx}});
    choose(cpus, 0);
    choose(cpus, 1);
    const QString expected =
        hinted ? u("该CPU集成了显卡，只要搭配有显卡接口的主板就可使用。如要更好性能，可再搭配独立显卡！") : QString();
    QCOMPARE(f.label("CPU标签")->text(), expected);
    QVERIFY(f.label("主板标签1")->text().isEmpty());
    // One choice per category: the 800 replaces the 1, giving a total of 800.
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("800"));
}

// Chooses `brand` in the category's brand list and waits for its models.
static void chooseBrandAndWait(Fixture& f, ComponentCategory category, const QByteArray& brand) {
    // The brand is located by its text, and its row number goes into the failure message.
    ChoiceListView* brands = f.list(categoryInfo(category).brandList);
    const int row = int(column(brands, 0).indexOf(brand));
    QVERIFY2(row >= 0, brand.constData());
    choose(brands, row);
    QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadTimeoutMs);
}

// Each row names a category by its code, a brand and the number of models the demo catalogue holds
// for it.
void TestMainWindow::demoBrands_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("brand");
    QTest::addColumn<int>("models");
    // A brand with no models at all.
    QTest::newRow("brand with no models") << QByteArray("gq") << gbk("建兴") << 0;
    // A brand whose name contains a quote.
    QTest::newRow("brand with a quote") << QByteArray("srq") << QByteArray("O'Cool") << 5;
    QTest::newRow("six models") << QByteArray("xk") << gbk("七彩虹") << 6;
}

// Choosing a second brand replaces the model list but keeps the part chosen under the first brand.
void TestMainWindow::demoBrands() {
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, brand);
    QFETCH(int, models);
    // Dereferenced directly: the data rows use only codes categoryFromCode knows.
    const ComponentCategory category = *categoryFromCode(code);
    const CategoryInfo& info = categoryInfo(category);
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = QByteArray("http://127.0.0.1:") + kClosedPort;
    Fixture f(deployment);
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    // An earlier choice from the first brand stays whatever the next brand lists.
    ChoiceListView* brands = f.list(info.brandList);
    ChoiceListView* list = f.list(info.modelList);
    // first is whichever of rows 0 and 1 differs from the brand under test.
    const QByteArray first = brands->rowText(0, 0) == brand ? brands->rowText(1, 0) : brands->rowText(0, 0);
    chooseBrandAndWait(f, category, first);
    // The helper's QVERIFY returns only from the helper, so the test stops here by hand.
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(list->rowCount() > 0);
    choose(list, 0);
    const PartChoice earlier = f.selection.get(category);
    const QString total = f.find<QLineEdit>("合计")->text();

    chooseBrandAndWait(f, category, brand);
    if (QTest::currentTestFailed()) {
        return;
    }
    // The count comes from the data row and the rows from the catalogue, checked in that order.
    QCOMPARE(list->rowCount(), models);
    compareModels(list, loadModels(demoSettings(), category, brand));
    QCOMPARE(f.selection.get(category), earlier);
    QCOMPARE(labelBytes(f.label(info.modelLabel)), earlier.modelText);
    QCOMPARE(f.find<QLineEdit>("合计")->text(), total);
}

// Model rows whose data tests the load: picture names with spaces or Chinese characters, and a
// price or warranty that is NULL in the catalogue.
void TestMainWindow::demoModelRows_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("brand");
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<QByteArray>("warranty");
    QTest::newRow("picture name with spaces") << QByteArray("xk") << gbk("七彩虹") << QByteArray("4799") << gbk("3年");
    QTest::newRow("picture name in Chinese") << QByteArray("jx") << gbk("先马") << QByteArray("169") << gbk("1年");
    // A NULL price arrives as an empty text, and the row is found by that empty price.
    QTest::newRow("price NULL") << QByteArray("xsq") << gbk("三星") << QByteArray() << gbk("3年");
    QTest::newRow("warranty NULL") << QByteArray("yx") << gbk("飞利浦") << QByteArray("79") << QByteArray();
}

// Needs the web server, because the picture must arrive for these names.
void TestMainWindow::demoModelRows() {
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, brand);
    QFETCH(QByteArray, price);
    QFETCH(QByteArray, warranty);
    if (!webServerUp()) {
        QSKIP("the demo web server is not running");
    }
    const ComponentCategory category = *categoryFromCode(code);
    const CategoryInfo& info = categoryInfo(category);
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    chooseBrandAndWait(f, category, brand);
    if (QTest::currentTestFailed()) {
        return;
    }
    ChoiceListView* list = f.list(info.modelList);
    // The row is found by its price in column 0; the prices in the data rows pick out one model
    // each.
    const int row = int(column(list, 0).indexOf(price));
    QVERIFY(row >= 0);
    choose(list, row);
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(category), kLoadTimeoutMs);
    // On failure, the message names the picture that did not arrive.
    QVERIFY2(!f.label(info.pictureLabel)->pixmap().isNull(), list->rowText(row, 3).constData());
    QCOMPARE(labelBytes(f.label(info.priceLabel)), price);
    QCOMPARE(labelBytes(f.label(info.warrantyLabel)), warranty);
    QCOMPARE(f.selection.get(category),
             (PartChoice{list->rowText(row, 1), price, warranty, PartIdentity{brand, {}, list->rowText(row, 3)}}));
    QCOMPARE(toGbk(f.find<QLineEdit>("合计")->text()), NumberToText(TextToNumber(price)));
}

// The last entry of each row is the call expected to report completion.
void TestMainWindow::loadingFlagsOnlyTheLastMarkCompletes_data() {
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("start order") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The mark order does not matter: the eleventh distinct mark always completes.
    QTest::newRow("reverse") << QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("platforms last") << QList<int>{3, 7, 1, 10, 5, 9, 2, 8, 4, 6, 0};
    // Mark 4 set twice still leaves mark 10 as the last one set, so the repeated call reports
    // nothing.
    QTest::newRow("a mark set twice does not complete") << QList<int>{0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10};
}

void TestMainWindow::loadingFlagsOnlyTheLastMarkCompletes() {
    QFETCH(QList<int>, order);
    LoadingFlags flags;
    for (int i = 0; i < order.size(); ++i) {
        // markAndTest must return true exactly at the final call of the order.
        QCOMPARE(flags.markAndTest(order[i]), i == order.size() - 1);
    }
}

void TestMainWindow::loadingFlagsSeenByTheLastOfConcurrentLoaders() {
    // 200 rounds give the threads many chances to interleave differently.
    for (int round = 0; round < 200; ++round) {
        auto flags = std::make_shared<LoadingFlags>();
        // Atomic, because several threads may increment it at once.
        std::atomic<int> completions{0};
        std::vector<std::thread> loaders;
        for (int mark = 0; mark < LoadingFlags::kCount; ++mark) {
            // Each thread holds its own copy of the shared_ptr to the flags. completions is
            // captured by reference, and it outlives the threads because they are joined before it
            // is read.
            loaders.emplace_back([flags, mark, &completions] {
                if (flags->markAndTest(mark)) {
                    ++completions;
                }
            });
        }
        // All threads are joined before completions is read.
        for (std::thread& t : loaders) {
            t.join();
        }
        // At least one loader must see that all marks are set, whatever order they were set in.
        QVERIFY(completions >= 1);
    }
}

// Each info button opens the page at the picture server address followed by its path.
void TestMainWindow::infoButtonsOpenTheirPage_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("notices") << u("最新通知") << QByteArray("/zel_tz.htm");
    QTest::newRow("promotions") << u("优惠信息") << QByteArray("/zel_yh.htm");
    QTest::newRow("about us") << u("关于我们") << QByteArray("/zel_lx.htm");
}

void TestMainWindow::infoButtonsOpenTheirPage() {
    QFETCH(QString, button);
    QFETCH(QByteArray, path);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* push = f.window->findChild<QPushButton*>(button);
    QVERIFY(push != nullptr);
    // Texts changed after start-up do not reach the window: it shows those handed over at start-up.
    const QString status = f.find<QLineEdit>("状态条信息框")->text();
    f.find<QLineEdit>("状态条信息框")->setText(u("改过的状态"));
    // Edits made after start-up; the page must not show them.
    f.find<QLineEdit>("软件标题框")->setText(u("改过的标题"));
    QTest::mouseClick(push, Qt::LeftButton);
    // The address is the picture server followed by the row's path.
    QCOMPARE(f.shared.infoPageAddress, deploymentDefaults().pictureServer + path);
    QMainWindow* pages = nullptr;
    // The page window is found among the main window's children as a visible QMainWindow that is
    // itself a window.
    for (QMainWindow* w : f.window->findChildren<QMainWindow*>()) {
        if (w->isWindow() && w->isVisible()) {
            pages = w;
        }
    }
    QVERIFY(pages != nullptr);
    QVERIFY(pages->isModal());
    // The title handed over at start-up, not the edited one.
    QCOMPARE(pages->windowTitle(), u("Velnor V1.7 网络版"));
    QCOMPARE(pages->findChild<QStatusBar*>(u("状态条"))->findChild<QLabel*>()->text(), status);
    for (const char* name : {"最新通知", "优惠信息", "关于我们"}) {
        // The button of the page now shown is disabled on the page, and the other two are enabled.
        QCOMPARE(pages->findChild<QPushButton*>(u(name))->isEnabled(), u(name) != button);
    }
    pages->close();
}

void TestMainWindow::editorButtonOpensTheQuoteEditor() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Windows that already exist are excluded, so a new visible top-level window must be the
    // editor.
    const QWidgetList before = QApplication::topLevelWidgets();
    QTest::mouseClick(f.window->findChild<QPushButton*>(u("编辑器")), Qt::LeftButton);
    QWidget* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!before.contains(w) && w->isVisible()) {
            editor = w;
        }
    }
    QVERIFY(editor != nullptr);
    // The editor is not modal, so the main window stays usable beside it.
    QVERIFY(!editor->isModal());
    // The editor shows what the main window hands over.
    QCOMPARE(f.shared.statusTextForEditor, toGbk(f.find<QLineEdit>("状态条信息框")->text()));
    editor->close();
}

// A chosen part whose price is no plain number counts as what its start reads (价格电询 as 0, 1,299 as 1): its
// price is marked, and beside the total a note says how many such parts the quote holds.
void TestMainWindow::partsWithoutPriceNoted() {
    // Prices that do not read as plain numbers are counted, marked and listed beside the total.
    Fixture f;
    QLabel* note = f.label("无价提示");
    ChoiceListView* memory = f.list("内存列表框");
    ChoiceListView* cards = f.list("显卡列表框");
    // Row 0 has a price that reads as 0, row 1 a plain price of 300.
    feedRows(memory, {{gbk("价格电询"), "DDR5 32G", "1y", ""}, {"300", "DDR5 16G", "1y", ""}});
    // "1,299" reads only as far as the comma, giving 1.
    feedRows(cards, {{"1,299", "RTX 4060", "3y", ""}, {"2399", "RTX 4060 Ti", "3y", ""}});
    feedRows(f.list("硬盘列表框"), {{"399", "SN770", "5y", ""}});
    choose(f.list("硬盘列表框"), 0);
    // With only a plain price chosen, no note is shown, and the price tooltip is the plain label
    // tip.
    QVERIFY(note->isHidden());
    QCOMPARE(f.label("硬盘价格")->toolTip(), labelTextTip(u("399")));

    // The memory price counts as 0: total 399 + 0 = 399.
    choose(memory, 0);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), u("1 个配件没有明确价格，合计未全计入"));
    QLabel* memoryPrice = f.label("内存价格");
    QVERIFY2(memoryPrice->toolTip().contains(u("价格“价格电询”不是数字，按 0 计算")),
             qPrintable(memoryPrice->toolTip()));
    // The unplain price is coloured with the mark colour.
    QCOMPARE(memoryPrice->palette().color(QPalette::WindowText), kMarkText);
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("399"));

    // 399 + 0 + 1 = 400, and two parts are now noted.
    choose(cards, 0);
    QCOMPARE(note->text(), u("2 个配件没有明确价格，合计未全计入"));
    QVERIFY(note->toolTip().contains(u("内存：价格“价格电询”不是数字，按 0 计算")));
    QVERIFY(note->toolTip().contains(u("显卡：价格“1,299”按 1 计算")));
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("400"));

    // Choosing the 300 memory clears its mark and restores its plain tooltip.
    choose(memory, 1);
    QCOMPARE(note->text(), u("1 个配件没有明确价格，合计未全计入"));
    QCOMPARE(memoryPrice->toolTip(), labelTextTip(u("300")));
    QVERIFY(memoryPrice->palette().color(QPalette::WindowText) != kMarkText);
    // 399 + 300 + 2399 = 3098, with no part left unpriced.
    choose(cards, 1);
    QVERIFY(note->isHidden());
    QCOMPARE(f.find<QLineEdit>("合计")->text(), u("3098"));
}

// Each row combines board and CPU graphics marks with a graphics card or none, and gives the part
// of the note expected.
void TestMainWindow::noDisplayOutputNoted_data() {
    QTest::addColumn<QByteArray>("boardGraphics");  // zbjx
    QTest::addColumn<QByteArray>("boardConnector"); // xkjk
    QTest::addColumn<QByteArray>("cpuGraphics");    // cpujx, "-": no CPU chosen
    QTest::addColumn<bool>("card");
    QTest::addColumn<QString>("note"); // a part of it; empty: none
    QTest::newRow("neither has graphics")
        << QByteArray("") << QByteArray("a") << QByteArray("") << false << u("主板和CPU都没有集成显卡，也未选显卡");
    QTest::newRow("neither, and the board has no connector")
        << QByteArray("") << QByteArray("") << QByteArray("") << false << u("主板和CPU都没有集成显卡");
    QTest::newRow("CPU graphics on a board without connector")
        << QByteArray("") << QByteArray("") << QByteArray("a") << false << u("主板没有显卡接口，用不上CPU的集成显卡");
    QTest::newRow("CPU graphics on a board with connector")
        << QByteArray("") << QByteArray("a") << QByteArray("a") << false << QString();
    // A board with graphics gives no note, whatever the connector.
    QTest::newRow("board graphics") << QByteArray("a") << QByteArray("") << QByteArray("") << false << QString();
    QTest::newRow("neither, but a graphics card")
        << QByteArray("") << QByteArray("") << QByteArray("") << true << QString();
    // "-" skips the CPU: with no CPU chosen, nothing can yet be said.
    QTest::newRow("no CPU chosen yet") << QByteArray("") << QByteArray("") << QByteArray("-") << false << QString();
    QTest::newRow("a mark that is not \"a\" means no")
        << QByteArray("A") << QByteArray("a") << QByteArray("A") << false << u("主板和CPU都没有集成显卡");
}

// One note beside the total when the PC as quoted shows no picture; a platform change, which takes the board
// and CPU out of the quote, takes it away again.
void TestMainWindow::noDisplayOutputNoted() {
    // Needs the real catalogue: the platform load at the end must really run.
    QFETCH(QByteArray, boardGraphics);
    QFETCH(QByteArray, boardConnector);
    QFETCH(QByteArray, cpuGraphics);
    QFETCH(bool, card);
    QFETCH(QString, note);
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    QLabel* shown = f.label("显示提示");
    // One board whose marks come from the data row.
    feedRows(f.list("主板列表框"), {{"899", "B760M", "3y", "", boardGraphics, boardConnector}});
    choose(f.list("主板列表框"), 0);
    if (cpuGraphics != "-") {
        feedRows(f.list("cpu列表框"), {{"1099", "i5", "3y", "", cpuGraphics}});
        choose(f.list("cpu列表框"), 0);
    }
    if (card) {
        feedRows(f.list("显卡列表框"), {{"2399", "RTX 4060", "3y", ""}});
        choose(f.list("显卡列表框"), 0);
    }
    // No note expected: the label must be hidden, and the text it holds goes into the failure
    // message.
    if (note.isEmpty()) {
        QVERIFY2(shown->isHidden(), qPrintable(shown->text()));
        return;
    }
    QVERIFY(shown->isVisible());
    QVERIFY2(shown->text().contains(note), qPrintable(shown->text()));
    // Every note starts with the same fixed text, whatever the reason that follows.
    QVERIFY(shown->text().startsWith(u("无显示输出")));
    QVERIFY(!shown->toolTip().isEmpty());
    // Both notes fit on the line beside the total, clear of the browser pane, the buttons and the status bar.
    feedRows(f.list("内存列表框"), {{gbk("价格电询"), "DDR5 32G", "1y", ""}});
    // An unpriced part makes the second note appear beside the first.
    choose(f.list("内存列表框"), 0);
    // Lets the layout place both labels before they are measured.
    QCoreApplication::processEvents();
    QLabel* unpriced = f.label("无价提示");
    // Each note must lie inside the window, be at least as wide as its text needs, and stay clear
    // of the browser pane, the status bar and the editor button.
    for (QLabel* label : {unpriced, shown}) {
        QVERIFY(label->isVisible());
        const QRect inWindow(label->mapTo(f.window.get(), QPoint(0, 0)), label->size());
        QVERIFY2(f.window->rect().contains(inWindow), qPrintable(label->objectName()));
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(!inWindow.intersects(f.find<QWidget>("超文本浏览框2")->geometry()));
        QVERIFY(!inWindow.intersects(f.find<QStatusBar>("状态条")->geometry()));
        QVERIFY(!inWindow.intersects(f.find<QPushButton>("编辑器")->geometry()));
    }
    // The two notes must not overlap each other.
    QVERIFY(!unpriced->geometry().intersects(shown->geometry()));
    // A picture to look at, when asked for.
    if (const QString folder = qEnvironmentVariable("VELNOR_SCREENSHOT_DIR"); !folder.isEmpty()) {
        // The folder is created if missing, and each data row saves its own file named after its
        // tag.
        QDir().mkpath(folder);
        f.window->grab().save(
            QDir(folder).filePath(u("total-notes-") + QString::fromLatin1(QTest::currentDataTag()) + u(".png")));
    }

    // Choosing platform row 0 takes the board and CPU out, so the note must hide once the load
    // ends.
    choose(f.list("平台列表框"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.list("平台列表框")->isEnabled(), kLoadTimeoutMs);
    QVERIFY(shown->isHidden());
}

// QTEST_MAIN builds a full QApplication, which these window tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
