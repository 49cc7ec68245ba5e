// The local book's packed lines (book/packed_lines.h) over any bytes, as a damaged file would give them.
//
// unpackLines reads any bytes without reading past them; where it accepts them, the lines it read pack and
// unpack again to the same lines, and packing those gives the same bytes again.

#include "book/packed_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velnor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes on the heap: a read past the end is the sanitizer's to see.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QuoteRecordLines lines;
    if (!unpackLines(bytes, lines))
        return 0;
    const QByteArray packed = packLines(lines);
    QuoteRecordLines again;
    if (!unpackLines(packed, again) || again != lines || packLines(again) != packed) {
        std::fprintf(stderr, "fuzz_packed_lines: lines read from [%s] do not pack back\n",
                     bytes.toHex(' ').constData());
        std::abort();
    }
    return 0;
}
