// Choosing a found part through the lists, as brand and model clicks would: the order of the steps
// against loads that end when the test says so.
#include "ui/main/choice_list_view.h"
#include "ui/main/found_part_chooser.h"

#include <QSignalSpy>
#include <QTest>

using namespace velnor;

namespace {

using Cells = QList<QByteArray>;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

void feed(ChoiceListView* list, const QList<Cells>& rows) {
    std::vector<ChoiceRow> choiceRows;
    for (const Cells& cells : rows) {
        choiceRows.push_back(makeChoiceRow(cells));
    }
    list->clearRows();
    list->appendRows(choiceRows);
}

// A category page and the platform list, wired as the main window wires them: a brand (or platform)
// choice disables its list and starts a load; the load ends, filling the models and enabling the list
// again, when the test calls finishLoad().
struct Page {
    ChoiceListView platforms{u("平台"), {{"平台", 100}}};
    ChoiceListView brands{u("品牌"), {{"品牌", 100}}};
    ChoiceListView models{u("型号"), {{"价格", 50}, {"型号", 100}, {"保修", 50}, {"图片", 0}}};
    QMap<QByteArray, QList<Cells>> catalogue; // models by brand; "" holds the CPUs of the platform
    QByteArrayList loads;                     // brands (or "platform") whose load started
    QByteArray loading;
    bool choseWhileLoading = false;
    int modelChoices = 0;

    Page() {
        // The same model text twice with other cells: only the whole row tells them apart.
        catalogue["AOC"] = {{"100", "X1", "1y", "a.png"}, {"200", "X1", "2y", "b.png"}, {"300", "X2", "1y", "c.png"}};
        catalogue["Dell"] = {{"150", "D1", "3y", "d.png"}, {"250", "D2", "3y", "e.png"}};
        catalogue[""] = {{"999", "CPU1", "3y", "cpu1.png"}, {"1999", "CPU2", "3y", "cpu2.png"}};
        feed(&platforms, {{"P1"}, {"P2"}});
        feed(&brands, {{"Dell"}, {"AOC"}});
        QObject::connect(&brands, &ChoiceListView::choiceMade, [this] {
            // A disabled list cannot be clicked: two loads of one category would run at once.
            choseWhileLoading = choseWhileLoading || !brands.isEnabled();
            brands.setEnabled(false);
            loading = brands.currentText(0);
            loads << loading;
        });
        QObject::connect(&platforms, &ChoiceListView::choiceMade, [this] {
            platforms.setEnabled(false);
            loads << "platform";
        });
        QObject::connect(&models, &ChoiceListView::choiceMade, [this] { ++modelChoices; });
    }
    void finishLoad() {
        feed(&models, catalogue.value(loading));
        brands.setEnabled(true);
    }
    void finishPlatformLoad() {
        feed(&models, catalogue.value(""));
        platforms.setEnabled(true);
    }
    // A brand chosen and, when `listed`, its models in.
    void chooseBrand(const QByteArray& brand, bool listed) {
        for (int r = 0; r < brands.rowCount(); ++r) {
            if (brands.rowText(r, 0) == brand) {
                brands.chooseRow(r);
            }
        }
        if (listed) {
            finishLoad();
        }
    }
    FoundPartChooser::Lists lists() { return {&brands, &models, nullptr}; }
    FoundPartChooser::Lists cpuLists() { return {nullptr, &models, &platforms}; }
    QByteArray chosenModel() const { return models.currentText(1); }
};

} // namespace

class TestFoundPartChooser : public QObject {
    Q_OBJECT

private slots:
    void brandThenModel_data();
    void brandThenModel();
    void givenUp_data();
    void givenUp();
    void laterChoiceReplacesPending();
    void cpuAfterThePlatformLoad_data();
    void cpuAfterThePlatformLoad();
    void boardAfterThePlatformLoad();
};

void TestFoundPartChooser::brandThenModel_data() {
    QTest::addColumn<QByteArray>("before");     // brand chosen before, if any
    QTest::addColumn<bool>("beforeListed");     // its models in
    QTest::addColumn<QByteArray>("foundBrand"); // as the part's own row spells it
    QTest::addColumn<QByteArrayList>("loads");  // loads started in all
    QTest::addColumn<bool>("chosenAtOnce");
    QTest::newRow("no brand chosen yet") << QByteArray() << false << QByteArray("AOC") << QByteArrayList{"AOC"}
                                         << false;
    QTest::newRow("another brand listed")
        << QByteArray("Dell") << true << QByteArray("AOC") << QByteArrayList{"Dell", "AOC"} << false;
    QTest::newRow("the brand listed already")
        << QByteArray("AOC") << true << QByteArray("AOC") << QByteArrayList{"AOC"} << true;
    QTest::newRow("the brand's load still running")
        << QByteArray("AOC") << false << QByteArray("AOC") << QByteArrayList{"AOC"} << false;
    // The other brand's load ends first; only then can the brand be chosen.
    QTest::newRow("another brand's load still running")
        << QByteArray("Dell") << false << QByteArray("AOC") << QByteArrayList{"Dell", "AOC"} << false;
    QTest::newRow("brand spelled in other case")
        << QByteArray() << false << QByteArray("Aoc") << QByteArrayList{"AOC"} << false;
}

// The brand is chosen (unless current), its models load, and then the row with every cell of the found
// row is chosen: the second "X1", not the first.
void TestFoundPartChooser::brandThenModel() {
    QFETCH(QByteArray, before);
    QFETCH(bool, beforeListed);
    QFETCH(QByteArray, foundBrand);
    QFETCH(QByteArrayList, loads);
    QFETCH(bool, chosenAtOnce);
    Page page;
    if (!before.isEmpty()) {
        page.chooseBrand(before, beforeListed);
    }
    FoundPartChooser chooser;
    QSignalSpy finished(&chooser, &FoundPartChooser::finished);
    chooser.choose(page.lists(), foundBrand, {"200", "X1", "2y", "b.png"});
    if (chosenAtOnce) {
        QCOMPARE(finished.count(), 1);
    } else {
        // Loads end one at a time, each when the test says.
        QCOMPARE(page.modelChoices, 0);
        for (int guard = 0; guard < 4 && finished.isEmpty(); ++guard) {
            QVERIFY(!page.brands.isEnabled());
            QVERIFY(chooser.isPending());
            page.finishLoad();
            QCoreApplication::processEvents();
        }
        QCOMPARE(finished.count(), 1);
    }
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(page.loads, loads);
    QVERIFY(!page.choseWhileLoading);
    QCOMPARE(page.brands.currentText(0), QByteArray("AOC"));
    QCOMPARE(page.models.currentIndex().row(), 1);
    QCOMPARE(page.models.currentText(2), QByteArray("2y"));
    QCOMPARE(page.modelChoices, 1);
    QVERIFY(!chooser.isPending());
}

void TestFoundPartChooser::givenUp_data() {
    QTest::addColumn<QByteArray>("foundBrand");
    QTest::addColumn<QByteArray>("foundModel");
    QTest::addColumn<QString>("meanwhile"); // what the user does while the brand's models load
    QTest::addColumn<bool>("notListed");    // said apart from the user's own choices
    QTest::newRow("brand not in the list") << QByteArray("Acer") << QByteArray("X2") << QString() << true;
    QTest::newRow("row not among the brand's models") << QByteArray("AOC") << QByteArray("X9") << QString() << true;
    QTest::newRow("user chooses another brand") << QByteArray("AOC") << QByteArray("X2") << u("brand") << false;
    QTest::newRow("user chooses a model") << QByteArray("AOC") << QByteArray("X2") << u("model") << false;
}

// Nothing is chosen in the model list when the part cannot be found there, or once the user has chosen
// something else.
void TestFoundPartChooser::givenUp() {
    QFETCH(QByteArray, foundBrand);
    QFETCH(QByteArray, foundModel);
    QFETCH(QString, meanwhile);
    QFETCH(bool, notListed);
    Page page;
    page.chooseBrand("Dell", true);
    FoundPartChooser chooser;
    QSignalSpy finished(&chooser, &FoundPartChooser::finished);
    QSignalSpy missing(&chooser, &FoundPartChooser::notListed);
    chooser.choose(page.lists(), foundBrand, {"300", foundModel, "1y", "c.png"});
    if (meanwhile == u("brand")) {
        QVERIFY(!page.brands.isEnabled());
        // Choosing a brand is only possible once the list is back; its models load then.
        page.finishLoad();
        page.brands.chooseRow(0);
        QCOMPARE(finished.count(), 1);
        page.finishLoad();
    } else if (meanwhile == u("model")) {
        page.models.chooseRow(0); // Dell's first model, still listed
        QCOMPARE(finished.count(), 1);
        page.finishLoad();
    } else if (!page.brands.isEnabled()) {
        page.finishLoad();
    }
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QCoreApplication::processEvents();
    QVERIFY(!chooser.isPending());
    QCOMPARE(missing.count(), notListed ? 1 : 0);
    if (meanwhile.isEmpty() || meanwhile == u("brand")) {
        QVERIFY(page.models.currentText(1).isEmpty());
        QCOMPARE(page.modelChoices, 0);
    } else {
        QCOMPARE(page.models.currentText(1), QByteArray()); // reloaded after the user's choice
        QCOMPARE(page.modelChoices, 1);                     // the user's own
    }
}

// A second part picked while the first waits for its brand's models: only the second is chosen.
void TestFoundPartChooser::laterChoiceReplacesPending() {
    Page page;
    FoundPartChooser chooser;
    QSignalSpy finished(&chooser, &FoundPartChooser::finished);
    QSignalSpy missing(&chooser, &FoundPartChooser::notListed);
    chooser.choose(page.lists(), "AOC", {"300", "X2", "1y", "c.png"});
    QVERIFY(!page.brands.isEnabled());
    chooser.choose(page.lists(), "Dell", {"250", "D2", "3y", "e.png"});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    page.finishLoad(); // AOC's models
    QTRY_VERIFY(!page.brands.isEnabled());
    QCOMPARE(page.brands.currentText(0), QByteArray("Dell"));
    page.finishLoad();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(missing.count(), 0);
    QCOMPARE(page.chosenModel(), QByteArray("D2"));
    QCOMPARE(page.loads, (QByteArrayList{"AOC", "Dell"}));
}

void TestFoundPartChooser::cpuAfterThePlatformLoad_data() {
    QTest::addColumn<bool>("platformLoading");
    QTest::addColumn<bool>("userChoosesPlatform"); // meanwhile
    QTest::newRow("platform loaded") << false << false;
    QTest::newRow("platform still loading") << true << false;
    QTest::newRow("user chooses a platform meanwhile") << true << true;
}

// CPUs have no brand: the row is chosen in the list the platform fills, once that list is in.
void TestFoundPartChooser::cpuAfterThePlatformLoad() {
    QFETCH(bool, platformLoading);
    QFETCH(bool, userChoosesPlatform);
    Page page;
    page.platforms.chooseRow(0);
    if (!platformLoading) {
        page.finishPlatformLoad();
    }
    FoundPartChooser chooser;
    QSignalSpy finished(&chooser, &FoundPartChooser::finished);
    chooser.choose(page.cpuLists(), "Intel", {"1999", "CPU2", "3y", "cpu2.png"});
    if (platformLoading) {
        QVERIFY(finished.isEmpty());
        page.finishPlatformLoad();
        if (userChoosesPlatform) {
            page.platforms.chooseRow(1);
            QCOMPARE(finished.count(), 1);
            page.finishPlatformLoad();
        }
    }
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), !userChoosesPlatform);
    QCOMPARE(page.chosenModel(), userChoosesPlatform ? QByteArray() : QByteArray("CPU2"));
    QVERIFY(page.loads.count("AOC") + page.loads.count("Dell") == 0);
}

// Motherboards: the platform's load first (it refills the brand list), then the brand, then the board.
void TestFoundPartChooser::boardAfterThePlatformLoad() {
    Page page;
    page.platforms.chooseRow(0);
    FoundPartChooser chooser;
    QSignalSpy finished(&chooser, &FoundPartChooser::finished);
    chooser.choose({&page.brands, &page.models, &page.platforms}, "AOC", {"300", "X2", "1y", "c.png"});
    QVERIFY(page.brands.isEnabled());
    QCoreApplication::processEvents();
    QCOMPARE(page.loads, QByteArrayList{"platform"}); // no brand chosen while the platform loads
    page.platforms.setEnabled(true);                  // its load ends
    QTRY_COMPARE(page.loads, (QByteArrayList{"platform", "AOC"}));
    page.finishLoad();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(page.chosenModel(), QByteArray("X2"));
}

QTEST_MAIN(TestFoundPartChooser)
#include "tst_found_part_chooser.moc"
