#pragma once
// A counter's local book held in memory, with the rules a local copy keeps for a round: every local change waits
// to be sent (oldest first) until the shared book has taken that very change; a revision fetched from the book
// does not overwrite a local change that waits; a deletion waits to be told. Numbers as the counter gives them.
// The round's tests use it to drive counters without a window.

#include "book/book_sync.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <map>
#include <mutex>

namespace testing {

class MemoryCopy : public velnor::LocalCopy {
public:
    // Waiting marks a local change the shared book has not yet confirmed; Sent marks one it has
    // taken, and every fetched revision.
    enum class Sync { Waiting, Sent };
    struct Entry {
        velnor::SharedRevision revision;
        Sync sync = Sync::Waiting;
        // Gives this entry's place in the order of changes; markSent compares it, so a newer
        // change to the same id is not marked by an older confirmation.
        qint64 changeSeq = 0;
    };

    // The counter code goes into every revision's counter field and is the prefix of each base
    // number.
    explicit MemoryCopy(QByteArray counter) : m_counter(std::move(counter)) {}

    // ---- the counter's own changes

    velnor::SharedRevision save(const QByteArray& customer, const QByteArray& phone, int variant = 1) {
        std::lock_guard lock(m_mutex);
        velnor::SharedRevision r;
        r.id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        r.counter = m_counter;
        // The serial is zero-padded to four digits, so counter GT01's third save gets a base
        // number ending in -0003.
        r.baseNumber = m_counter + "-20261212-" + QByteArray::number(++m_serial).rightJustified(4, '0');
        r.revision = 1;
        r.createdMs = QDateTime::currentMSecsSinceEpoch();
        r.changedMs = r.createdMs;
        r.validUntil = QDate(2026, 12, 19);
        r.customerName = customer;
        r.customerPhone = phone;
        fill(r, variant);
        change(r);
        return r;
    }
    // A new revision of the quote `id` belongs to, with the next suffix this copy knows of.
    velnor::SharedRevision revise(const QByteArray& id, int variant) {
        std::lock_guard lock(m_mutex);
        // Starts from the given entry's revision, so base number, customer and validity carry
        // over; at() throws if the id is unknown.
        velnor::SharedRevision r = m_entries.at(id).revision;
        int highest = 0;
        // Only entries held in this copy are counted; with revisions 1 and 2 present, the new one
        // becomes 3.
        for (const auto& [key, e] : m_entries) {
            if (e.revision.baseNumber == r.baseNumber)
                highest = std::max(highest, e.revision.revision);
        }
        r.id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        r.counter = m_counter;
        r.revision = highest + 1;
        // A revision starts again at status 0, whatever status the one it came from had.
        r.status = 0;
        r.createdMs = QDateTime::currentMSecsSinceEpoch();
        r.changedMs = r.createdMs;
        fill(r, variant);
        change(r);
        return r;
    }
    void setStatus(const QByteArray& id, int status) {
        std::lock_guard lock(m_mutex);
        velnor::SharedRevision r = m_entries.at(id).revision;
        r.status = status;
        // Moves the change time forward so the changed revision does not carry the same time as
        // the one it replaces.
        r.changedMs += 1;
        change(r);
    }
    void remove(const QByteArray& id) {
        std::lock_guard lock(m_mutex);
        // Only an entry the book already took leaves a deletion to tell; a never-sent one just
        // disappears. at() throws on an unknown id.
        if (m_entries.at(id).sync == Sync::Sent)
            m_deletions.push_back(id);
        m_entries.erase(id);
    }

    // ---- reading

    std::optional<velnor::SharedRevision> load(const QByteArray& id) const {
        std::lock_guard lock(m_mutex);
        const auto at = m_entries.find(id);
        return at == m_entries.end() ? std::nullopt : std::optional(at->second.revision);
    }
    std::optional<Sync> syncOf(const QByteArray& id) const {
        std::lock_guard lock(m_mutex);
        const auto at = m_entries.find(id);
        return at == m_entries.end() ? std::nullopt : std::optional(at->second.sync);
    }
    qint64 size() const {
        std::lock_guard lock(m_mutex);
        return qint64(m_entries.size());
    }
    std::vector<velnor::SharedRevision> all() const {
        std::lock_guard lock(m_mutex);
        std::vector<velnor::SharedRevision> out;
        for (const auto& [id, e] : m_entries)
            out.push_back(e.revision);
        return out;
    }
    std::vector<velnor::SharedRevision> byPhone(const QByteArray& phone) const {
        std::vector<velnor::SharedRevision> out;
        // Goes through all(), which takes the lock itself, so this method does not lock.
        for (const velnor::SharedRevision& r : all()) {
            if (r.customerPhone == phone)
                out.push_back(r);
        }
        return out;
    }
    std::vector<velnor::SharedRevision> revisionsOf(const QByteArray& baseNumber) const {
        std::vector<velnor::SharedRevision> out;
        for (const velnor::SharedRevision& r : all()) {
            if (r.baseNumber == baseNumber)
                out.push_back(r);
        }
        // Returns revisions by ascending suffix, whatever their id order in the map.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.revision < b.revision; });
        return out;
    }

    // Variant only shifts the board's prices; with variant 1 the cost total is 1898 and the retail
    // total 2218, and profit is 320 for every variant.
    static void fill(velnor::SharedRevision& r, int variant) {
        using velnor::ComponentCategory;
        velnor::SharedLine& board = r.line(ComponentCategory::Zb);
        board.brand = "\xBB\xAA\xCB\xB6"; // 华硕
        board.model = "TUF B650M-PLUS";
        board.platform = "AM5";
        board.picture = "zb/tuf-b650m.jpg";
        board.costPrice = QByteArray::number(1099 + variant);
        board.warranty = "\xC8\xFD\xC4\xEA"; // 三年
        board.retailPrice = QByteArray::number(1299 + variant);
        velnor::SharedLine& memory = r.line(ComponentCategory::Nc);
        memory.brand = "Kingston";
        memory.model = "FURY 16G DDR5 6000";
        memory.costPrice = "399";
        memory.quantity = "2";
        memory.retailPrice = "459";
        r.costTotal = QByteArray::number(1099 + variant + 2 * 399);
        r.retailTotal = QByteArray::number(1299 + variant + 2 * 459);
        r.profit = QByteArray::number(200 + 2 * 60);
    }

    // ---- the round's side

    std::vector<Waiting> waitingRevisions(int limit, QString*) override {
        std::lock_guard lock(m_mutex);
        std::vector<Waiting> out;
        for (const auto& [id, e] : m_entries) {
            if (e.sync == Sync::Waiting)
                out.push_back({e.revision, e.changeSeq});
        }
        // Oldest change first: sequences 5, 3 and 9 with limit 2 give 3 then 5. A negative limit
        // becomes a huge size_t, so nothing is cut.
        std::sort(out.begin(), out.end(), [](const Waiting& a, const Waiting& b) { return a.changeSeq < b.changeSeq; });
        if (out.size() > size_t(limit))
            out.resize(size_t(limit));
        return out;
    }
    QString markSent(const QByteArray& id, qint64 changeSeq) override {
        std::lock_guard lock(m_mutex);
        const auto at = m_entries.find(id);
        // A confirmation for an older sequence leaves the entry Waiting, so a change made while
        // the round was sending still goes out next time.
        if (at != m_entries.end() && at->second.changeSeq == changeSeq)
            at->second.sync = Sync::Sent;
        return {};
    }
    QString changeSuffix(const QByteArray& id, int revision) override {
        std::lock_guard lock(m_mutex);
        const auto at = m_entries.find(id);
        // Only a waiting revision may take a new suffix; a missing or already sent one gets an
        // error text back.
        if (at == m_entries.end() || at->second.sync == Sync::Sent)
            return QStringLiteral("no revision to renumber");
        at->second.revision.revision = revision;
        return {};
    }
    std::vector<QByteArray> waitingDeletions(QString*) override {
        std::lock_guard lock(m_mutex);
        // Hands back a copy of the list; the error pointer is not used.
        return m_deletions;
    }
    QString markDeletionSent(const QByteArray& id) override {
        std::lock_guard lock(m_mutex);
        // Removes every occurrence of the id from the list.
        m_deletions.erase(std::remove(m_deletions.begin(), m_deletions.end(), id), m_deletions.end());
        return {};
    }
    qint64 waitingCount(QString*) override {
        std::lock_guard lock(m_mutex);
        // Pending deletions count together with waiting revisions; two waiting revisions and one
        // deletion give 3.
        qint64 n = qint64(m_deletions.size());
        for (const auto& [id, e] : m_entries)
            n += e.sync == Sync::Waiting ? 1 : 0;
        return n;
    }
    QString storeFetched(const std::vector<velnor::SharedRevision>& revisions) override {
        std::lock_guard lock(m_mutex);
        for (const velnor::SharedRevision& r : revisions) {
            const auto at = m_entries.find(r.id);
            // A fetched revision never overwrites a local change still waiting to be sent.
            if (at != m_entries.end() && at->second.sync == Sync::Waiting)
                continue;
            // Stored as Sent with a new sequence from the same counter local changes use; m_stored
            // counts each write.
            m_entries[r.id] = Entry{r, Sync::Sent, ++m_changeSeq};
            ++m_stored;
        }
        return {};
    }
    QString dropFetched(const QByteArray& id, bool* dropped) override {
        std::lock_guard lock(m_mutex);
        const auto at = m_entries.find(id);
        // A waiting local change is kept; the caller learns through *dropped whether the entry
        // went.
        const bool drop = at != m_entries.end() && at->second.sync != Sync::Waiting;
        if (drop)
            m_entries.erase(at);
        if (dropped)
            *dropped = drop;
        return {};
    }
    std::optional<velnor::SharedRevision> held(const QByteArray& id) override { return load(id); }
    std::optional<qint64> note(const QByteArray& name) override {
        std::lock_guard lock(m_mutex);
        const auto at = m_notes.find(name);
        return at == m_notes.end() ? std::nullopt : std::optional(at.value());
    }
    QString setNote(const QByteArray& name, qint64 value) override {
        std::lock_guard lock(m_mutex);
        // insert replaces any earlier value under the same name.
        m_notes.insert(name, value);
        return {};
    }

    // How many fetched revisions were written into the copy so far.
    qint64 storedFetched() const { return m_stored; }

    // A view of this copy for a round on another thread (the copy stays the caller's).
    std::unique_ptr<velnor::LocalCopy> view();

private:
    // Every local change replaces the whole entry, so an earlier Sent state or sequence is lost
    // and the revision waits again.
    void change(const velnor::SharedRevision& r) { m_entries[r.id] = Entry{r, Sync::Waiting, ++m_changeSeq}; }

    // Mutable so that the const readers can lock too.
    mutable std::mutex m_mutex;
    QByteArray m_counter;
    int m_serial = 0;
    // Only ever increases, so later changes, local or fetched, always sort after earlier ones.
    qint64 m_changeSeq = 0;
    qint64 m_stored = 0;
    // Keyed by revision id, so all() lists revisions in id order, not in order of change.
    std::map<QByteArray, Entry> m_entries;
    std::vector<QByteArray> m_deletions;
    QHash<QByteArray, qint64> m_notes;
};

// Forwards to a MemoryCopy that outlives it.
class CopyView : public velnor::LocalCopy {
public:
    // Holds only a reference; the MemoryCopy must outlive every view of it.
    explicit CopyView(MemoryCopy& copy) : m_copy(copy) {}
    std::vector<Waiting> waitingRevisions(int limit, QString* e) override { return m_copy.waitingRevisions(limit, e); }
    QString markSent(const QByteArray& id, qint64 seq) override { return m_copy.markSent(id, seq); }
    QString changeSuffix(const QByteArray& id, int revision) override { return m_copy.changeSuffix(id, revision); }
    std::vector<QByteArray> waitingDeletions(QString* e) override { return m_copy.waitingDeletions(e); }
    QString markDeletionSent(const QByteArray& id) override { return m_copy.markDeletionSent(id); }
    qint64 waitingCount(QString* e) override { return m_copy.waitingCount(e); }
    QString storeFetched(const std::vector<velnor::SharedRevision>& r) override { return m_copy.storeFetched(r); }
    QString dropFetched(const QByteArray& id, bool* dropped) override { return m_copy.dropFetched(id, dropped); }
    std::optional<velnor::SharedRevision> held(const QByteArray& id) override { return m_copy.held(id); }
    std::optional<qint64> note(const QByteArray& name) override { return m_copy.note(name); }
    QString setNote(const QByteArray& name, qint64 value) override { return m_copy.setNote(name, value); }

private:
    MemoryCopy& m_copy;
};

// Each call on the view goes through the copy's own lock, so rounds on other threads share its
// state.
inline std::unique_ptr<velnor::LocalCopy> MemoryCopy::view() {
    return std::make_unique<CopyView>(*this);
}

} // namespace testing
