// The picture address builder over any picture name (and a few server addresses).
//
// Whatever the catalogue's picture name holds, the address is the server's, "/tp/" and the name with each
// byte either kept (printable ASCII but '#' and '?') or written as %XX, in order; libcurl, which fetches it,
// accepts it and finds the same scheme, host and port and a path with no query or fragment: a name cannot
// send the request elsewhere or cut it short.

#include "catalogue/picture_fetch.h"

#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace velnor;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail) {
    std::fprintf(stderr, "fuzz_picture_url: %s [%s]\n", what, detail.left(400).constData());
    std::abort();
}

struct Server {
    const char* address;
    const char* host;
    const char* port; // nullptr: none in the address
};
constexpr Server kServers[] = {
    {"http://127.0.0.1:8733", "127.0.0.1", "8733"},
    {"http://www.xinghe-pc.example", "www.xinghe-pc.example", nullptr},
    {"http://[::1]:12733", "[::1]", "12733"},
    {"https://pictures.shop.example:8443", "pictures.shop.example", "8443"},
};

bool keptAsIs(unsigned char byte) {
    return byte >= 0x21 && byte <= 0x7E && byte != '#' && byte != '?';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1; // lower case is not how the builder writes it
}

QByteArray part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
        return QByteArray("<none>");
    }
    QByteArray out(text);
    curl_free(text);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Server& server = kServers[input.ConsumeIntegralInRange<size_t>(0, std::size(kServers) - 1)];
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray name(rest.data(), qsizetype(rest.size()));

    const QByteArray url = pictureUrl(server.address, name);
    const QByteArray prefix = QByteArray(server.address) + "/tp/";
    if (!url.startsWith(prefix)) {
        fail("the address does not start with the server and /tp/", url);
    }

    // Walk the name and the path together: every byte kept, or written as %XX of itself.
    qsizetype at = prefix.size();
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (at >= url.size()) {
            fail("the address is shorter than the name", url);
        }
        if (keptAsIs(byte)) {
            if (url[at] != ch) {
                fail("a printable byte was changed", url);
            }
            ++at;
            continue;
        }
        if (at + 2 >= url.size() || url[at] != '%' || hexValue(url[at + 1]) * 16 + hexValue(url[at + 2]) != byte ||
            hexValue(url[at + 1]) < 0 || hexValue(url[at + 2]) < 0) {
            fail("a byte that cannot stand in a path is not written as %XX", url);
        }
        at += 3;
    }
    if (at != url.size()) {
        fail("the address has more than the name", url);
    }

    // As libcurl reads it when it fetches the picture.
    CURLU* parsed = curl_url();
    if (curl_url_set(parsed, CURLUPART_URL, url.constData(), CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        curl_url_cleanup(parsed);
        fail("libcurl does not accept the address", url);
    }
    const QByteArray host = part(parsed, CURLUPART_HOST);
    const QByteArray port = part(parsed, CURLUPART_PORT);
    const QByteArray path = part(parsed, CURLUPART_PATH);
    const QByteArray query = part(parsed, CURLUPART_QUERY);
    const QByteArray fragment = part(parsed, CURLUPART_FRAGMENT);
    curl_url_cleanup(parsed);
    if (host != server.host || port != QByteArray(server.port ? server.port : "<none>")) {
        fail("the name moved the request to another server", url);
    }
    if (path != url.mid(prefix.size() - 4) || query != "<none>" || fragment != "<none>") {
        fail("libcurl reads another path, or a query or fragment", url);
    }
    return 0;
}
