#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velnor {

inline constexpr int kPictureTimeoutMs = 3000;

// serverAddress + "/tp/" + name, with the bytes that cannot stand in a URL path percent-encoded.
QByteArray pictureUrl(QByteArrayView serverAddress, QByteArrayView pictureName);
// One blocking GET: the body whatever the status; empty on any failure or when the time limit passes.
QByteArray fetchPicture(QByteArrayView serverAddress, QByteArrayView pictureName, int timeoutMs = kPictureTimeoutMs);
// The same for a full URL.
QByteArray fetchUrl(const QByteArray& url, int timeoutMs = kPictureTimeoutMs);

// One blocking GET that says how it went, for checking a server rather than showing what it sends.
struct FetchResult {
    QByteArray body;        // as received, whatever the status; empty when the request failed
    long status = 0;        // the HTTP status; 0 when no response came
    QByteArray contentType; // as the server names it
    QByteArray error;       // libcurl's words when the request failed; empty when a response came
    bool timedOut = false;  // the time limit passed first
};
FetchResult fetchUrlResult(const QByteArray& url, int timeoutMs = kPictureTimeoutMs);

} // namespace velnor
