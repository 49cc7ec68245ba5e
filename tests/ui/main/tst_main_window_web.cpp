// The main window and the shop's web server: which choices clear which pictures, that a picture never holds the
// window and shows only while its choice is the latest, and what holds when the web server is stopped, wedged,
// slow, or serves the wrong things. The catalogue is the demo one throughout.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "catalogue/picture_fetch.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/gbk.h"
#include "ui/common/gbk_label.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/picture_fetcher.h"

#include "http_fault_server.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <deque>
#include <memory>

using namespace velnor;
using testing::HttpFaultServer;

namespace {

constexpr int kLoadTimeoutMs = 15000;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct Fixture {
    explicit Fixture(const Deployment& deployment)
        : window(std::make_unique<MainWindow>(deployment, selection, shared)) {
        window->show();
    }
    template <typename T> T* find(const char* name) const {
        T* child = window->findChild<T*>(u(name));
        if (child == nullptr) {
            qFatal("no control %s", name);
        }
        return child;
    }
    ChoiceListView* list(const char* name) const { return find<ChoiceListView>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    bool showsPicture(const char* name) const { return !label(name)->pixmap().isNull(); }
    bool startupDone() const { return label("数据加载")->isHidden(); }
    PictureFetcher* pictures() const { return window->findChild<PictureFetcher*>(); }
    bool pictureSettled(ComponentCategory category) const { return !pictures()->isFetching(category); }

    SelectionState selection;
    SharedTexts shared;
    std::unique_ptr<MainWindow> window;
};

// As a click on the row does.
void choose(ChoiceListView* list, int row) {
    list->setCurrentIndex(list->model()->index(row, 0));
}

// Chooses the row and waits until the list is enabled again, its load over.
bool chooseAndWait(ChoiceListView* list, int row) {
    choose(list, row);
    return QTest::qWaitFor([list] { return list->isEnabled(); }, kLoadTimeoutMs);
}

ConnectionSettings demoSettings() {
    const Deployment d = deploymentDefaults();
    return ConnectionSettings{d.dbHost, d.dbAccount, d.dbPassword, TextToInteger(d.dbPort)};
}

// Every load of a web view that ends, recorded from before the view can start one: a load that ends before the
// test looks for it is still seen. The page emits its start and its end in two events queued in that order, so
// listening to the page from its first start (the view has no page before) misses no end.
class LoadEnds : public QObject {
public:
    explicit LoadEnds(QWebEngineView* view) {
        connect(view, &QWebEngineView::loadStarted, this, [this, view] {
            if (m_page == nullptr) {
                m_page = view->page();
                connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
                    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
                        m_ends.push_back(info);
                    }
                });
            }
        });
    }
    // How the first load of `url` ended: empty when it succeeded with a page the server had, else what went
    // wrong; "load did not end" when it has not ended within the time.
    QString waitForEnd(const QUrl& url, int timeoutMs = 30000) const {
        const QWebEngineLoadingInfo* end = nullptr;
        const auto ended = [&] {
            for (const QWebEngineLoadingInfo& info : m_ends) {
                if (info.url() == url) {
                    end = &info;
                    return true;
                }
            }
            return false;
        };
        if (!QTest::qWaitFor(ended, timeoutMs)) {
            return u("load did not end");
        }
        const bool httpOk =
            end->errorDomain() == QWebEngineLoadingInfo::NoErrorDomain ||
            (end->errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && end->errorCode() < 400);
        if (end->status() == QWebEngineLoadingInfo::LoadSucceededStatus && httpOk && !end->isErrorPage()) {
            return {};
        }
        return QStringLiteral("%1 (code %2)").arg(end->errorString()).arg(end->errorCode());
    }

private:
    QWebEnginePage* m_page = nullptr;
    std::deque<QWebEngineLoadingInfo> m_ends; // a deque: what waitForEnd points at stays put as ends come in
};

} // namespace

Q_DECLARE_METATYPE(HttpFaultServer::Reply)
Q_DECLARE_METATYPE(velnor::ComponentCategory)

class TestMainWindowWeb : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void choicesClearPictures_data();
    void choicesClearPictures();
    void pictureServerFaults_data();
    void pictureServerFaults();
    void choicesDoNotWaitForPictures_data();
    void choicesDoNotWaitForPictures();
    void onlyTheLatestChoiceShowsItsPicture_data();
    void onlyTheLatestChoiceShowsItsPicture();
    void browserPaneFaults_data();
    void browserPaneFaults();
};

void TestMainWindowWeb::initTestCase() {
    initCatalogueLibrary();
    QVERIFY2(!loadPlatforms(demoSettings()).empty(), "the demo catalogue is not reachable");
    QVERIFY2(!fetchUrl(deploymentDefaults().pictureServer + "/zel_zel.htm").isEmpty(),
             "the demo web server is not reachable");
}

void TestMainWindowWeb::choicesClearPictures_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("boardPictureCleared");
    QTest::addColumn<bool>("cpuPictureCleared");
    QTest::newRow("another platform") << u("platform") << true << true;
    QTest::newRow("another motherboard brand") << u("board brand") << true << false;
}

// A motherboard and a CPU with their pictures, then another platform or another motherboard brand. The
// pictures go at the choice itself, before the load it starts has ended, and stay gone after it.
void TestMainWindowWeb::choicesClearPictures() {
    QFETCH(QString, action);
    QFETCH(bool, boardPictureCleared);
    QFETCH(bool, cpuPictureCleared);
    Fixture f(deploymentDefaults());
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    ChoiceListView* platforms = f.list("平台列表框");
    ChoiceListView* boardBrands = f.list("主板品牌列表框");
    ChoiceListView* boards = f.list("主板列表框");
    ChoiceListView* cpus = f.list("cpu列表框");
    QVERIFY(platforms->rowCount() > 1);

    // The first platform with CPUs and, under some brand, motherboards.
    int boardBrand = -1;
    for (int p = 0; p < platforms->rowCount() && boardBrand < 0; ++p) {
        QVERIFY(chooseAndWait(platforms, p));
        if (cpus->rowCount() == 0) {
            continue;
        }
        for (int b = 0; b < boardBrands->rowCount() && boardBrand < 0; ++b) {
            QVERIFY(chooseAndWait(boardBrands, b));
            if (boards->rowCount() > 0) {
                boardBrand = b;
            }
        }
    }
    QVERIFY2(boardBrand >= 0, "no platform in the demo catalogue has both motherboards and CPUs");
    choose(boards, 0);
    choose(cpus, 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(ComponentCategory::Zb) && f.pictureSettled(ComponentCategory::Cpu),
                             kLoadTimeoutMs);
    QVERIFY2(f.showsPicture("标签1"), boards->rowText(0, 3).constData());
    QVERIFY2(f.showsPicture("标签2"), cpus->rowText(0, 3).constData());

    ChoiceListView* changed = action == u("platform") ? platforms : boardBrands;
    const int current = changed->currentIndex().row();
    choose(changed, current == 0 ? 1 : 0);
    QCOMPARE(!f.showsPicture("标签1"), boardPictureCleared);
    QCOMPARE(!f.showsPicture("标签2"), cpuPictureCleared);
    QTRY_VERIFY_WITH_TIMEOUT(changed->isEnabled(), kLoadTimeoutMs);
    QCOMPARE(!f.showsPicture("标签1"), boardPictureCleared);
    QCOMPARE(!f.showsPicture("标签2"), cpuPictureCleared);
}

void TestMainWindowWeb::pictureServerFaults_data() {
    using Fault = HttpFaultServer::Fault;
    QTest::addColumn<HttpFaultServer::Reply>("reply");
    QTest::addColumn<bool>("shown");
    QTest::newRow("never answers") << HttpFaultServer::Reply{.fault = Fault::NeverAnswer} << false;
    QTest::newRow("silent after the head")
        << HttpFaultServer::Reply{.fault = Fault::SilentAfterHead, .body = testing::bmpPicture(8, 8)} << false;
    QTest::newRow("a page, not a picture")
        << HttpFaultServer::Reply{.body = "<html><body>not a picture</body></html>"} << false;
    QTest::newRow("bytes that are no format") << HttpFaultServer::Reply{.body = QByteArray(5000, '\x07')} << false;
    // A valid picture of 52 MB: past the cap, so never held whole and never shown, announced or not.
    const QByteArray huge = testing::bmpPicture(3600, 3600);
    QTest::newRow("50 MB picture") << HttpFaultServer::Reply{.body = huge} << false;
    QTest::newRow("50 MB picture, no length") << HttpFaultServer::Reply{.body = huge, .sendLength = false} << false;
    // Large but below the cap: shown.
    QTest::newRow("4 MB picture") << HttpFaultServer::Reply{.body = testing::bmpPicture(1024, 1024)} << true;
}

// Whatever the web server does, a model choice fills its summary row, the total and the selection at once, and
// shows a picture only when one came whole.
void TestMainWindowWeb::pictureServerFaults() {
    QFETCH(HttpFaultServer::Reply, reply);
    QFETCH(bool, shown);
    HttpFaultServer server(reply);
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = server.address();
    Fixture f(deployment);
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    ChoiceListView* brands = f.list("显卡品牌列表框");
    ChoiceListView* models = f.list("显卡列表框");
    QVERIFY(brands->rowCount() > 0);
    QVERIFY(chooseAndWait(brands, 0));
    QVERIFY(models->rowCount() > 0);
    // An earlier picture, which a failed fetch must not leave standing.
    QPixmap earlier(40, 40);
    earlier.fill(Qt::red);
    f.label("标签3")->setPixmap(earlier);

    choose(models, 0);
    QVERIFY(!f.showsPicture("标签3")); // not the picture of the choice before
    QTRY_VERIFY_WITH_TIMEOUT(f.pictureSettled(ComponentCategory::Xk), kPictureTimeoutMs + 5000);
    QCOMPARE(f.showsPicture("标签3"), shown);
    QCOMPARE(labelBytes(f.label("显卡价格")), models->rowText(0, 0));
    QCOMPARE(labelBytes(f.label("显卡型号")), models->rowText(0, 1));
    QCOMPARE(toGbk(f.find<QLineEdit>("合计")->text()), NumberToText(TextToNumber(models->rowText(0, 0))));
    QCOMPARE(f.selection.get(ComponentCategory::Xk).modelText, models->rowText(0, 1));
}

void TestMainWindowWeb::choicesDoNotWaitForPictures_data() {
    QTest::addColumn<bool>("answers");
    QTest::newRow("never answers") << false;
    QTest::newRow("answers once the choices are made") << true;
}

// A web server that takes the connection and answers nothing until the test lets it (or never): each arrow key
// chooses its model at once, the summary, total and selection following every key while the pictures are still
// being fetched. Once the server answers, the last choice's picture shows; a choice that waited for its picture
// would have given up on it by then. A server that never answers shows no picture.
void TestMainWindowWeb::choicesDoNotWaitForPictures() {
    QFETCH(bool, answers);
    HttpFaultServer server(HttpFaultServer::Reply{.body = testing::bmpPicture(16, 16), .held = true});
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = server.address();
    Fixture f(deployment);
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    ChoiceListView* brands = f.list("显卡品牌列表框");
    ChoiceListView* models = f.list("显卡列表框");
    int brand = 0;
    while (brand < brands->rowCount() && (chooseAndWait(brands, brand), models->rowCount() < 4)) {
        ++brand;
    }
    QVERIFY2(models->rowCount() >= 4, "no brand of graphics cards with four models in the demo catalogue");
    f.find<QTabWidget>("光驱选择夹")->setCurrentIndex(categoryInfo(ComponentCategory::Xk).tabPage);
    models->setFocus();
    QSignalSpy settled(f.pictures(), &PictureFetcher::settled);
    choose(models, 0);
    for (int row = 0; row < 4; ++row) {
        if (row > 0) {
            QTest::keyClick(models, Qt::Key_Down);
        }
        QCOMPARE(labelBytes(f.label("显卡型号")), models->rowText(row, 1));
        QCOMPARE(f.selection.get(ComponentCategory::Xk).modelText, models->rowText(row, 1));
        QCOMPARE(toGbk(f.find<QLineEdit>("合计")->text()), NumberToText(TextToNumber(models->rowText(row, 0))));
        QVERIFY(!f.showsPicture("标签3"));
    }
    if (answers) {
        server.release();
    }
    // The last fetch ends, with its picture or at its limit; the ones before are dropped without a word.
    QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), kPictureTimeoutMs + 5000);
    QCOMPARE(settled.count(), 1);
    QCOMPARE(settled.first().at(1).toBool(), answers);
    QCOMPARE(f.showsPicture("标签3"), answers);
    QVERIFY(server.connections() >= 1);
}

void TestMainWindowWeb::onlyTheLatestChoiceShowsItsPicture_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("three models in a row") << u("models");
    QTest::newRow("another brand meanwhile") << u("brand");
    QTest::newRow("the part taken out meanwhile") << u("delete");
}

// A web server that answers after 300 ms, one request after another. Of several choices in a row, only the last
// one's picture shows, once; a brand chosen, or the part taken out, before the picture came leaves the label
// empty.
void TestMainWindowWeb::onlyTheLatestChoiceShowsItsPicture() {
    QFETCH(QString, then);
    HttpFaultServer slow(HttpFaultServer::Reply{.body = testing::bmpPicture(16, 16), .delayMs = 300});
    Deployment deployment = deploymentDefaults();
    deployment.pictureServer = slow.address();
    Fixture f(deployment);
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    ChoiceListView* brands = f.list("显卡品牌列表框");
    ChoiceListView* models = f.list("显卡列表框");
    int brand = 0;
    while (brand < brands->rowCount() && (chooseAndWait(brands, brand), models->rowCount() < 3)) {
        ++brand;
    }
    QVERIFY(models->rowCount() >= 3);
    QSignalSpy settled(f.pictures(), &PictureFetcher::settled);
    choose(models, 0);
    if (then == u("models")) {
        choose(models, 1);
        choose(models, 2);
    } else if (then == u("brand")) {
        choose(brands, brand == 0 ? 1 : 0);
    } else {
        f.find<QTabWidget>("光驱选择夹")->setCurrentIndex(categoryInfo(ComponentCategory::Xk).tabPage);
        models->setFocus();
        QTest::keyClick(models, Qt::Key_Delete);
        QVERIFY(f.selection.get(ComponentCategory::Xk).isEmpty());
    }
    if (then == u("models")) {
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, kLoadTimeoutMs);
        QCOMPARE(settled.first().at(1).toBool(), true);
        QVERIFY(f.showsPicture("标签3"));
        QCOMPARE(f.selection.get(ComponentCategory::Xk).modelText, models->rowText(2, 1));
    } else {
        QVERIFY(f.pictureSettled(ComponentCategory::Xk));
    }
    // Long enough for every request to have been answered: nothing more shows.
    QTest::qWait(4 * 300 + 500);
    QCOMPARE(settled.count(), then == u("models") ? 1 : 0);
    QCOMPARE(f.showsPicture("标签3"), then == u("models"));
}

void TestMainWindowWeb::browserPaneFaults_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("wedged");
    QTest::newRow("page missing") << u("missing") << false;
    QTest::newRow("server stopped") << u("stopped") << false;
    QTest::newRow("server wedged") << u("wedged") << true;
}

// The browser pane's page fails in the browser's own way; the window goes on loading and choosing.
void TestMainWindowWeb::browserPaneFaults() {
    QFETCH(QString, server);
    QFETCH(bool, wedged);
    std::unique_ptr<HttpFaultServer> silent;
    Deployment deployment = deploymentDefaults();
    if (server == u("missing")) {
        deployment.pictureServer += "/no-such-folder"; // the demo server answers 404
    } else if (server == u("stopped")) {
        deployment.pictureServer = "http://127.0.0.1:" + QByteArray::number(testing::closedPort());
    } else {
        silent =
            std::make_unique<HttpFaultServer>(HttpFaultServer::Reply{.fault = HttpFaultServer::Fault::NeverAnswer});
        deployment.pictureServer = silent->address();
    }
    Fixture f(deployment);
    auto* pane = f.find<QWebEngineView>("超文本浏览框2");
    // Listening before the event loop runs, so before the window can ask for its page.
    const LoadEnds ends(pane);
    const QUrl page(QString::fromLatin1(deployment.pictureServer + "/zel_zel.htm"));
    // The page is asked for once the window is painted and its lists are in (or a moment after the paint).
    QTRY_COMPARE_WITH_TIMEOUT(pane->page()->requestedUrl(), page, kLoadTimeoutMs);
    if (!wedged) {
        const QString ending = ends.waitForEnd(page);
        QVERIFY2(!ending.isEmpty(), "the page should have failed");
        QVERIFY(ending != u("load did not end"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadTimeoutMs);
    ChoiceListView* brands = f.list("内存品牌列表框");
    QVERIFY(brands->rowCount() > 0);
    QVERIFY(chooseAndWait(brands, 0));
    QVERIFY(f.list("内存列表框")->rowCount() > 0);
    QVERIFY(f.window->isVisible());
}

QTEST_MAIN(TestMainWindowWeb)
#include "tst_main_window_web.moc"
