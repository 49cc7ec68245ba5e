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
// reading one catalogue from replicas). An entry may carry its own port as "host:port", or "[v6 address]:port",
// spaces around the colon allowed; an entry without one uses the port box, so one port box serves every server
// that listens on the same port. An address with several colons and no brackets is an IPv6 address without a
// port. A port that is not a number from 1 to 65535, a port without a host (":3307") and empty brackets ("[]")
// leave the entry whole, so the connect fails on that text and says so rather than reaching another server.
// Empty entries are skipped; a box with no entry at all means the local server, as an empty box always has.
//
// A host named, "localhost" too, is reached over TCP at its port; only the local server of an empty box is
// reached through the client library's Unix socket, where no port applies (CatalogueSession::open).
std::vector<CatalogueHost> catalogueHosts(QByteArrayView hostText, int32_t port);

} // namespace velnor
