/*
 * Loads each startup list from the catalogue and tracks, per list, whether it is in, missing or
 * still loading, keeping the notice's names of missing lists current after every load ends. Each
 * load, first or retried, takes a ticket from startReport. A load that ends without error reloads
 * each missing, idle list that failed before its ticket was issued, so one good answer from the
 * catalogue brings back the lists an earlier failure lost.
 */
#include "ui/main/startup_lists.h"

#include "ui/main/catalogue_loader.h"
#include "ui/main/choice_list_view.h"

#include <QPointer>

namespace velnor {

StartupLists::StartupLists(std::vector<List> lists, std::function<ConnectionSettings()> settings,
                           std::shared_ptr<GuiPoster> poster, LoadErrorNotice* notice, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_poster(std::move(poster)), m_notice(notice) {
    for (List& list : lists) {
        m_entries.push_back(Entry{std::move(list)});
    }
}

// Tickets count every load started. If list A fails while tickets 1 to 3 are out, its missingSince
// is 3, and only a success from ticket 4 or later retries it.
LoadReport StartupLists::startReport() {
    const uint64_t ticket = ++m_started;
    LoadReport shown = m_notice->startLoad();
    QPointer<StartupLists> self(this);
    // The report holds a QPointer, so it may outlive this object; retrying happens only while the
    // object lives.
    return [self, shown, ticket](const std::optional<LoadError>& error) {
        shown(error);
        if (!error && self != nullptr) {
            self->retryMissing(ticket);
        }
    };
}

// Each list's mark is its index, and every load is given the same allLoaded callback.
void StartupLists::start(const std::shared_ptr<LoadingFlags>& flags, std::function<void()> allLoaded) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        load(i, flags, int(i), allLoaded);
    }
}

void StartupLists::load(size_t index, const std::shared_ptr<LoadingFlags>& flags, int mark,
                        std::function<void()> allLoaded) {
    Entry& entry = m_entries[index];
    entry.loading = true;
    LoadReport report = startReport();
    QPointer<StartupLists> self(this);
    LoadReport onEnd = [self, index, report](const std::optional<LoadError>& error) {
        // The list's own state first: a report that went well loads again the lists still missing.
        if (self != nullptr) {
            self->ended(index, error);
        }
        report(error);
    };
    startStartupLoad(m_settings(), entry.list.brandsOf, ListLoad::start(entry.list.view), m_poster, flags, mark,
                     std::move(allLoaded), std::move(onEnd));
}

// missingSince records the latest ticket issued when the failure is seen, which retryMissing
// compares against.
void StartupLists::ended(size_t index, const std::optional<LoadError>& error) {
    Entry& entry = m_entries[index];
    entry.loading = false;
    if (error) {
        entry.state = State::Missing;
        entry.missingSince = m_started;
    } else {
        entry.state = State::In;
    }
    showMissing();
}

// Returns false for a list not held here, a list already in, or one still loading. A retry carries
// no flags, the mark -1 and no allLoaded callback.
bool StartupLists::retry(ChoiceListView* list) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.list.view == list) {
            if (entry.state != State::Missing || entry.loading) {
                return false;
            }
            load(i, nullptr, -1, {});
            return true;
        }
    }
    return false;
}

void StartupLists::retryMissing(uint64_t succeeded) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // A load that went well but was under way when the list failed says nothing new about the catalogue.
        if (entry.state == State::Missing && !entry.loading && succeeded > entry.missingSince) {
            load(i, nullptr, -1, {});
        }
    }
}

// The notice receives the missing names together with the total number of lists.
void StartupLists::showMissing() {
    QStringList names;
    for (const Entry& entry : m_entries) {
        if (entry.state == State::Missing) {
            names << entry.list.name;
        }
    }
    m_notice->setMissingLists(names, int(m_entries.size()));
}

} // namespace velnor
