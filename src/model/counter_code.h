#pragma once

// A counter's code: the first part of every quote number the counter gives, so that numbers stay unique
// between counters without asking any server. ASCII, so that it reads the same in every file and document.

#include <QByteArray>
#include <QByteArrayView>

namespace velnor {

inline constexpr int kLongestCounterCode = 24;

// 1 to 24 ASCII letters, digits, '-' or '_', neither starting nor ending with '-'.
bool isValidCounterCode(QByteArrayView code);

// The code a machine gets when [quotes] counter is not set: its host name's first label, with every byte a
// code cannot hold turned into '-', cut to the longest code; "VELNOR" when nothing usable is left.
QByteArray counterCodeFromHostName(QByteArrayView hostName);

} // namespace velnor
