#include "ui/main/found_part_chooser.h"

#include <QEvent>

namespace velnor {

namespace {

// The catalogue compares brands without regard to the case of Latin letters, so the brand list's "AOC"
// loads the parts stored under "Aoc". Only single-byte letters fold: the second byte of a GBK character
// may look like a letter.
bool sameBrandText(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x81 && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
            continue;
        }
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (fold(x) != fold(y)) {
            return false;
        }
    }
    return true;
}

} // namespace

FoundPartChooser::FoundPartChooser(QObject* parent) : QObject(parent) {}

void FoundPartChooser::choose(const Lists& lists, const QByteArray& brand, const QList<QByteArray>& cells) {
    if (m_pending) {
        finish(false);
    }
    m_brands = lists.brands;
    m_models = lists.models;
    m_platforms = lists.platforms;
    m_brand = brand;
    m_cells = cells;
    m_pending = true;
    m_brandChosen = false;
    for (ChoiceListView* list : {lists.platforms, lists.brands, lists.models}) {
        if (list == nullptr) {
            continue;
        }
        list->installEventFilter(this);
        m_connections << connect(list, &ChoiceListView::choiceMade, this, [this] {
            if (!m_choosing) {
                finish(false);
            }
        });
    }
    advance();
}

bool FoundPartChooser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange && m_pending && static_cast<QWidget*>(watched)->isEnabled()) {
        // After the load's last step, not inside it.
        QMetaObject::invokeMethod(this, &FoundPartChooser::advance, Qt::QueuedConnection);
    }
    return false;
}

void FoundPartChooser::advance() {
    if (!m_pending) {
        return;
    }
    if (m_models == nullptr) {
        finish(false);
        return;
    }
    // A platform's parts are loading: the brands and CPUs shown are about to be replaced.
    if (m_platforms != nullptr && !m_platforms->isEnabled()) {
        return;
    }
    if (m_brands != nullptr) {
        // Another brand's models are loading; no brand can be clicked until they are in.
        if (!m_brands->isEnabled()) {
            return;
        }
        if (!m_brandChosen) {
            m_brandChosen = true;
            const int row = brandRow();
            if (row < 0) {
                missing();
                return;
            }
            // Raises the brand choice unless the brand is current already; its models then load.
            m_choosing = true;
            m_brands->chooseRow(row);
            m_choosing = false;
            if (!m_brands->isEnabled()) {
                return;
            }
        }
    }
    const int row = modelRow();
    if (row < 0) {
        missing();
        return;
    }
    m_choosing = true;
    m_models->chooseRow(row);
    m_choosing = false;
    finish(true);
}

void FoundPartChooser::finish(bool chosen) {
    m_pending = false;
    for (const QMetaObject::Connection& c : std::as_const(m_connections)) {
        disconnect(c);
    }
    m_connections.clear();
    for (ChoiceListView* list : {m_platforms.data(), m_brands.data(), m_models.data()}) {
        if (list != nullptr) {
            list->removeEventFilter(this);
        }
    }
    emit finished(chosen);
}

void FoundPartChooser::missing() {
    finish(false);
    emit notListed();
}

int FoundPartChooser::brandRow() const {
    const int rows = m_brands->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (m_brands->rowText(r, 0) == m_brand) {
            return r;
        }
    }
    for (int r = 0; r < rows; ++r) {
        if (sameBrandText(m_brands->rowText(r, 0), m_brand)) {
            return r;
        }
    }
    return -1;
}

int FoundPartChooser::modelRow() const {
    const int rows = m_models->rowCount();
    const int columns = m_models->columnCount();
    for (int r = 0; r < rows; ++r) {
        bool same = true;
        for (int c = 0; c < columns && same; ++c) {
            same = m_models->rowText(r, c) == m_cells.value(c);
        }
        if (same) {
            return r;
        }
    }
    return -1;
}

} // namespace velnor
