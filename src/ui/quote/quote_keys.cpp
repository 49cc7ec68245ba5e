/*
 * Maps each document kind and printout kind to its keyboard shortcut. The letter is fixed per
 * action (C, S, P), and the modifiers tell the versions apart. Save and print share one rule in
 * modifiersFor: the everyday kind gets Ctrl alone, the cost kind Ctrl+Shift, and any other kind
 * Ctrl+Alt. The quote book's four keys are fixed Ctrl combinations.
 */
#include "ui/quote/quote_keys.h"

namespace velnor {

namespace {

// The modifiers of a version: none for the everyday one, Alt for the full one when it is not the everyday one.
Qt::KeyboardModifiers modifiersFor(bool everyday, bool cost) {
    // For example, saveKey(RetailList) equals kEverydaySave and so gives Ctrl+S.
    if (everyday) {
        return Qt::ControlModifier;
    }
    // Cost is tested only after everyday. So printKey(Cost) gives Ctrl+Shift+P, and any kind that
    // is neither everyday nor cost gives Ctrl+Alt+P.
    return cost ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier | Qt::AltModifier;
}

} // namespace

QKeySequence copyKey(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::CostList:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    case DocumentKind::RetailList:
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C);
    case DocumentKind::FullList:
        // The full list gets no copy key: the empty sequence returned below binds nothing.
        break;
    }
    return {};
}

QKeySequence saveKey(DocumentKind kind) {
    return QKeySequence(
        QKeyCombination(modifiersFor(kind == kEverydaySave, kind == DocumentKind::CostList), Qt::Key_S));
}

QKeySequence printKey(PrintoutKind kind) {
    return QKeySequence(QKeyCombination(modifiersFor(kind == kEverydayPrint, kind == PrintoutKind::Cost), Qt::Key_P));
}

QKeySequence saveToBookKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_B);
}

QKeySequence newQuoteKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_N);
}

QKeySequence openBookKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

QKeySequence restoreWorkingQuoteKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_R);
}

} // namespace velnor
