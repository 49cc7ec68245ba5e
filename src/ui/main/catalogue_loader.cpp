/*
 * Runs catalogue queries on detached threads and hands their results to the GUI thread through a
 * GuiPoster. Each loader decodes its query's rows into ChoiceRows on the worker. It then posts, in
 * a fixed order, the slices of rows, the end of the list's load, the report and a last callback.
 * Queued calls run in the order they were posted, so a list's end always comes after its rows. One
 * file-wide mutex orders every post against detach() and against the start of each posted call.
 */
#include "ui/main/catalogue_loader.h"

#include <QMetaObject>

#include <optional>
#include <thread>

namespace velnor {

namespace {
// This one mutex serves every GuiPoster, not one per poster.
std::mutex g_handOver;
} // namespace

void GuiPoster::post(std::function<void()> call) {
    // Held while posting so that detach() cannot complete between the check and the post.
    std::lock_guard lock(g_handOver);
    // The receiver is null once detach() has run, and the call is then dropped without running.
    if (m_receiver != nullptr) {
        QMetaObject::invokeMethod(
            m_receiver,
            [call = std::move(call)] {
                // Whatever the worker wrote before posting is visible here.
                { std::lock_guard handedOver(g_handOver); }
                call();
            },
            Qt::QueuedConnection);
    }
}

void GuiPoster::detach() {
    std::lock_guard lock(g_handOver);
    m_receiver = nullptr;
}

// The loop returns false at the first mark still unset. For example, a loader that sets mark 4
// while mark 7 is unset gets false; the loader that later sets mark 7 sees all eleven and gets
// true.
bool LoadingFlags::markAndTest(int index) {
    m_marks[size_t(index)].store(true);
    for (const std::atomic<bool>& mark : m_marks) {
        if (!mark.load()) {
            return false;
        }
    }
    return true;
}

std::vector<ChoiceRow> platformChoiceRows(const std::vector<PlatformRow>& rows) {
    std::vector<ChoiceRow> out;
    out.reserve(rows.size());
    for (const PlatformRow& row : rows) {
        out.push_back(makeChoiceRow({row.platform, row.brief}));
    }
    return out;
}

std::vector<ChoiceRow> brandChoiceRows(const std::vector<QByteArray>& brands) {
    std::vector<ChoiceRow> out;
    out.reserve(brands.size());
    for (const QByteArray& brand : brands) {
        out.push_back(makeChoiceRow({brand}));
    }
    return out;
}

std::vector<ChoiceRow> modelChoiceRows(ComponentCategory category, const std::vector<ModelRow>& rows) {
    std::vector<ChoiceRow> out;
    out.reserve(rows.size());
    for (const ModelRow& row : rows) {
        // Every category gets the same first four cells. Zb adds two marks and Cpu one, so a Zb
        // row has six cells, a Cpu row five and a row of any other category four.
        QList<QByteArray> cells{row.price, row.model, row.warranty, row.picture};
        if (category == ComponentCategory::Zb) {
            cells << row.mark1 << row.mark2;
        } else if (category == ComponentCategory::Cpu) {
            cells << row.mark1;
        }
        out.push_back(makeChoiceRow(std::move(cells)));
    }
    return out;
}

void postAppendRows(GuiPoster& poster, ListLoad load, std::shared_ptr<const std::vector<ChoiceRow>> rows) {
    const size_t total = rows->size();
    // Rows go in slices of kRowsPerPost. For example, 12,000 rows go as 0–5000, 5000–10000 and
    // 10000–12000, the last slice cut short by min. Zero rows post nothing.
    for (size_t begin = 0; begin < total; begin += kRowsPerPost) {
        const size_t end = std::min(total, begin + size_t(kRowsPerPost));
        // Each slice holds the shared vector, so the rows live until the last slice has run.
        // current() is checked when the slice runs on the GUI thread, so the slices of an
        // overtaken load are dropped there.
        poster.post([load, rows, begin, end] {
            if (load.current()) {
                load.list->appendRows(rows->begin() + begin, rows->begin() + end);
            }
        });
    }
}

void postEndLoad(GuiPoster& poster, ListLoad load, bool failed) {
    // There is no current() check here because endLoad itself ignores a load that is not the
    // list's latest.
    poster.post([load, failed] { load.list->endLoad(load.number, failed); });
}

namespace {
void postReport(GuiPoster& poster, const LoadReport& report, std::optional<LoadError> error) {
    if (report) {
        poster.post([report, error = std::move(error)] { report(error); });
    }
}
} // namespace

void startWorker(std::function<void()> work) {
    std::thread([work = std::move(work)] {
        // The scope is held around the whole of work() and ends only after it returns.
        CatalogueThreadScope scope;
        work();
    }).detach();
}

void startStartupLoad(const ConnectionSettings& settings, std::optional<ComponentCategory> brandCategory, ListLoad list,
                      std::shared_ptr<GuiPoster> poster, std::shared_ptr<LoadingFlags> flags, int mark,
                      std::function<void()> allLoaded, LoadReport report) {
    // The lambda captures by value, so the settings, brand and shared pointers are copies that the
    // worker owns.
    startWorker([=] {
        std::optional<LoadError> error;
        auto rows = std::make_shared<std::vector<ChoiceRow>>(
            brandCategory ? brandChoiceRows(loadBrands(settings, *brandCategory, &error))
                          : platformChoiceRows(loadPlatforms(settings, &error)));
        postAppendRows(*poster, list, std::move(rows));
        // The load counts as failed exactly when the query filled `error`.
        postEndLoad(*poster, list, error.has_value());
        postReport(*poster, report, std::move(error));
        // Without flags no mark is set, and this load never posts allLoaded.
        if (flags && flags->markAndTest(mark)) {
            poster->post(allLoaded);
        }
    });
}

void startModelLoad(const ConnectionSettings& settings, ComponentCategory category, QByteArray brand, ListLoad models,
                    std::shared_ptr<GuiPoster> poster, std::function<void()> done, LoadReport report) {
    startWorker([=] {
        std::optional<LoadError> error;
        auto rows = std::make_shared<std::vector<ChoiceRow>>(
            modelChoiceRows(category, loadModels(settings, category, brand, &error)));
        postAppendRows(*poster, models, std::move(rows));
        postEndLoad(*poster, models, error.has_value());
        postReport(*poster, report, std::move(error));
        // done is posted after the report whatever the outcome, failures included.
        poster->post(done);
    });
}

void startBoardLoad(const ConnectionSettings& settings, QByteArray brand, QByteArray platform, ListLoad boards,
                    std::shared_ptr<GuiPoster> poster, std::function<void()> done, LoadReport report) {
    startWorker([=] {
        std::optional<LoadError> error;
        auto rows = std::make_shared<std::vector<ChoiceRow>>(
            modelChoiceRows(ComponentCategory::Zb, loadBoards(settings, brand, platform, &error)));
        postAppendRows(*poster, boards, std::move(rows));
        postEndLoad(*poster, boards, error.has_value());
        postReport(*poster, report, std::move(error));
        poster->post(done);
    });
}

void startPlatformLoad(const ConnectionSettings& settings, QByteArray platform, ListLoad boardBrands, ListLoad cpus,
                       std::shared_ptr<GuiPoster> poster, std::function<void()> after, LoadReport report) {
    startWorker([=] {
        std::optional<LoadError> error;
        // noBrands starts true so that a failure before the brands callback runs counts as no
        // brands.
        bool noBrands = true;
        std::vector<ModelRow> cpuRows = loadPlatformParts(
            settings, platform,
            [&](std::vector<QByteArray> brands) {
                noBrands = brands.empty();
                postAppendRows(*poster, boardBrands, std::make_shared<std::vector<ChoiceRow>>(brandChoiceRows(brands)));
            },
            &error);
        // No brands from a load that failed: taken as the brands' own failure (a catalogue without motherboard
        // brands whose CPU statement failed reads the same, and F5 loads the platform again all the same).
        postEndLoad(*poster, boardBrands, error.has_value() && noBrands);
        auto rows = std::make_shared<std::vector<ChoiceRow>>(modelChoiceRows(ComponentCategory::Cpu, cpuRows));
        postAppendRows(*poster, cpus, std::move(rows));
        // The CPU list fails on any error, whether or not brands came.
        postEndLoad(*poster, cpus, error.has_value());
        postReport(*poster, report, std::move(error));
        // after is posted last whatever the outcome.
        poster->post(after);
    });
}

} // namespace velnor
