#pragma once

// The eleven lists that the start-up loads fill (the platform list, then ten brand lists) and which of them a
// failed load has left empty. Such a list is loaded again, by itself, once a load started after its failure
// goes well (the catalogue answers again), or at once when asked (F5 on its page); until it is in, the status
// bar names it. Without it the platform list stays empty, and the motherboard and CPU pages shut, until the
// program is started again. GUI thread only.

#include "catalogue/catalogue_session.h"
#include "model/categories.h"
#include "ui/main/load_error_notice.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velnor {

class ChoiceListView;
class GuiPoster;
class LoadingFlags;

class StartupLists : public QObject {
    Q_OBJECT
public:
    struct List {
        ChoiceListView* view = nullptr;
        std::optional<ComponentCategory> brandsOf; // none: the platform list
        QString name;                              // as the status bar names it
    };
    // `lists` in start order. `settings` reads the hidden settings page, as every load does before it starts.
    StartupLists(std::vector<List> lists, std::function<ConnectionSettings()> settings,
                 std::shared_ptr<GuiPoster> poster, LoadErrorNotice* notice, QObject* parent = nullptr);

    // The report of a load of the window that is starting now, to be called when it ends: shows its failure in
    // the notice and, when it went well, loads again the lists that failed before it started.
    LoadReport startReport();
    // The start-up: every list's first load, in order. Each sets its mark in `flags` as it ends; the one that
    // finds all set posts `allLoaded`.
    void start(const std::shared_ptr<LoadingFlags>& flags, std::function<void()> allLoaded);
    // Loads `list` again if it is one of these lists and failed, and is not loading already.
    bool retry(ChoiceListView* list);

private:
    enum class State { Loading, In, Missing };
    struct Entry {
        List list;
        State state = State::Loading;
        bool loading = true;
        uint64_t missingSince = 0; // the loads started before its failure was known
    };
    void load(size_t index, const std::shared_ptr<LoadingFlags>& flags, int mark, std::function<void()> allLoaded);
    void ended(size_t index, const std::optional<LoadError>& error);
    void retryMissing(uint64_t succeeded);
    void showMissing();

    std::vector<Entry> m_entries;
    std::function<ConnectionSettings()> m_settings;
    std::shared_ptr<GuiPoster> m_poster;
    LoadErrorNotice* m_notice;
    uint64_t m_started = 0; // loads of the window started so far
};

} // namespace velnor
