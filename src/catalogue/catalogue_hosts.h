#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace velnor {

// One catalogue server to try.
struct CatalogueHost {
    QByteArray host;  // empty: absent (the local server)
    int32_t port = 0; // 0: the client library's default port
    friend bool operator==(const CatalogueHost&, const CatalogueHost&) = default;
};

// The servers named by the host box, in the order a connect tries them.
//
// The box may list several hosts separated by commas, each with spaces around it allowed (a chain of shops
// reading one catalogue from replicas). An entry may carry its own port as "host:port", or "[v6 address]:port";
// an entry without one uses the port box, so one port box serves every server that listens on the same port.
// An address with several colons and no brackets is an IPv6 address without a port. A port that is not a number
// from 1 to 65535 leaves the entry whole, so the connect fails on that host and says so. Empty entries are
// skipped; a box with no entry at all means the local server, as an empty box always has.
std::vector<CatalogueHost> catalogueHosts(QByteArrayView hostText, int32_t port);

} // namespace velnor
