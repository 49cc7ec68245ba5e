#include "catalogue/catalogue_hosts.h"

#include <algorithm>

namespace velnor {

namespace {

bool allDigits(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a port; an overlong number wraps like the port box's own conversion, which callers never see
// here since ports beyond 65535 fail to connect either way.
int32_t portOf(QByteArrayView digits) {
    uint32_t value = 0;
    for (char c : digits) {
        value = value * 10u + uint32_t(c - '0');
    }
    return int32_t(value);
}

CatalogueHost parseEntry(QByteArrayView entry, int32_t defaultPort) {
    if (entry.startsWith('[')) {
        const qsizetype close = entry.indexOf(']');
        if (close > 0) {
            const QByteArrayView rest = entry.sliced(close + 1);
            if (rest.isEmpty()) {
                return {entry.sliced(1, close - 1).toByteArray(), defaultPort};
            }
            if (rest.startsWith(':') && allDigits(rest.sliced(1))) {
                return {entry.sliced(1, close - 1).toByteArray(), portOf(rest.sliced(1))};
            }
        }
        return {entry.toByteArray(), defaultPort};
    }
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0 || entry.lastIndexOf(':') != colon) {
        return {entry.toByteArray(), defaultPort};
    }
    const QByteArrayView port = entry.sliced(colon + 1);
    if (colon == 0 || !allDigits(port)) {
        return {entry.toByteArray(), defaultPort};
    }
    return {entry.first(colon).toByteArray(), portOf(port)};
}

} // namespace

std::vector<CatalogueHost> catalogueHosts(QByteArrayView hostText, int32_t port) {
    std::vector<CatalogueHost> hosts;
    qsizetype start = 0;
    while (start <= hostText.size()) {
        qsizetype end = hostText.indexOf(',', start);
        if (end < 0) {
            end = hostText.size();
        }
        const QByteArrayView entry = hostText.sliced(start, end - start).trimmed();
        if (!entry.isEmpty()) {
            hosts.push_back(parseEntry(entry, port));
        }
        start = end + 1;
    }
    if (hosts.empty()) {
        hosts.push_back({QByteArray(), port});
    }
    return hosts;
}

} // namespace velnor
