// The main window's loads on worker threads, against the tests' own catalogue server (fixture catalogue_db):
// many at once, what reaches each list and in which order, and nothing once the window has gone.
// The ThreadSanitizer build runs this test too.
#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "model/gbk.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"

#include "../../catalogue/local_server.h"

#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

using namespace velnor;

namespace {

// Upper bound for each wait on the workers. The QTRY macros poll until every load has finished or
// this many milliseconds pass.
constexpr int kLoadTimeoutMs = 30000;
// Each threaded scenario is repeated with a fresh Window. A race between worker threads and the
// event loop may show only in some runs.
constexpr int kRounds = 6;

// Fixture connection details come from the environment. If CATALOGUE_DB_PORT is set but not
// numeric, toInt gives port 0; initTestCase only skips when the variable is empty.
ConnectionSettings serverSettings() {
    ConnectionSettings s;
    s.host = "127.0.0.1";
    s.account = qgetenv("CATALOGUE_DB_ACCOUNT");
    s.password = qgetenv("CATALOGUE_DB_PASSWORD");
    s.port = qgetenv("CATALOGUE_DB_PORT").toInt();
    return s;
}

ConnectionSettings unreachable() {
    ConnectionSettings s = serverSettings();
    // Same account, but on a port nothing listens on. Loads then take their connection-failure
    // path instead of their empty-result one.
    s.port = testing::closedPort();
    return s;
}

// Every row of a list, cells joined, so that a list compares as one value.
QByteArrayList rowsOf(const ChoiceListView* list) {
    // A list becomes one string per row, its cells joined by '|'; three cells "599", "M-1" and
    // "三年" give "599|M-1|三年". The vector overload below builds the same form from ChoiceRow
    // values, so rows loaded directly compare with what a list shows.
    QByteArrayList rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QByteArrayList cells;
        for (int c = 0; c < list->columnCount(); ++c) {
            cells << list->rowText(r, c);
        }
        rows << cells.join('|');
    }
    return rows;
}

QByteArrayList rowsOf(const std::vector<ChoiceRow>& rows) {
    QByteArrayList out;
    for (const ChoiceRow& row : rows) {
        out << row.cells.join('|');
    }
    return out;
}

// Puts single-cell rows in a list as if an earlier load had filled it. A test can then see whether
// the next load removed them.
void fill(ChoiceListView* list, const QByteArrayList& texts) {
    std::vector<ChoiceRow> rows;
    for (const QByteArray& text : texts) {
        rows.push_back(makeChoiceRow({text}));
    }
    list->appendRows(rows);
}

// The window's part in a load: lists owned by a widget that a GuiPoster posts to, as in MainWindow.
struct Window {
    Window() = default;
    // Calling close here means a Window leaving scope at the end of a round detaches the poster
    // just as an explicit close would.
    ~Window() { close(); }
    ChoiceListView* brandList(const char* name) { return add(name, {{"品牌选择", 103}}); }
    ChoiceListView* modelList(const char* name, int marks = 0) {
        QList<ChoiceListView::Column> columns{{"价 格", 55}, {"型    号", 320}, {"保 修", 55}, {"图片", 0}};
        for (int i = 0; i < marks; ++i) {
            columns << ChoiceListView::Column{"mark", 0};
        }
        return add(name, columns);
    }
    ChoiceListView* add(const char* name, const QList<ChoiceListView::Column>& columns) {
        return new ChoiceListView(QString::fromUtf8(name), columns, owner.get());
    }
    // As MainWindow's destructor: detach, then the controls go.
    void close() {
        if (owner) {
            poster->detach();
            owner.reset();
        }
    }
    // Each worker holds the poster until its thread ends, so this is true once every load has finished.
    bool workersDone() const { return poster.use_count() == 1; }

    // owner is declared before poster, so the GuiPoster is built with a live widget to post to.
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    std::shared_ptr<GuiPoster> poster = std::make_shared<GuiPoster>(owner.get());
};

} // namespace

class TestCatalogueLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startupListsAreFullWhenTheLastMarkIsSet();
    void concurrentLoadsKeepTheirRowsApart();
    void failedLoadsStillEnd_data();
    void failedLoadsStillEnd();
    void overtakenLoadsWriteNothing_data();
    void overtakenLoadsWriteNothing();
    void nothingArrivesAfterTheWindowHasGone();
};

void TestCatalogueLoader::initTestCase() {
    if (qEnvironmentVariableIsEmpty("CATALOGUE_DB_PORT")) {
        QSKIP("needs the catalogue_db fixture (run through ctest)");
    }
    initCatalogueLibrary();
    // Fails every test early if the fixture server answers with no platforms, since all expected
    // rows below are read from it.
    QVERIFY(!loadPlatforms(serverSettings()).empty());
}

void TestCatalogueLoader::startupListsAreFullWhenTheLastMarkIsSet() {
    // Expected rows are fetched synchronously before any worker starts. They are then compared
    // with what the threaded loads deliver.
    const QByteArrayList platforms = rowsOf(platformChoiceRows(loadPlatforms(serverSettings())));
    std::map<ComponentCategory, QByteArrayList> brands;
    for (ComponentCategory c : startupBrandOrder()) {
        brands[c] = rowsOf(brandChoiceRows(loadBrands(serverSettings(), c)));
    }
    for (int round = 0; round < kRounds; ++round) {
        Window w;
        ChoiceListView* platformList = w.add("平台列表框", {{"请选择平台", 170}, {"说明", 0}});
        std::map<ComponentCategory, ChoiceListView*> lists;
        for (ComponentCategory c : startupBrandOrder()) {
            lists[c] = w.brandList(categoryInfo(c).brandList);
        }
        auto flags = std::make_shared<LoadingFlags>();
        int completions = 0;
        bool fullAtCompletion = true;
        // Runs on the GUI thread each time the set of startup loads reports completion. It records
        // whether every list already held all its rows at that moment. A list still filling would
        // make fullAtCompletion false.
        auto allLoaded = [&] {
            ++completions;
            fullAtCompletion = fullAtCompletion && rowsOf(platformList) == platforms;
            for (ComponentCategory c : startupBrandOrder()) {
                fullAtCompletion = fullAtCompletion && rowsOf(lists[c]) == brands[c];
            }
        };
        // The platform list takes mark 0. Each category in startupBrandOrder takes the next mark,
        // from 1 upward, so all loads share one LoadingFlags.
        startStartupLoad(serverSettings(), std::nullopt, ListLoad::start(platformList), w.poster, flags, 0, allLoaded);
        int mark = 1;
        for (ComponentCategory c : startupBrandOrder()) {
            startStartupLoad(serverSettings(), c, ListLoad::start(lists[c]), w.poster, flags, mark++, allLoaded);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.workersDone(), kLoadTimeoutMs);
        // Workers can finish with their last posts still queued, so the queue is run once before
        // checking.
        QCoreApplication::processEvents();
        QVERIFY(completions >= 1);
        QVERIFY2(fullAtCompletion, "a list was still filling when the notice would have been hidden");
        QCOMPARE(rowsOf(platformList), platforms);
        for (ComponentCategory c : startupBrandOrder()) {
            QCOMPARE(rowsOf(lists[c]), brands[c]);
        }
    }
}

void TestCatalogueLoader::concurrentLoadsKeepTheirRowsApart() {
    // One brand name contains an apostrophe. The last brand has no models, so its list must end
    // empty rather than keep "earlier".
    const QByteArrayList diskBrands = {gbk("希捷"), gbk("西部数据"), "O'Neil", gbk("誠牌"), gbk("空牌")};
    std::vector<QByteArrayList> diskModels;
    for (const QByteArray& brand : diskBrands) {
        diskModels.push_back(
            rowsOf(modelChoiceRows(ComponentCategory::Yp, loadModels(serverSettings(), ComponentCategory::Yp, brand))));
    }
    QVERIFY(!diskModels[0].isEmpty());
    QVERIFY(diskModels[4].isEmpty()); // a brand without models empties its list all the same
    const QByteArray platform = "AM5";
    std::vector<QByteArray> boardBrandsSeen;
    const QByteArrayList cpus =
        rowsOf(modelChoiceRows(ComponentCategory::Cpu, loadPlatformParts(serverSettings(), platform, [&](auto brands) {
                                   boardBrandsSeen = std::move(brands);
                               })));
    const QByteArrayList boardBrands = rowsOf(brandChoiceRows(boardBrandsSeen));
    const QByteArrayList boards =
        rowsOf(modelChoiceRows(ComponentCategory::Zb, loadBoards(serverSettings(), gbk("华硕"), platform)));
    QVERIFY(!cpus.isEmpty() && !boardBrands.isEmpty() && !boards.isEmpty());

    for (int round = 0; round < kRounds; ++round) {
        Window w;
        // Each list starts with rows of an earlier load, which its next load replaces (they go as it starts).
        std::vector<ChoiceListView*> diskLists;
        std::vector<QByteArrayList> atDone(diskBrands.size());
        for (size_t i = 0; i < size_t(diskBrands.size()); ++i) {
            // All five disk lists share one object name. The test relies on rows reaching the list
            // object they were started on, not on a name.
            diskLists.push_back(w.modelList("硬盘列表框"));
            fill(diskLists[i], {"earlier"});
        }
        ChoiceListView* boardBrandList = w.brandList("主板品牌列表框");
        ChoiceListView* cpuList = w.modelList("cpu列表框", 1);
        ChoiceListView* boardList = w.modelList("主板列表框", 2);
        fill(boardBrandList, {"earlier"});
        fill(cpuList, {"earlier"});
        fill(boardList, {"earlier"});

        QStringList events;
        for (size_t i = 0; i < diskLists.size(); ++i) {
            ChoiceListView* list = diskLists[i];
            // list and i are captured by value because the loop variables move on before the
            // callback runs. atDone and events are captured by reference and outlive the round's
            // workers, since the round waits for them.
            startModelLoad(serverSettings(), ComponentCategory::Yp, diskBrands[int(i)], ListLoad::start(list), w.poster,
                           [&, list, i] { atDone[i] = rowsOf(list); });
        }
        QByteArrayList cpusAtAfter;
        startPlatformLoad(serverSettings(), platform, ListLoad::start(boardBrandList), ListLoad::start(cpuList),
                          w.poster, [&] {
                              events << QStringLiteral("after");
                              cpusAtAfter = rowsOf(cpuList);
                          });
        QByteArrayList boardsAtDone;
        startBoardLoad(serverSettings(), gbk("华硕"), platform, ListLoad::start(boardList), w.poster, [&] {
            events << QStringLiteral("boards");
            boardsAtDone = rowsOf(boardList);
        });

        QTRY_VERIFY_WITH_TIMEOUT(w.workersDone(), kLoadTimeoutMs);
        QCoreApplication::processEvents();
        for (size_t i = 0; i < diskLists.size(); ++i) {
            QCOMPARE(rowsOf(diskLists[i]), diskModels[i]);
            QCOMPARE(atDone[i], diskModels[i]); // done comes after the last row
        }
        QCOMPARE(rowsOf(boardBrandList), boardBrands);
        QCOMPARE(rowsOf(cpuList), cpus);
        QCOMPARE(cpusAtAfter, cpus);
        QCOMPARE(rowsOf(boardList), boards);
        QCOMPARE(boardsAtDone, boards);
        // The platform load's last step must run exactly once, however its two lists were filled.
        QCOMPARE(events.count(QStringLiteral("after")), 1);
    }
}

void TestCatalogueLoader::failedLoadsStillEnd_data() {
    QTest::addColumn<bool>("serverUp");
    // Unreachable server: the connection itself fails.
    QTest::newRow("server unreachable") << false;
    // Server up: the query runs but matches nothing.
    QTest::newRow("statement finds nothing") << true;
}

void TestCatalogueLoader::failedLoadsStillEnd() {
    QFETCH(bool, serverUp);
    const ConnectionSettings settings = serverUp ? serverSettings() : unreachable();
    // With the server up, a platform matching nothing is asked for. With it down, a real platform
    // is used, so only the connection can fail.
    const QByteArray platform = serverUp ? QByteArray("no such platform") : QByteArray("AM5");
    Window w;
    ChoiceListView* models = w.modelList("硬盘列表框");
    ChoiceListView* boardBrands = w.brandList("主板品牌列表框");
    ChoiceListView* cpus = w.modelList("cpu列表框", 1);
    for (ChoiceListView* list : {models, cpus}) {
        fill(list, {"earlier"});
    }
    int done = 0;
    QStringList events;
    startModelLoad(settings, ComponentCategory::Yp, "no such brand", ListLoad::start(models), w.poster,
                   [&] { ++done; });
    startPlatformLoad(settings, platform, ListLoad::start(boardBrands), ListLoad::start(cpus), w.poster,
                      [&] { events << QStringLiteral("after"); });
    auto flags = std::make_shared<LoadingFlags>();
    // Every mark but the last is set beforehand. The single startup load below, taking mark kCount
    // - 1, is then the one that completes the set and triggers completion.
    for (int mark = 0; mark < LoadingFlags::kCount - 1; ++mark) {
        flags->markAndTest(mark);
    }
    int completions = 0;
    ChoiceListView* brands = w.brandList("音箱品牌列表框");
    startStartupLoad(settings, ComponentCategory::Yx, ListLoad::start(brands), w.poster, flags,
                     LoadingFlags::kCount - 1, [&] { ++completions; });

    QTRY_VERIFY_WITH_TIMEOUT(w.workersDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(done, 1);
    // The "earlier" rows are gone even though nothing new arrived: a started load clears its list
    // whatever its outcome.
    QCOMPARE(models->rowCount(), 0);
    QCOMPARE(events, QStringList({QStringLiteral("after")}));
    QCOMPARE(cpus->rowCount(), 0);
    QCOMPARE(completions, 1);
    // The Yx brands and the platform's board brands exist only when the server answered.
    QCOMPARE(brands->rowCount() > 0, serverUp);
    QCOMPARE(boardBrands->rowCount() > 0, serverUp);
    // Each list says how its load ended: failed, or nothing to list.
    using State = ChoiceListView::LoadState;
    // A query that finds nothing still counts as Loaded. Only a connection failure gives Failed.
    const State ended = serverUp ? State::Loaded : State::Failed;
    for (ChoiceListView* list : {models, cpus, brands, boardBrands}) {
        QCOMPARE(list->loadState(), ended);
    }
}

void TestCatalogueLoader::overtakenLoadsWriteNothing_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("overtakenBy"); // "load": a later load of the list; "discard": the list emptied
    // Four kinds of load, each overtaken in two ways, make eight rows.
    for (const char* load : {"models", "boards", "platform", "start-up"}) {
        QTest::addRow("%s, by a later load", load) << QString::fromLatin1(load) << QStringLiteral("load");
        QTest::addRow("%s, by an emptying", load) << QString::fromLatin1(load) << QStringLiteral("discard");
    }
}

// A load overtaken on its list, before its rows arrive, writes neither rows nor its end there, and still runs its
// last step, which re-enables the list that started it. The list keeps what the later choice left.
void TestCatalogueLoader::overtakenLoadsWriteNothing() {
    QFETCH(QString, load);
    QFETCH(QString, overtakenBy);
    Window w;
    // The start-up load fills a brand list, the platform load fills the CPU list, and the model
    // and board loads share a model-list layout.
    ChoiceListView* list = load == QStringLiteral("start-up")   ? w.brandList("内存品牌列表框")
                           : load == QStringLiteral("platform") ? w.modelList("cpu列表框", 1)
                                                                : w.modelList("主板列表框", 2);
    ChoiceListView* boardBrands = w.brandList("主板品牌列表框");
    int lastSteps = 0;
    const auto last = [&] { ++lastSteps; };
    // The first load's number is kept so the test can check that later steps make it stale on this
    // list.
    const ListLoad first = ListLoad::start(list);
    // Started and overtaken in the same turn of the event loop: nothing of the load can have arrived yet.
    if (load == QStringLiteral("models")) {
        startModelLoad(serverSettings(), ComponentCategory::Yp, gbk("希捷"), first, w.poster, last);
    } else if (load == QStringLiteral("boards")) {
        startBoardLoad(serverSettings(), gbk("华硕"), "AM5", first, w.poster, last);
    } else if (load == QStringLiteral("platform")) {
        startPlatformLoad(serverSettings(), "AM5", ListLoad::start(boardBrands), first, w.poster, last);
    } else {
        // The last of the eleven: its last step is the completion.
        auto flags = std::make_shared<LoadingFlags>();
        for (int mark = 0; mark < LoadingFlags::kCount - 1; ++mark) {
            flags->markAndTest(mark);
        }
        startStartupLoad(serverSettings(), ComponentCategory::Nc, first, w.poster, flags, LoadingFlags::kCount - 1,
                         last);
    }
    // Right after starting, this load is the list's current one. Only the step below can make it
    // stale.
    QVERIFY(list->isCurrentLoad(first.number));
    if (overtakenBy == QStringLiteral("load")) {
        // startLoad gives the list a newer load number and leaves it Loading. discardRows empties
        // it and leaves it Idle. Either way the first load's rows must be dropped when they
        // arrive.
        list->startLoad();
    } else {
        list->discardRows();
    }
    QVERIFY(!list->isCurrentLoad(first.number));

    QTRY_VERIFY_WITH_TIMEOUT(w.workersDone(), kLoadTimeoutMs);
    QCoreApplication::processEvents();
    // The overtaken load's last step still ran once. Skipping it would leave the starting list
    // disabled.
    QCOMPARE(lastSteps, 1);
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(list->loadState(), overtakenBy == QStringLiteral("load") ? ChoiceListView::LoadState::Loading
                                                                      : ChoiceListView::LoadState::Idle);
    // In the platform case only the CPU list was overtaken, so the board-brand list still receives
    // its rows.
    if (load == QStringLiteral("platform")) {
        QVERIFY(boardBrands->rowCount() > 0); // not overtaken there
    }
}

void TestCatalogueLoader::nothingArrivesAfterTheWindowHasGone() {
    // The counter is shared and atomic, and count holds it by value. A callback running after the
    // Window is gone would still find a live counter, and the final read is race-free.
    auto calls = std::make_shared<std::atomic<int>>(0);
    for (int round = 0; round < kRounds; ++round) {
        Window w;
        auto flags = std::make_shared<LoadingFlags>();
        auto count = [calls] { ++*calls; };
        startStartupLoad(serverSettings(), std::nullopt,
                         ListLoad::start(w.add("平台列表框", {{"请选择平台", 170}, {"说明", 0}})), w.poster, flags, 0,
                         count);
        int mark = 1;
        for (ComponentCategory c : startupBrandOrder()) {
            startStartupLoad(serverSettings(), c, ListLoad::start(w.brandList(categoryInfo(c).brandList)), w.poster,
                             flags, mark++, count);
        }
        startModelLoad(serverSettings(), ComponentCategory::Yp, gbk("希捷"), ListLoad::start(w.modelList("硬盘列表框")),
                       w.poster, count);
        startPlatformLoad(serverSettings(), "AM5", ListLoad::start(w.brandList("主板品牌列表框")),
                          ListLoad::start(w.modelList("cpu列表框", 1)), w.poster, count);
        // Some loads are still connecting, others have posted rows that were never delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * round));
        w.close();
        QTRY_VERIFY_WITH_TIMEOUT(w.workersDone(), kLoadTimeoutMs);
        QCoreApplication::processEvents();
        // No completion or last step of any load may run once the window closed, even for loads
        // that had already posted.
        QCOMPARE(calls->load(), 0);
    }
}

QTEST_MAIN(TestCatalogueLoader)
#include "tst_catalogue_loader.moc"
