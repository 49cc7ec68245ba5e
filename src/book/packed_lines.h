#pragma once

// A revision's lines as the local book keeps them: one value per revision, not a row per line (a first fill
// of a shared book's copy spent most of its time on those rows). For each line that is not empty, in category
// order: its category index (one byte), then its eight fields (brand, model, platform, picture, cost price,
// warranty, quantity, retail price), each its length (7 bits a byte, low bits first, the high bit set on all
// bytes but the last) and its bytes as given.

#include "book/quote_record.h"

#include <QByteArray>
#include <QByteArrayView>

namespace velnor {

QByteArray packLines(const QuoteRecordLines& lines);

// The lines of `packed` into `lines` (those it does not name are left as they are); false when the bytes are
// not such a packing: cut short, a category out of range or out of order, a length past the end.
bool unpackLines(QByteArrayView packed, QuoteRecordLines& lines);

} // namespace velnor
