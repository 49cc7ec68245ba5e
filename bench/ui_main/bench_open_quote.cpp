// Opening a kept quote, as Enter in the quote book does: from the call to every part chosen in the main window
// (the platform, each brand and model, as clicks would) and the editor filled, against the catalogue loads that
// opening needs, run one after the other on a worker of the same process (the comparison's statements, the
// platform's parts, the board brand's boards, each other brand's models). Each run opens the quote in a fresh
// program (its start-up lists in, nothing chosen), built as main() builds it, with its book in a scratch folder.
//   bench_open_quote PORT [RUNS]     PORT: a catalogue on 127.0.0.1 (the demo catalogue's account)
#include "app/program/program_start.h"
#include "book/catalogue_prices.h"
#include "book/quote_book.h"
#include "catalogue/catalogue_queries.h"
#include "deployment_defaults.h"
#include "model/amount.h"
#include "ui/main/catalogue_loader.h"
#include "ui/main/main_window.h"
#include "ui/main/program_exit.h"
#include "ui/main/quote_book_link.h"
#include "ui/quote/open_quote_editor.h"
#include "ui/quote/quote_editor_window.h"

#include "window_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace velnor;
using velnor::benchmark::median;
using velnor::benchmark::waitFor;

namespace {

void onWorker(const std::function<void()>& work) {
    std::thread thread([&work] {
        CatalogueThreadScope scope;
        work();
    });
    thread.join();
}

// The first part of every category the catalogue lists: the first platform's first CPU and first board of its
// first board brand, and the first model of the first brand that has one elsewhere.
QuoteRecordLines firstParts(const ConnectionSettings& settings) {
    QuoteRecordLines lines;
    onWorker([&] {
        const std::vector<PlatformRow> platforms = loadPlatforms(settings);
        if (platforms.empty()) {
            return;
        }
        const QByteArray platform = platforms.front().platform;
        std::vector<QByteArray> boardBrands;
        const std::vector<ModelRow> cpus =
            loadPlatformParts(settings, platform, [&](std::vector<QByteArray> b) { boardBrands = std::move(b); });
        auto put = [&lines](ComponentCategory c, const QByteArray& brand, const QByteArray& platform,
                            const ModelRow& row) {
            lines[size_t(categoryIndex(c))] = {brand,     row.model,    platform, row.picture,
                                               row.price, row.warranty, "1",      {}};
        };
        if (!cpus.empty()) {
            put(ComponentCategory::Cpu, {}, platform, cpus.front());
        }
        for (const QByteArray& brand : boardBrands) {
            const std::vector<ModelRow> boards = loadBoards(settings, brand, platform);
            if (!boards.empty()) {
                put(ComponentCategory::Zb, brand, platform, boards.front());
                break;
            }
        }
        for (ComponentCategory c : tabOrder()) {
            if (c == ComponentCategory::Zb || c == ComponentCategory::Cpu) {
                continue;
            }
            for (const QByteArray& brand : loadBrands(settings, c)) {
                const std::vector<ModelRow> models = loadModels(settings, c, brand);
                if (!models.empty()) {
                    put(c, brand, {}, models.front());
                    break;
                }
            }
        }
    });
    return lines;
}

// What opening asks of the catalogue, alone: the comparison, the platform's parts, the boards, each brand's models.
double loadsAlone(const ConnectionSettings& settings, const QuoteRecordLines& lines) {
    QElapsedTimer timer;
    onWorker([&] {
        timer.start();
        (void)checkAgainstCatalogue(settings, lines);
        const QuoteRecordLine& board = lines[size_t(categoryIndex(ComponentCategory::Zb))];
        const QuoteRecordLine& cpu = lines[size_t(categoryIndex(ComponentCategory::Cpu))];
        const QByteArray platform = !board.platform.isEmpty() ? board.platform : cpu.platform;
        if (!platform.isEmpty()) {
            (void)loadPlatformParts(settings, platform, [](std::vector<QByteArray>) {});
        }
        if (!board.model.isEmpty()) {
            (void)loadBoards(settings, board.brand, board.platform);
        }
        for (ComponentCategory c : tabOrder()) {
            const QuoteRecordLine& line = lines[size_t(categoryIndex(c))];
            if (c != ComponentCategory::Zb && c != ComponentCategory::Cpu && !line.model.isEmpty()) {
                (void)loadModels(settings, c, line.brand);
            }
        }
    });
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open_quote PORT [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    prepareProgram();
    QApplication app(argc, argv);
    setUpApplication();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    Deployment deployment = deploymentDefaults();
    deployment.dbHost = "127.0.0.1";
    deployment.dbPort = argv[1];
    deployment.pictureServer = "http://127.0.0.1:1"; // no pictures: the catalogue alone is measured
    const ConnectionSettings settings{deployment.dbHost, deployment.dbAccount, deployment.dbPassword,
                                      TextToInteger(deployment.dbPort)};
    initCatalogueLibrary();

    const QuoteRecordLines lines = firstParts(settings);
    int parts = 0;
    for (const QuoteRecordLine& line : lines) {
        parts += line.model.isEmpty() ? 0 : 1;
    }
    if (parts == 0) {
        std::fprintf(stderr, "bench_open_quote: the catalogue on port %s lists nothing\n", argv[1]);
        return 1;
    }

    std::vector<double> opens, editorOpens, alone;
    for (int run = 0; run < runs; ++run) {
        ProgramState state;
        state.loadingFlags = std::make_shared<LoadingFlags>();
        MainWindow* window = openMainWindow(deployment, state);
        auto* notice = window->findChild<QLabel*>(QStringLiteral("数据加载"));
        if (!waitFor([&] { return notice->isHidden() && state.book->isOpen(); }, 60000)) {
            std::fprintf(stderr, "bench_open_quote: the start-up lists or the book did not come\n");
            return 1;
        }
        WorkingQuote quote;
        quote.lines = lines;
        const SaveOutcome saved = state.book->save(quote, {});
        const std::optional<QuoteRecord> record = state.book->quote(saved.id);
        if (!record) {
            std::fprintf(stderr, "bench_open_quote: the quote was not saved\n");
            return 1;
        }
        bool done = false;
        double chosenMs = 0;
        QElapsedTimer timer;
        QObject::connect(window->quoteBookLink(), &QuoteBookLink::partsChosen,
                         [&] { chosenMs = double(timer.nsecsElapsed()) / 1e6; });
        QObject::connect(window->quoteBookLink(), &QuoteBookLink::quoteOpened, [&done] { done = true; });
        timer.start();
        window->quoteBookLink()->openRecord(*record);
        if (!waitFor([&done] { return done; }, 120000)) {
            std::fprintf(stderr, "bench_open_quote: opening did not end\n");
            return 1;
        }
        const double withEditor = double(timer.nsecsElapsed()) / 1e6;
        opens.push_back(chosenMs);
        editorOpens.push_back(withEditor);
        for (ComponentCategory c : tabOrder()) {
            const QuoteRecordLine& line = lines[size_t(categoryIndex(c))];
            if (state.selection.get(c).modelText != line.model) {
                std::fprintf(stderr, "bench_open_quote: %s was not chosen\n", categoryInfo(c).code);
                return 1;
            }
        }
        // The peer three times, its median: one round of connections varies a good deal on a busy machine.
        alone.push_back(
            median({loadsAlone(settings, lines), loadsAlone(settings, lines), loadsAlone(settings, lines)}));
        std::printf("run %d: open a saved quote of %d parts, its parts chosen: %.1f ms (the editor opened and filled "
                    "too: %.1f ms); its catalogue loads alone on a worker: %.1f ms\n",
                    run + 1, parts, opens.back(), editorOpens.back(), alone.back());
        delete currentQuoteEditor();
        delete window;
        QCoreApplication::processEvents();
    }
    std::printf("open a saved quote, its parts chosen, median: %.1f ms; its catalogue loads alone, median: %.1f ms; "
                "ratio %.2f\n",
                median(opens), median(alone), median(opens) / median(alone));
    std::printf("open a saved quote, the editor opened and filled too, median: %.1f ms\n", median(editorOpens));
    return 0;
}
