#include "catalogue/picture_fetch.h"

#include <curl/curl.h>

#include <mutex>

namespace velnor {

namespace {

bool passesUnencoded(unsigned char byte) {
    return byte >= 0x21 && byte < 0x7F && byte != '#' && byte != '?';
}

size_t appendBody(char* data, size_t size, size_t count, void* userData) {
    auto* body = static_cast<QByteArray*>(userData);
    const auto n = static_cast<qsizetype>(size * count);
    // A body without a length announced is cut off here; returning short makes libcurl abort the transfer.
    if (n > kPictureMaxBytes - body->size()) {
        return 0;
    }
    body->append(data, n);
    return size * count;
}

// libcurl asks during the transfer, and about once a second while nothing arrives.
int abandonWhenAsked(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

} // namespace

QByteArray pictureUrl(QByteArrayView serverAddress, QByteArrayView pictureName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray url;
    url.reserve(serverAddress.size() + 4 + pictureName.size() * 3);
    url += serverAddress;
    url += "/tp/";
    // A catalogue name may hold spaces, GBK bytes, '#' or '?': sent raw they would cut the path short or
    // make the request malformed. Everything else, '/' and '%' included, stays as the catalogue has it.
    for (const char ch : pictureName) {
        const auto byte = static_cast<unsigned char>(ch);
        if (passesUnencoded(byte)) {
            url += ch;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

FetchResult fetchUrlResult(const QByteArray& url, int timeoutMs, const std::atomic<bool>* abandon) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    FetchResult fetched;
    CURL* curl = curl_easy_init();
    if (!curl) {
        fetched.error = "libcurl could not start a request";
        return fetched;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Straight to the built-in server: libcurl would otherwise take a proxy from http_proxy/all_proxy.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Refused before the body arrives when the server announces more.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kPictureMaxBytes));
    // A server that never answers holds no one for long.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (abandon != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abandonWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
        const char* type = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
            fetched.contentType = type;
    } else {
        fetched.body.clear();
        fetched.error = errorText[0] != '\0' ? QByteArray(errorText) : QByteArray(curl_easy_strerror(result));
        fetched.timedOut = result == CURLE_OPERATION_TIMEDOUT;
    }
    curl_easy_cleanup(curl);
    return fetched;
}

QByteArray fetchUrl(const QByteArray& url, int timeoutMs) {
    return fetchUrlResult(url, timeoutMs).body;
}

QByteArray fetchPicture(QByteArrayView serverAddress, QByteArrayView pictureName, int timeoutMs,
                        const std::atomic<bool>* abandon) {
    return fetchUrlResult(pictureUrl(serverAddress, pictureName), timeoutMs, abandon).body;
}

} // namespace velnor
