// Makes a full configuration in the main window on the demo services and saves the window as PNG.
// Usage: main_window_screenshot OUT.png [TAB-PAGE | notice | failed [TAB-PAGE] | find TEXT [TAB-PAGE] |
//                                          gone TEXT [TAB-PAGE] | editor]
// "editor": the quote editor over that configuration, retail prices typed, saved instead of the main window.
#include "catalogue/catalogue_session.h"
#include "deployment_defaults.h"
#include "model/categories.h"
#include "model/gbk.h"
#include "ui/common/browser_engine.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/quick_find.h"
#include "ui/quote/quote_editor_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTreeView>

#include <cstdio>
#include <functional>

using namespace velnor;

namespace {

template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

void waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void choose(ChoiceListView* list, int row) {
    list->chooseRow(row);
}

} // namespace

int main(int argc, char** argv) {
    velnor::prepareBrowserEngine(); // as the program does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: main_window_screenshot OUT.png [TAB-PAGE | notice | failed [TAB-PAGE] | find TEXT "
                             "[TAB-PAGE] | gone TEXT [TAB-PAGE]]\n");
        return 2;
    }
    initCatalogueLibrary();
    SelectionState selection;
    SharedTexts shared;
    Deployment deployment = deploymentDefaults();
    // "notice": a catalogue that never answers, to see the window while it loads.
    QTcpServer hanging;
    const bool loading = argc > 2 && QByteArray(argv[2]) == "notice";
    if (loading) {
        hanging.listen(QHostAddress::LocalHost);
        deployment.dbPort = QByteArray::number(hanging.serverPort());
    }
    // "failed": a catalogue port where nothing listens, to see the window after every load has failed.
    const bool failed = argc > 2 && QByteArray(argv[2]) == "failed";
    if (failed) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        deployment.dbPort = QByteArray::number(closed.serverPort());
    }
    MainWindow window(deployment, selection, shared);
    window.show();
    if (loading) {
        QElapsedTimer shown;
        shown.start();
        waitFor([&] { return shown.elapsed() > 2000; });
        const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
        std::fflush(stdout);
        std::_Exit(saved ? 0 : 1);
    }
    waitFor([&] { return child<QLabel>(&window, "数据加载")->isHidden(); });
    if (failed) {
        if (argc > 3) {
            child<QTabWidget>(&window, "光驱选择夹")->setCurrentIndex(std::atoi(argv[3]));
        }
        // The status bar lays its parts out again for the failure's words.
        QElapsedTimer settle;
        settle.start();
        waitFor([&] { return settle.elapsed() > 500; });
        const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
        std::fflush(stdout);
        std::_Exit(saved ? 0 : 1);
    }

    auto* platforms = child<ChoiceListView>(&window, "平台列表框");
    choose(platforms, 1);
    waitFor([&] { return platforms->isEnabled(); });
    auto* boardBrands = child<ChoiceListView>(&window, "主板品牌列表框");
    choose(boardBrands, 0);
    waitFor([&] { return boardBrands->isEnabled(); });
    choose(child<ChoiceListView>(&window, "主板列表框"), 1);
    choose(child<ChoiceListView>(&window, "cpu列表框"), 2);
    for (ComponentCategory c : startupBrandOrder()) {
        auto* brands = child<ChoiceListView>(&window, categoryInfo(c).brandList);
        choose(brands, 0);
        waitFor([&] { return brands->isEnabled(); });
        choose(child<ChoiceListView>(&window, categoryInfo(c).modelList), 1);
    }
    // "find TEXT": the quick find open over a page (the graphics cards unless given) with TEXT typed.
    // "gone TEXT": the same, then the first part found picked after its brand has left the brand list, as
    // when the catalogue changed meanwhile.
    const bool gone = argc > 3 && QByteArray(argv[2]) == "gone";
    const bool find = argc > 3 && (QByteArray(argv[2]) == "find" || gone);
    const int page = find ? (argc > 4 ? std::atoi(argv[4]) : 3) : (argc > 2 ? std::atoi(argv[2]) : 1);
    child<QTabWidget>(&window, "光驱选择夹")->setCurrentIndex(page);
    if (find) {
        auto* quickFind = window.findChild<QuickFind*>();
        bool shown = false;
        QObject::connect(quickFind, &QuickFind::resultsShown, [&] { shown = true; });
        quickFind->open();
        child<QLineEdit>(&window, "快速查找框")->setText(QString::fromLocal8Bit(argv[3]));
        waitFor([&] { return shown; });
        if (gone) {
            const QString brand = child<QTreeView>(&window, "快速查找列表框")->model()->index(0, 0).data().toString();
            for (ComponentCategory c : tabOrder()) {
                if (categoryInfo(c).tabPage != page) {
                    continue;
                }
                auto* brands = child<ChoiceListView>(&window, categoryInfo(c).brandList);
                std::vector<ChoiceRow> kept;
                for (int r = 0; r < brands->rowCount(); ++r) {
                    if (QString::fromLocal8Bit(brands->rowText(r, 0)) != brand &&
                        fromGbk(brands->rowText(r, 0)) != brand) {
                        kept.push_back(makeChoiceRow({brands->rowText(r, 0)}));
                    }
                }
                brands->clearRows();
                brands->appendRows(kept);
            }
            shown = false;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(child<QLineEdit>(&window, "快速查找框"), &enter);
            waitFor([&] { return shown; });
        }
    }
    QWidget* shot = &window;
    if (argc > 2 && QByteArray(argv[2]) == "editor") {
        child<QPushButton>(&window, "编辑器")->click();
        QuoteEditorWindow* editor = currentQuoteEditor();
        editor->refreshFromSelection();
        // Retail prices a tenth above cost, rounded to tens less one, as a salesperson might type them.
        for (ComponentCategory c : canonicalOrder()) {
            const double cost = child<QLabel>(editor, categoryInfo(c).priceLabel)->text().toDouble();
            if (cost > 0) {
                const int retail = int(cost * 1.1 / 10 + 0.5) * 10 - 1;
                child<QLineEdit>(editor, categoryInfo(c).retailBox)->setText(QString::number(retail));
            }
        }
        child<QLineEdit>(editor, "内存数量")->setText(QStringLiteral("2"));
        editor->recalculate();
        shot = editor;
    }
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 4000; }); // the browser pane's page
    const bool saved = shot->grab().save(QString::fromLocal8Bit(argv[1]));
    std::fflush(stdout);
    std::_Exit(saved ? 0 : 1);
}
