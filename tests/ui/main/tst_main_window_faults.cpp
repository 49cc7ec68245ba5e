// The main window when its catalogue server fails: stopped, wedged, slowed, missing a table, busy, one of
// several, and holding awkward contents (fixtures catalogue_faults_db and catalogue_busy_db). What must hold: no
// crash, every list usable again once its load has ended within the limits, the lists showing exactly what
// the server returned (and nothing of a load a later choice overtook), each empty list saying why it is empty,
// the status bar saying in plain words what went wrong and which start-up lists are missing, and those lists
// filling by themselves once the catalogue answers again.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "model/gbk.h"
#include "ui/common/gbk_label.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/load_error_notice.h"
#include "ui/main/main_window.h"

#include "fault_proxy.h"
#include "fault_servers.h"
#include "local_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace velnor;
using testing::FaultProxy;
using testing::RenamedTable;
using testing::ServerAway;

namespace {

constexpr int kSlackMs = 10000;
// The longest a failing load may take: a connect and an unanswered statement.
constexpr int kLoadLimitMs = (kConnectLimitSeconds + kReadLimitSeconds + kWriteLimitSeconds) * 1000;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray env(const char* name) {
    return qgetenv(name);
}

QByteArray faultsPort() {
    return env("FAULTS_DB_PORT");
}

Deployment deploymentFor(const QByteArray& host, const QByteArray& port) {
    Deployment d = deploymentDefaults();
    d.dbHost = host;
    d.dbPort = port;
    d.dbAccount = env("CATALOGUE_DB_ACCOUNT");
    d.dbPassword = env("CATALOGUE_DB_PASSWORD");
    // Pictures and pages from nowhere: the tests here are about the catalogue.
    d.pictureServer = "http://127.0.0.1:" + QByteArray::number(testing::closedPort());
    return d;
}

ConnectionSettings faultsDb() {
    return {"127.0.0.1", env("CATALOGUE_DB_ACCOUNT"), env("CATALOGUE_DB_PASSWORD"), faultsPort().toInt()};
}

struct Fixture {
    explicit Fixture(const Deployment& deployment)
        : window(std::make_unique<MainWindow>(deployment, selection, shared)) {
        window->show();
    }
    template <typename T> T* find(const char* name) const {
        T* child = window->findChild<T*>(u(name));
        if (child == nullptr)
            qFatal("no control %s", name);
        return child;
    }
    ChoiceListView* list(const char* name) const { return find<ChoiceListView>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    bool startupDone() const { return label("数据加载")->isHidden(); }
    LoadErrorNotice* notice() const { return find<LoadErrorNotice>("状态条错误"); }
    // The server, number and message of the failure the status bar shows (they are in its tooltip).
    QByteArray shownError() const { return notice()->isVisible() ? notice()->detailBytes() : QByteArray(); }
    QString total() const { return find<QLineEdit>("合计")->text(); }
    // Keys reach the window's shortcuts once it is the active window.
    bool active() const {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    SelectionState selection;
    SharedTexts shared;
    std::unique_ptr<MainWindow> window;
};

void choose(ChoiceListView* list, int row) {
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

const QString kFailedPlaceholder = QString::fromUtf8("加载失败，按 F5 重试");

QByteArrayList column(const ChoiceListView* list, int col) {
    QByteArrayList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->rowText(r, col);
    return out;
}

int rowOf(const ChoiceListView* list, const QByteArray& text) {
    return int(column(list, 0).indexOf(text));
}

// The eleven lists the start-up fills, platform list first.
QList<ChoiceListView*> startupLists(const Fixture& f) {
    QList<ChoiceListView*> lists{f.list("平台列表框")};
    for (ComponentCategory category : startupBrandOrder())
        lists << f.list(categoryInfo(category).brandList);
    return lists;
}

bool noMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(velnor::LoadFailure)

class TestMainWindowFaults : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase() {
        if (faultsPort().isEmpty())
            QSKIP("needs the catalogue_faults_db and catalogue_busy_db fixtures (run through ctest)");
        initCatalogueLibrary();
        QVERIFY2(!loadPlatforms(faultsDb()).empty(), "the faults catalogue is not reachable");
    }

    // What a failure is called: the server, its number and the library's words for the tooltip; in the status
    // bar, plain words on what happened, which tell what to do.
    void errorWords_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<unsigned int>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<LoadFailure>("failure");
        const auto row = [](const char* name, const char* host, int port, unsigned code, const QByteArray& message,
                            const char* detail, LoadFailure failure) {
            QTest::newRow(name) << QByteArray(host) << port << code << message << u(detail) << failure;
        };
        row("nothing listens", "db.shop", 3306, 2002, "Can't connect to server on 'db.shop' (111)",
            "db.shop:3306 [2002] Can't connect to server on 'db.shop' (111)", LoadFailure::Unreachable);
        row("connect timed out", "db.shop", 3306, 2002, "Can't connect to server on 'db.shop' (110)",
            "db.shop:3306 [2002] Can't connect to server on 'db.shop' (110)", LoadFailure::NoAnswer);
        row("unknown host", "db.shop", 1433, 2005, "Unknown server host 'db.shop' (-2)",
            "db.shop:1433 [2005] Unknown server host 'db.shop' (-2)", LoadFailure::Unreachable);
        row("local server, default port", "", 0, 2002, "no socket", "本机 [2002] no socket", LoadFailure::Unreachable);
        row("account refused", "h", 1, 1045, "Access denied for user 'x'@'y'",
            "h:1 [1045] Access denied for user 'x'@'y'", LoadFailure::Refused);
        row("machine blocked", "h", 1, 1129, "Host 'y' is blocked", "h:1 [1129] Host 'y' is blocked",
            LoadFailure::Refused);
        row("too many connections", "h", 1, 1040, "Too many connections", "h:1 [1040] Too many connections",
            LoadFailure::Busy);
        row("connection lost", "h", 1, 2013, "Lost connection to server during query",
            "h:1 [2013] Lost connection to server during query", LoadFailure::NoAnswer);
        row("gone away", "h", 1, 2006, "Server has gone away", "h:1 [2006] Server has gone away",
            LoadFailure::NoAnswer);
        row("the load's overall limit", "h", 1, kLoadTimeLimitCode, "the load took longer than 60 s",
            "h:1 [60060] the load took longer than 60 s", LoadFailure::TooSlow);
        QTest::newRow("IPv6 address, table missing") << QByteArray("::1") << 1433 << 1146u << gbk("表不存在")
                                                     << u("[::1]:1433 [1146] 表不存在") << LoadFailure::ServerFault;
        row("no error number", "h", 1, 0, "could not start", "h:1 could not start", LoadFailure::ServerFault);
    }

    void errorWords() {
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QFETCH(unsigned int, code);
        QFETCH(QByteArray, message);
        QFETCH(QString, detail);
        QFETCH(LoadFailure, failure);
        const LoadError error{host, port, code, message};
        QCOMPARE(fromGbk(loadErrorDetail(error)), detail);
        QCOMPARE(loadFailureOf(error), failure);
    }

    // Each kind of failure has words of its own, in Chinese, without the server's numbers or English.
    void failureWordsArePlain() {
        QSet<QString> seen;
        for (LoadFailure failure : {LoadFailure::Unreachable, LoadFailure::Refused, LoadFailure::Busy,
                                    LoadFailure::NoAnswer, LoadFailure::TooSlow, LoadFailure::ServerFault}) {
            const QString text = loadFailureText(failure);
            QVERIFY(!text.isEmpty());
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.insert(text);
            for (QChar c : text) {
                QVERIFY2(c.unicode() > 0x7f, qPrintable(text));
            }
        }
    }

    // The message follows the loads as they end: the latest failure is shown, and only a load started after
    // it was shown takes it away by succeeding. Steps: "start X", "fail X", "ok X".
    void noticeFollowsLoads_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("shownHost"); // empty: nothing shown
        const auto row = [](const char* name, const char* steps, const char* host) {
            QTest::newRow(name) << QString::fromLatin1(steps).split(',') << QByteArray(host);
        };
        row("a success shows nothing", "start a,ok a", "");
        row("a failure is shown", "start a,fail a", "a");
        row("a load started later succeeds", "start a,fail a,start b,ok b", "");
        row("a load already running succeeds", "start a,start b,fail a,ok b", "a");
        row("the latest failure wins", "start a,start b,fail a,fail b", "b");
        row("started after the first failure, before the second", "start a,fail a,start b,start c,fail c,ok b", "c");
        row("shown again by a later failure", "start a,fail a,start b,ok b,start c,fail c", "c");
    }

    void noticeFollowsLoads() {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, shownHost);
        QWidget bar;
        auto* notice = new LoadErrorNotice(&bar);
        bar.show();
        QMap<QString, LoadReport> running;
        for (const QString& step : steps) {
            const QString what = step.section(' ', 0, 0), load = step.section(' ', 1);
            if (what == u("start")) {
                running[load] = notice->startLoad();
            } else if (what == u("fail")) {
                running[load](LoadError{load.toLatin1(), 1433, 2002, "refused"});
            } else {
                running[load](std::nullopt);
            }
        }
        QCOMPARE(notice->isVisible(), !shownHost.isEmpty());
        QCOMPARE(notice->detailBytes(),
                 shownHost.isEmpty() ? QByteArray() : loadErrorDetail(LoadError{shownHost, 1433, 2002, "refused"}));
        QCOMPARE(notice->text(), shownHost.isEmpty() ? QString() : loadFailureText(LoadFailure::Unreachable));
        QCOMPARE(notice->toolTip(), fromGbk(notice->detailBytes()));
    }

    // The start-up lists still missing are named beside the failure, and on their own once the failure has gone.
    void noticeNamesMissingLists_data() {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("text");
        const QString words = loadFailureText(LoadFailure::Unreachable);
        const QStringList some{u("平台"), u("显卡品牌")};
        QStringList all;
        for (int i = 0; i < 11; ++i) {
            all << QString::number(i);
        }
        QTest::newRow("nothing") << false << QStringList() << QString();
        QTest::newRow("a failure") << true << QStringList() << words;
        QTest::newRow("two lists missing") << false << some << u("未能加载：平台、显卡品牌");
        QTest::newRow("a failure, two lists missing") << true << some << words + u("　未能加载：平台、显卡品牌");
        QTest::newRow("a failure, every list missing") << true << all << words + u("　未能加载：全部列表");
    }

    void noticeNamesMissingLists() {
        QFETCH(bool, failed);
        QFETCH(QStringList, missing);
        QFETCH(QString, text);
        QWidget bar;
        auto* notice = new LoadErrorNotice(&bar);
        bar.show();
        const LoadError error{"db", 1433, 2002, "refused"};
        notice->setMissingLists(missing, 11);
        notice->startLoad()(failed ? std::optional<LoadError>(error) : std::nullopt);
        QCOMPARE(notice->text(), text);
        QCOMPARE(notice->isVisible(), !text.isEmpty());
        QCOMPARE(notice->toolTip().contains(fromGbk(loadErrorDetail(error))), failed);
        for (const QString& name : missing) {
            QVERIFY(notice->toolTip().contains(name));
        }
        // Once the lists are in, only the failure is left.
        notice->setMissingLists({}, 11);
        QCOMPARE(notice->text(), failed ? loadFailureText(LoadFailure::Unreachable) : QString());
    }

    // Stopped before start-up: the window opens, every list stays empty, the notice goes, and the status bar
    // tells where the catalogue was sought and why it was not found. The greeting keeps its place.
    void stoppedBeforeStartUp() {
        ServerAway away;
        QVERIFY(away.stopped);
        QElapsedTimer clock;
        clock.start();
        Fixture f(deploymentFor("127.0.0.1", faultsPort()));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kConnectLimitSeconds * 1000 + kSlackMs);
        QVERIFY2(clock.elapsed() < kConnectLimitSeconds * 1000 + kSlackMs, QByteArray::number(clock.elapsed()));
        QCoreApplication::processEvents();
        for (ChoiceListView* list : startupLists(f)) {
            QCOMPARE(list->rowCount(), 0);
            QVERIFY(list->isEnabled());
            QCOMPARE(list->placeholderText(), kFailedPlaceholder);
        }
        const QByteArray shown = f.shownError();
        QVERIFY2(shown.startsWith("127.0.0.1:" + faultsPort() + " [2002] "), shown.constData());
        QVERIFY(f.notice()->toolTip().contains(fromGbk(shown)));
        QCOMPARE(f.notice()->text(), loadFailureText(LoadFailure::Unreachable) + u("　未能加载：全部列表"));
        QCOMPARE(f.find<QLabel>("状态条文字")->text(), f.find<QLineEdit>("状态条信息框")->text());
        // The words fit whole, inside the window; the greeting gives way.
        QLabel* greeting = f.find<QLabel>("状态条文字");
        QVERIFY(f.notice()->geometry().left() >= greeting->geometry().right());
        const QRect inWindow(f.notice()->mapTo(f.window.get(), QPoint(0, 0)), f.notice()->size());
        QVERIFY2(inWindow.right() < f.window->width(), qPrintable(QString::number(inWindow.right())));
        QVERIFY(f.notice()->contentsRect().width() >= f.notice()->fontMetrics().horizontalAdvance(f.notice()->text()));
        QVERIFY(noMessageBox());
    }

    // Stopped and started again between two choices: the first choice fails and says so, the next one works
    // in the same window and takes the message away.
    void stoppedAndStartedBetweenChoices() {
        Fixture f(deploymentFor("127.0.0.1", faultsPort()));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        QCoreApplication::processEvents();
        QVERIFY(f.shownError().isEmpty());
        ChoiceListView* brands = f.list("硬盘品牌列表框");
        ChoiceListView* models = f.list("硬盘列表框");
        QCOMPARE(column(brands, 0).size(), 5);

        {
            ServerAway away;
            QVERIFY(away.stopped);
            choose(brands, 0);
            QCOMPARE(models->placeholderText(), u("正在加载…"));
            QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kConnectLimitSeconds * 1000 + kSlackMs);
            QCOMPARE(models->rowCount(), 0);
            QCOMPARE(models->placeholderText(), kFailedPlaceholder);
            QVERIFY(f.shownError().contains(" [2002] "));
        }
        // F5 on the page loads the chosen brand's models again.
        QVERIFY(f.active());
        auto* tabs = f.find<QTabWidget>("光驱选择夹");
        tabs->setCurrentIndex(categoryInfo(ComponentCategory::Yp).tabPage);
        QTest::keyClick(f.window.get(), Qt::Key_F5);
        QVERIFY(!brands->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(column(models, 1), (QByteArrayList{gbk("酷鱼 2TB"), gbk("酷鱼 4TB")}));
        QVERIFY(f.shownError().isEmpty());
        choose(brands, 3); // a brand whose name is not GBK: one part
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(column(models, 1), QByteArrayList{QByteArray("M\x81\xff \xc4\x41")});
        QVERIFY(f.shownError().isEmpty());
        choose(brands, 0);
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(column(models, 1), (QByteArrayList{gbk("酷鱼 2TB"), gbk("酷鱼 4TB")}));
        QVERIFY(noMessageBox());
    }

    // The server is killed while a brand's 10,000 parts are on their way: the list stays empty and usable,
    // the status bar says why; once the server is back, the same brand lists every part.
    void killedDuringLargeLoad() {
        FaultProxy proxy(faultsPort().toInt(), FaultProxy::Mode::PauseInResult, 256 * 1024);
        Fixture f(deploymentFor("127.0.0.1", QByteArray::number(proxy.port())));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        ChoiceListView* brands = f.list("硬盘品牌列表框");
        ChoiceListView* models = f.list("硬盘列表框");
        choose(brands, rowOf(brands, "Big10k"));
        QTRY_VERIFY_WITH_TIMEOUT(proxy.paused() == 1, kLoadLimitMs + kSlackMs);
        QVERIFY(!brands->isEnabled());
        const bool killed = testing::faultsServer("kill");
        proxy.resume();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadLimitMs + kSlackMs);
        const qint64 ms = clock.elapsed();
        const bool back = testing::faultsServer("up");
        QVERIFY(killed && back);
        QVERIFY2(ms < kSlackMs, QByteArray::number(ms)); // the cut is noticed at once, not at a time limit
        QCOMPARE(models->rowCount(), 0);
        QVERIFY2(f.shownError().contains(" [2013] "), f.shownError().constData());

        choose(brands, 0);
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(models->rowCount(), 2);
        QVERIFY(f.shownError().isEmpty());
        choose(brands, rowOf(brands, "Big10k"));
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), 60000);
        QCOMPARE(models->rowCount(), 10000);
        QCOMPARE(models->rowText(9999, 0), QByteArray("10000"));
        QCOMPARE(models->rowText(9999, 1).size(), qsizetype(7 + 1000));
    }

    // Each failed load leaves its lists empty and usable: a model load and a motherboard load re-enable their
    // brand list; a platform load empties the three lists, recomputes the total without motherboard and CPU,
    // re-enables the platform list and opens the two pages.
    void failedLoadsLeaveListsUsable_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<unsigned int>("code");
        QTest::addColumn<int>("boardBrandsLeft"); // the brand statement of a platform load may still work
        QTest::newRow("server stopped") << u("stopped") << 2013u << 0;
        QTest::newRow("parts table missing") << u("table") << 1146u << 2;
        QTest::newRow("server silent after the statement") << u("wedged") << 2013u << 0;
    }

    void failedLoadsLeaveListsUsable() {
        QFETCH(QString, fault);
        QFETCH(unsigned int, code);
        QFETCH(int, boardBrandsLeft);
        FaultProxy proxy(faultsPort().toInt(), FaultProxy::Mode::Forward);
        Fixture f(deploymentFor("127.0.0.1", QByteArray::number(proxy.port())));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        ChoiceListView* platforms = f.list("平台列表框");
        ChoiceListView* boardBrands = f.list("主板品牌列表框");
        ChoiceListView* boards = f.list("主板列表框");
        ChoiceListView* cpus = f.list("cpu列表框");
        ChoiceListView* diskBrands = f.list("硬盘品牌列表框");
        ChoiceListView* disks = f.list("硬盘列表框");
        auto* tabs = f.find<QTabWidget>("光驱选择夹");

        // A whole configuration first: board 1099, CPU 1499, disk 459.
        choose(platforms, rowOf(platforms, "AM5"));
        QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadLimitMs + kSlackMs);
        choose(boardBrands, rowOf(boardBrands, gbk("华硕")));
        QTRY_VERIFY_WITH_TIMEOUT(boardBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        choose(boards, rowOf(boards, "1099"));
        choose(cpus, 0);
        choose(diskBrands, 0);
        QTRY_VERIFY_WITH_TIMEOUT(diskBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        choose(disks, rowOf(disks, "459"));
        QCOMPARE(f.total(), u("3057"));
        QVERIFY(f.shownError().isEmpty());

        std::unique_ptr<ServerAway> away;
        std::unique_ptr<RenamedTable> gone;
        if (fault == u("stopped")) {
            away = std::make_unique<ServerAway>();
            QVERIFY(away->stopped);
        } else if (fault == u("table")) {
            gone = std::make_unique<RenamedTable>("zel_access_b", "zel_access_b_away");
            QVERIFY(gone->done);
        } else {
            proxy.setMode(FaultProxy::Mode::SilentAfterStatement);
        }
        // Three failing loads side by side: a model load, a motherboard load and a platform load.
        QElapsedTimer clock;
        clock.start();
        choose(diskBrands, 1);
        choose(boardBrands, rowOf(boardBrands, gbk("微星")));
        choose(platforms, 1);
        QVERIFY(!diskBrands->isEnabled() && !boardBrands->isEnabled() && !platforms->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(diskBrands->isEnabled() && boardBrands->isEnabled() && platforms->isEnabled(),
                                 kLoadLimitMs + kSlackMs);
        QVERIFY2(clock.elapsed() < kLoadLimitMs + kSlackMs, QByteArray::number(clock.elapsed()));
        QCoreApplication::processEvents();

        QCOMPARE(disks->rowCount(), 0);
        QCOMPARE(boards->rowCount(), 0);
        QCOMPARE(cpus->rowCount(), 0);
        QCOMPARE(boardBrands->rowCount(), boardBrandsLeft);
        QCOMPARE(disks->placeholderText(), kFailedPlaceholder);
        QCOMPARE(cpus->placeholderText(), kFailedPlaceholder);
        QCOMPARE(boardBrands->placeholderText(), boardBrandsLeft > 0 ? QString() : kFailedPlaceholder);
        // The platform choice overtook the board load: the board list waits for a brand, it did not fail.
        QVERIFY(boards->placeholderText().isEmpty());
        QCOMPARE(f.total(), u("459"));
        QCOMPARE(toGbk(f.label("金额大写")->text()), AmountInCapitals(459));
        QVERIFY(f.label("主板价格")->text().isEmpty() && f.label("cpu价格")->text().isEmpty());
        QCOMPARE(labelBytes(f.label("硬盘价格")), QByteArray("459"));
        QVERIFY(tabs->isTabEnabled(1) && tabs->isTabEnabled(2));
        QVERIFY2(f.shownError().contains(" [" + QByteArray::number(code) + "] "), f.shownError().constData());
        QVERIFY(noMessageBox());
    }

    // A server that accepts and never answers: the start-up loads end at the connect limit, the notice goes.
    void wedgedAtStartUp() {
        FaultProxy mute(faultsPort().toInt(), FaultProxy::Mode::NeverAnswer);
        QElapsedTimer clock;
        clock.start();
        Fixture f(deploymentFor("127.0.0.1", QByteArray::number(mute.port())));
        QVERIFY(!f.startupDone());
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kConnectLimitSeconds * 1000 + kSlackMs);
        QVERIFY2(clock.elapsed() < kConnectLimitSeconds * 1000 + kSlackMs, QByteArray::number(clock.elapsed()));
        QCoreApplication::processEvents();
        QVERIFY(mute.accepted() >= 11); // each load once at least, some again after an attempt ran out
        for (ChoiceListView* list : startupLists(f))
            QCOMPARE(list->rowCount(), 0);
        QVERIFY(f.shownError().startsWith("127.0.0.1:" + QByteArray::number(mute.port()) + " [2013] "));
        QVERIFY(f.notice()->text().startsWith(loadFailureText(LoadFailure::NoAnswer)));
    }

    // The platform table is missing: its list says it failed and the status bar names it, though the ten brand
    // loads running beside it all succeed. Once the table is back, the next load that works brings the platform
    // list in by itself, the status bar clears, and the motherboard and CPU pages can be opened again.
    void missingTableAtStartUp() {
        RenamedTable gone("zel_Platform_b", "zel_Platform_b_away");
        QVERIFY(gone.done);
        Fixture f(deploymentFor("127.0.0.1", faultsPort()));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        QCoreApplication::processEvents();
        ChoiceListView* platforms = f.list("平台列表框");
        QCOMPARE(platforms->rowCount(), 0);
        QCOMPARE(platforms->placeholderText(), kFailedPlaceholder);
        for (ComponentCategory category : startupBrandOrder())
            QVERIFY(f.list(categoryInfo(category).brandList)->rowCount() > 0);
        const QByteArray shown = f.shownError();
        QVERIFY2(shown.contains(" [1146] ") && shown.contains("zel_platform_b"), shown.constData());
        QCOMPARE(f.notice()->text(), loadFailureText(LoadFailure::ServerFault) + u("　未能加载：平台"));

        // Still missing: the load that works tries the list again, which fails again; the name stays.
        ChoiceListView* brands = f.list("内存品牌列表框");
        choose(brands, 0);
        QTRY_VERIFY_WITH_TIMEOUT(brands->isEnabled(), kLoadLimitMs + kSlackMs);
        QTRY_VERIFY_WITH_TIMEOUT(platforms->placeholderText() == kFailedPlaceholder, kLoadLimitMs + kSlackMs);
        QVERIFY(f.shownError().contains(" [1146] "));
        QCOMPARE(f.notice()->text(), loadFailureText(LoadFailure::ServerFault) + u("　未能加载：平台"));

        gone.putBack();
        choose(f.list("机箱品牌列表框"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(platforms->rowCount() == 3, kLoadLimitMs + kSlackMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.notice()->isHidden(), kLoadLimitMs + kSlackMs);
        QVERIFY(f.shownError().isEmpty());
        auto* tabs = f.find<QTabWidget>("光驱选择夹");
        QVERIFY(!tabs->isTabEnabled(1));
        choose(platforms, rowOf(platforms, "AM5"));
        QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadLimitMs + kSlackMs);
        QVERIFY(tabs->isTabEnabled(1) && tabs->isTabEnabled(2));
        QCOMPARE(f.list("cpu列表框")->rowCount(), 1);
    }

    // Every start-up list failed, the server comes back: F5 on the platform page loads the platform list, and
    // its success brings the ten brand lists in as well.
    void f5AfterAFailedStartUp() {
        std::unique_ptr<ServerAway> away = std::make_unique<ServerAway>();
        QVERIFY(away->stopped);
        Fixture f(deploymentFor("127.0.0.1", faultsPort()));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kConnectLimitSeconds * 1000 + kSlackMs);
        QTRY_COMPARE_WITH_TIMEOUT(f.notice()->text(),
                                  loadFailureText(LoadFailure::Unreachable) + u("　未能加载：全部列表"), kSlackMs);
        away.reset();
        QVERIFY(f.active());
        QTest::keyClick(f.window.get(), Qt::Key_F5);
        for (ChoiceListView* list : startupLists(f)) {
            QTRY_VERIFY_WITH_TIMEOUT(list->rowCount() > 0, kLoadLimitMs + kSlackMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.notice()->isHidden(), kSlackMs);
    }

    // A motherboard brand's load still under way when another platform is chosen: its boards, of the platform
    // before, never reach the list, so no board for the wrong socket can be chosen. The server holds the
    // board list back until the new platform has loaded.
    void boardLoadOvertakenByPlatform() {
        FaultProxy proxy(faultsPort().toInt(), FaultProxy::Mode::Forward, 1);
        Fixture f(deploymentFor("127.0.0.1", QByteArray::number(proxy.port())));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        ChoiceListView* platforms = f.list("平台列表框");
        ChoiceListView* boardBrands = f.list("主板品牌列表框");
        ChoiceListView* boards = f.list("主板列表框");
        choose(platforms, rowOf(platforms, "AM5"));
        QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadLimitMs + kSlackMs);

        proxy.setMode(FaultProxy::Mode::PauseInResult);
        choose(boardBrands, rowOf(boardBrands, gbk("华硕")));
        QTRY_VERIFY_WITH_TIMEOUT(proxy.paused() == 1, kLoadLimitMs + kSlackMs);
        proxy.setMode(FaultProxy::Mode::Forward);
        QVERIFY(platforms->isEnabled()); // the platform list stays usable meanwhile
        choose(platforms, 1);            // the platform of 1,000 characters: board LONG X1 only
        QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(column(f.list("cpu列表框"), 1), (QByteArrayList{"LONG CPU 1", "LONG CPU 2"}));

        proxy.resume();
        QTRY_VERIFY_WITH_TIMEOUT(boardBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCoreApplication::processEvents();
        QCOMPARE(boards->rowCount(), 0);
        QVERIFY(boards->placeholderText().isEmpty());
        QVERIFY(f.shownError().isEmpty());

        choose(boardBrands, rowOf(boardBrands, gbk("华硕")));
        QTRY_VERIFY_WITH_TIMEOUT(boardBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(column(boards, 1), QByteArrayList{"LONG X1"});
    }

    // Four counters start at once against a server that allows ten connections: every list of every window
    // is filled, and none reports a failure.
    void busyServerFillsEveryList() {
        const ConnectionSettings busy{"127.0.0.1", env("CATALOGUE_DB_ACCOUNT"), env("CATALOGUE_DB_PASSWORD"),
                                      env("BUSY_DB_PORT").toInt()};
        QList<QByteArrayList> expected{{}};
        for (const PlatformRow& row : loadPlatforms(busy))
            expected[0] << row.platform;
        for (ComponentCategory category : startupBrandOrder()) {
            const auto brands = loadBrands(busy, category);
            expected << QByteArrayList(brands.begin(), brands.end());
        }
        std::vector<std::unique_ptr<Fixture>> counters;
        for (int i = 0; i < 4; ++i)
            counters.push_back(std::make_unique<Fixture>(deploymentFor("127.0.0.1", env("BUSY_DB_PORT"))));
        for (const auto& f : counters) {
            QTRY_VERIFY_WITH_TIMEOUT(f->startupDone(), kLoadLimitMs + kSlackMs);
            QCoreApplication::processEvents();
            const QList<ChoiceListView*> lists = startupLists(*f);
            for (int i = 0; i < lists.size(); ++i) {
                QVERIFY(!expected[i].isEmpty());
                QCOMPARE(column(lists[i], 0), expected[i]);
            }
            QVERIFY(f->shownError().isEmpty());
        }
    }

    // Several servers in the host box, the first down: the window fills from the next.
    void severalServersInTheHostBox() {
        const QByteArray down = "127.0.0.1:" + QByteArray::number(testing::closedPort());
        Fixture f(deploymentFor(down + ", 127.0.0.1:" + faultsPort(), "1"));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        QCoreApplication::processEvents();
        for (ChoiceListView* list : startupLists(f))
            QVERIFY(list->rowCount() > 0);
        QVERIFY(f.shownError().isEmpty());
    }

    // Awkward contents reach the window as the server sent them.
    void awkwardContents() {
        Fixture f(deploymentFor("127.0.0.1", faultsPort()));
        QTRY_VERIFY_WITH_TIMEOUT(f.startupDone(), kLoadLimitMs + kSlackMs);
        QCoreApplication::processEvents();
        ChoiceListView* diskBrands = f.list("硬盘品牌列表框");
        QCOMPARE(column(diskBrands, 0),
                 (QByteArrayList{gbk("希捷"), "Big10k", "Big100k", QByteArray("\x81 AB\xff"), QByteArray()}));

        // 100,000 parts of one brand.
        ChoiceListView* disks = f.list("硬盘列表框");
        choose(diskBrands, 2);
        QTRY_VERIFY_WITH_TIMEOUT(diskBrands->isEnabled(), 120000);
        QCOMPARE(disks->rowCount(), 100000);
        QCOMPARE(disks->rowText(0, 1), QByteArray("M1"));
        QCOMPARE(disks->rowText(54321, 0), QByteArray("054322"));
        QCOMPARE(disks->rowText(99999, 1), QByteArray("M100000"));
        choose(disks, 99999);
        QCOMPARE(f.total(), u("100000"));

        // A NULL brand lists nothing; a part of NULLs is chosen as empty texts.
        choose(diskBrands, 4);
        QTRY_VERIFY_WITH_TIMEOUT(diskBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(disks->rowCount(), 0);
        QVERIFY(f.shownError().isEmpty());
        ChoiceListView* cardBrands = f.list("显卡品牌列表框");
        ChoiceListView* cards = f.list("显卡列表框");
        choose(cardBrands, rowOf(cardBrands, "Nulls"));
        QTRY_VERIFY_WITH_TIMEOUT(cardBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(cards->rowCount(), 1);
        choose(cards, 0);
        QCOMPARE(f.selection.get(ComponentCategory::Xk), (PartChoice{{}, {}, {}, PartIdentity{"Nulls", {}, {}}}));
        QVERIFY(f.selection.get(ComponentCategory::Xk).isEmpty());
        QCOMPARE(f.total(), u("100000"));

        // A model text of a megabyte goes whole into the summary and the quote.
        choose(cardBrands, rowOf(cardBrands, "Huge"));
        QTRY_VERIFY_WITH_TIMEOUT(cardBrands->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(cards->rowCount(), 2);
        choose(cards, 0);
        QCOMPARE(labelBytes(f.label("显卡型号")).size(), qsizetype(104857 * 10 + 3));
        QCOMPARE(f.selection.get(ComponentCategory::Xk).modelText.size(), qsizetype(104857 * 10 + 3));
        QCOMPARE(f.total(), u("100001"));
        choose(cards, 1);
        QCOMPARE(labelBytes(f.label("显卡型号")), gbk("半个字") + QByteArray("\xb0"));

        // A platform of 1,000 characters: listed whole, and its CPUs found by it.
        ChoiceListView* platforms = f.list("平台列表框");
        QCOMPARE(platforms->rowCount(), 3);
        QCOMPARE(fromGbk(platforms->rowText(1, 0)).size(), 1000);
        choose(platforms, 1);
        QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(column(f.list("cpu列表框"), 1), (QByteArrayList{"LONG CPU 1", "LONG CPU 2"}));
        QCOMPARE(f.find<QPlainTextEdit>("平台说明框")->toPlainText(), u("名字有一千个字的平台"));
        // The platform row of NULLs: no description, no CPUs, and no failure either.
        choose(platforms, 2);
        QTRY_VERIFY_WITH_TIMEOUT(platforms->isEnabled(), kLoadLimitMs + kSlackMs);
        QCOMPARE(f.list("cpu列表框")->rowCount(), 0);
        QVERIFY(f.find<QPlainTextEdit>("平台说明框")->toPlainText().isEmpty());
        QVERIFY(f.shownError().isEmpty());
    }
};

QTEST_MAIN(TestMainWindowFaults)
#include "tst_main_window_faults.moc"
