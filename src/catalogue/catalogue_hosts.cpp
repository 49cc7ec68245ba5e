#include "catalogue/catalogue_hosts.h"

#include <algorithm>

namespace velnor {

namespace {

bool allDigits(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a port from 1 to 65535, or 0 for anything else: Connector/C cuts a port to 16 bits and reads 0 as
// its own default, so a wrong number would quietly reach another server.
int32_t portOf(QByteArrayView digits) {
    if (!allDigits(digits)) {
        return 0;
    }
    uint32_t value = 0;
    for (char c : digits) {
        value = value * 10u + uint32_t(c - '0');
        if (value > 65535u) {
            return 0;
        }
    }
    return int32_t(value);
}

CatalogueHost parseEntry(QByteArrayView entry, int32_t defaultPort) {
    if (entry.startsWith('[')) {
        const qsizetype close = entry.indexOf(']');
        // "[]" names no address: an empty host would reach the local server instead of failing.
        if (close > 1) {
            const QByteArrayView rest = entry.sliced(close + 1).trimmed();
            if (rest.isEmpty()) {
                return {entry.sliced(1, close - 1).toByteArray(), defaultPort};
            }
            if (rest.startsWith(':')) {
                if (const int32_t own = portOf(rest.sliced(1)); own != 0) {
                    return {entry.sliced(1, close - 1).toByteArray(), own};
                }
            }
        }
        return {entry.toByteArray(), defaultPort};
    }
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0 || entry.lastIndexOf(':') != colon) {
        return {entry.toByteArray(), defaultPort};
    }
    // Spaces around the colon are the writer's, not the host's: "db1 :3307" is db1.
    const QByteArrayView host = entry.first(colon).trimmed();
    const int32_t own = portOf(entry.sliced(colon + 1).trimmed());
    if (host.isEmpty() || own == 0) {
        return {entry.toByteArray(), defaultPort};
    }
    return {host.toByteArray(), own};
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
