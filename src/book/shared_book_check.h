#pragma once

// The shared quote book's lines of `velnor --check`: whether the book answers with the settings in force, whether
// its tables are there (made now when the account may, else the statements an administrator runs, named in
// full), and how many quotes it holds. Needs no window; every wait is bounded.

#include "book/shared_book.h"
#include "catalogue/installation_check.h"
#include "model/deployment.h"

#include <functional>

namespace velnor {

// Runs the checks on a worker thread and waits for them at most `limitMs` (a server that accepts and never
// answers keeps only the worker), handing each outcome to `report`. True when all passed.
bool checkSharedBook(const Deployment& deployment, const std::function<void(const CheckOutcome&)>& report,
                     int limitMs = 30000);

} // namespace velnor
