#pragma once

// Keys of the main window beyond each control's own. GUI thread only.
//   Ctrl+PageDown, Ctrl+Tab        next page that can be opened (disabled and hidden pages are skipped)
//   Ctrl+PageUp, Ctrl+Shift+Tab    previous page
//   Enter on a brand list          the focus goes to that page's model list (pressed while the brand's
//                                  models load, once they are in)
// and type-ahead in the model lists matches the model text rather than the price in the first column.

class QTabWidget;
class QWidget;

namespace velnor {

// `window` holds the tab control `pages`, whose category pages hold the lists CategoryTable names.
void installMainWindowKeys(QWidget* window, QTabWidget* pages);

// Where the keyboard goes on a page that is turned to: the control it last had there, else the first list
// with rows, else the first list.
QWidget* keyboardPlace(QWidget* page);

} // namespace velnor
