/*
 * Packs a quote's non-empty lines into one byte string and unpacks them again, in the layout the
 * header describes. kFields lists the eight fields as member pointers, so packing and unpacking
 * walk them in the same order.
 */
#include "book/packed_lines.h"

#include <array>

namespace velnor {

namespace {

using Field = QByteArray QuoteRecordLine::*;
// This order is part of the stored format: reordering it would unpack existing values into the
// wrong fields.
constexpr std::array<Field, 8> kFields{
    &QuoteRecordLine::brand,     &QuoteRecordLine::model,    &QuoteRecordLine::platform, &QuoteRecordLine::picture,
    &QuoteRecordLine::costPrice, &QuoteRecordLine::warranty, &QuoteRecordLine::quantity, &QuoteRecordLine::retailPrice};

// Writes the length in 7-bit groups, low first, with a continuation bit: 300 is written as 0xAC
// 0x02.
void appendLength(QByteArray& out, qsizetype length) {
    auto value = quint64(length);
    while (value >= 0x80) {
        out += char(0x80 | (value & 0x7f));
        value >>= 7;
    }
    out += char(value);
}

// The length at `at`, moving past it; -1 when it is cut short or too large for what follows.
qsizetype readLength(QByteArrayView in, qsizetype& at) {
    quint64 value = 0;
    // Reads at most five bytes (35 bits), so a sixth continuation byte is rejected. The value must
    // also fit in the bytes that remain.
    for (int shift = 0; shift < 35 && at < in.size(); shift += 7) {
        const auto byte = quint8(in[at++]);
        value |= quint64(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return value <= quint64(in.size() - at) ? qsizetype(value) : -1;
    }
    return -1;
}

} // namespace

QByteArray packLines(const QuoteRecordLines& lines) {
    // Allowing two bytes per length is only a reserve hint; lengths of 16384 or more simply grow
    // the buffer.
    qsizetype size = 0;
    for (const QuoteRecordLine& line : lines) {
        if (!line.isEmpty()) {
            for (Field f : kFields)
                size += (line.*f).size() + 2;
            size += 1;
        }
    }
    QByteArray out;
    out.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QuoteRecordLine& line = lines[i];
        if (line.isEmpty())
            continue;
        out += char(i);
        for (Field f : kFields) {
            appendLength(out, (line.*f).size());
            out += line.*f;
        }
    }
    return out;
}

bool unpackLines(QByteArrayView packed, QuoteRecordLines& lines) {
    int last = -1;
    for (qsizetype at = 0; at < packed.size();) {
        const int category = quint8(packed[at++]);
        // Indices must strictly increase, so a repeated or earlier category (for example 3 after
        // 3) fails. Lines filled before a failure stay overwritten.
        if (category >= int(lines.size()) || category <= last)
            return false;
        last = category;
        QuoteRecordLine& line = lines[size_t(category)];
        for (Field f : kFields) {
            const qsizetype length = readLength(packed, at);
            if (length < 0)
                return false;
            // readLength has already checked that `length` bytes remain, so the slice stays within
            // `packed`.
            line.*f = packed.sliced(at, length).toByteArray();
            at += length;
        }
    }
    // An empty packing succeeds and leaves every line as it was.
    return true;
}

} // namespace velnor
