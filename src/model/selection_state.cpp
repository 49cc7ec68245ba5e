/*
 * Keeps one PartChoice per category in a fixed array indexed by categoryIndex. set replaces the
 * whole entry, identity included, and clear restores an empty, default-constructed choice.
 */
#include "model/selection_state.h"

namespace velnor {

void SelectionState::set(ComponentCategory category, const QByteArray& modelText, const QByteArray& priceText,
                         const QByteArray& warrantyText, const PartIdentity& identity) {
    m_choices[categoryIndex(category)] = PartChoice{modelText, priceText, warrantyText, identity};
}

void SelectionState::clear(ComponentCategory category) {
    m_choices[categoryIndex(category)] = PartChoice{};
}

const PartChoice& SelectionState::get(ComponentCategory category) const {
    return m_choices[categoryIndex(category)];
}

} // namespace velnor
