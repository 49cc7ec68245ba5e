#pragma once

#include "quote/output/quote_picture.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velnor {

// Writes the whole file or leaves an existing one as it was: the bytes go to a temporary file beside it,
// which replaces the target only once everything is written. Only where the folder allows no temporary file
// is the target written in place. An existing file this user may not write, or that nobody may write (a
// read-only file, whoever runs the program), is refused. False on any failure.
bool saveTextFile(const QString& path, const QByteArray& bytes);

// The name the save dialogs suggest: a quote from the book goes by its number and customer, so that the file
// is found again by either; any other quote is "电脑配置单". Characters no file name may hold become "_".
QString suggestedFileName(const std::optional<QuoteReference>& reference);

} // namespace velnor
