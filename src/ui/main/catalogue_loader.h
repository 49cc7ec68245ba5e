#pragma once

// Catalogue loads of the main window on worker threads.
//
// Threads: every start* function is called on the GUI thread with everything the load needs already read
// from the window (settings, brand, platform). The load then runs on a detached std::thread that owns its
// CatalogueSession and touches no widget. Every effect on the window is a callback posted through a
// GuiPoster, so it runs later on the GUI thread, in the order posted, and only while the window lives.

#include "catalogue/catalogue_queries.h"
#include "catalogue/catalogue_session.h"
#include "model/categories.h"
#include "ui/main/choice_list_view.h"
#include "ui/main/load_error_notice.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velnor {

// Posts callbacks to the GUI thread on behalf of a receiver that may be destroyed while workers run.
// post() may be called from any thread; detach() is called on the GUI thread by the receiver's destructor,
// after which posts are dropped. Queued calls already posted die with the receiver (Qt removes them).
// Every hand-over is also ordered by one mutex of our own, held by the worker while it posts and taken by
// the GUI thread before a posted call runs and in detach(): Qt's event queue orders it as well, but in code
// that a race checker does not see.
class GuiPoster {
public:
    explicit GuiPoster(QObject* receiver) : m_receiver(receiver) {}
    void post(std::function<void()> call);
    void detach();

private:
    QObject* m_receiver; // guarded by the hand-over mutex
};

// The completion marks of the eleven start-up loaders: platform list, then the brand lists in start order.
// Shared by those loaders (each holds a reference, so the marks outlive every one of them).
class LoadingFlags {
public:
    static constexpr int kCount = 11;
    // Sets mark `index` and tells whether every mark is set now. Sequentially consistent, so the loader
    // that sets the last mark always sees all eleven; two loaders may both see them, which is harmless.
    bool markAndTest(int index);
    bool isSet(int index) const { return m_marks[size_t(index)].load(); }

private:
    std::array<std::atomic<bool>, kCount> m_marks{};
};

// The rows of one load, ready for a ChoiceListView (decoded on the worker).
std::vector<ChoiceRow> platformChoiceRows(const std::vector<PlatformRow>& rows);
std::vector<ChoiceRow> brandChoiceRows(const std::vector<QByteArray>& brands);
// jg, model, repair, tp, then the marks the category's list carries (zb: zbjx, xkjk; cpu: cpujx).
std::vector<ChoiceRow> modelChoiceRows(ComponentCategory category, const std::vector<ModelRow>& rows);

// One load of one list, as started on the GUI thread (ChoiceListView::startLoad). Its rows and its end reach the
// list only while it is the list's latest load: a load that a later choice has overtaken writes nothing there.
// Copied to the worker, which never calls current(): that is for the posted calls, on the GUI thread.
struct ListLoad {
    ChoiceListView* list = nullptr;
    uint64_t number = 0;

    static ListLoad start(ChoiceListView* list) { return ListLoad{list, list->startLoad()}; }
    bool current() const { return list->isCurrentLoad(number); }
};

// Large loads are handed over in slices, each one insert into the list's model. A slice of this size
// takes the GUI thread about a millisecond, layout and paint included; 10,000 rows go in two.
inline constexpr int kRowsPerPost = 5000;

// Appends rows to the load's list in slices, each slice its own posted call, while the load is current.
void postAppendRows(GuiPoster& poster, ListLoad load, std::shared_ptr<const std::vector<ChoiceRow>> rows);
// Ends the load (ChoiceListView::endLoad) once the calls posted before have run.
void postEndLoad(GuiPoster& poster, ListLoad load, bool failed);

// Runs `work` on a new detached thread registered with the client library.
void startWorker(std::function<void()> work);

// Every loader posts `report` with the load's outcome (LoadError, or nothing when it went well) after its
// rows and before its own last step; an empty report is skipped. Each list's load ends (its placeholder then
// says "failed" or "nothing to list") right after its rows. A load overtaken on its list still reports and
// still runs its last step (`done`, `after`), which re-enables the list that started it.

// Start-up loader: appends the platforms (or the category's brands) to `list`, reports, sets mark `mark` and, if
// it finds all marks set, posts `allLoaded`. Without `flags` (a list loaded again after a failure) it sets no
// mark.
void startStartupLoad(const ConnectionSettings& settings, std::optional<ComponentCategory> brandCategory, ListLoad list,
                      std::shared_ptr<GuiPoster> poster, std::shared_ptr<LoadingFlags> flags, int mark,
                      std::function<void()> allLoaded, LoadReport report = {});

// Model list loader of one brand: appends the brand's models to `models` (emptied as its load started),
// reports, then posts `done`.
void startModelLoad(const ConnectionSettings& settings, ComponentCategory category, QByteArray brand, ListLoad models,
                    std::shared_ptr<GuiPoster> poster, std::function<void()> done, LoadReport report = {});

// Motherboard list loader: as startModelLoad over the boards of `brand` on `platform`.
void startBoardLoad(const ConnectionSettings& settings, QByteArray brand, QByteArray platform, ListLoad boards,
                    std::shared_ptr<GuiPoster> poster, std::function<void()> done, LoadReport report = {});

// Platform loader. Posts, in order: the motherboard brands into `boardBrands`, the CPUs into `cpus`, the report,
// then `after`. The window resets what the platform before left behind itself, as the platform is chosen.
void startPlatformLoad(const ConnectionSettings& settings, QByteArray platform, ListLoad boardBrands, ListLoad cpus,
                       std::shared_ptr<GuiPoster> poster, std::function<void()> after, LoadReport report = {});

} // namespace velnor
