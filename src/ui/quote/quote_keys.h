#pragma once

// The editor's keys for its documents, kept in this one place: C copies, S saves, P prints. The everyday keys
// Ctrl+S and Ctrl+P give the customer's version (retail prices); Ctrl+Alt+S and Ctrl+Alt+P the full one with
// the shop's cost prices and profit; Ctrl+Shift the cost version. The copy keys: Ctrl+Shift+C cost, Ctrl+Alt+C
// retail.

#include "quote/print_layout.h"
#include "quote/quote_documents.h"

#include <QKeySequence>

namespace velnor {

// What a salesperson gets from the usual keys: never the shop's cost prices or margin.
inline constexpr DocumentKind kEverydaySave = DocumentKind::RetailList;
inline constexpr PrintoutKind kEverydayPrint = PrintoutKind::Retail;

QKeySequence copyKey(DocumentKind kind); // none for the full list, which is never copied
QKeySequence saveKey(DocumentKind kind);
QKeySequence printKey(PrintoutKind kind);

// The quote book's keys. Ctrl+B 存入报价簿 and Ctrl+N 新报价 in both windows; Ctrl+O 报价簿 and Ctrl+R (take back
// the working quote the last run left) in the main window.
QKeySequence saveToBookKey();
QKeySequence newQuoteKey();
QKeySequence openBookKey();
QKeySequence restoreWorkingQuoteKey();

} // namespace velnor
