#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>

namespace velnor {

inline constexpr int kPictureTimeoutMs = 3000;
// A picture label shows a few hundred kilobytes at most; a larger body is a fault of the server, and held
// whole it would cost the window its memory.
inline constexpr qsizetype kPictureMaxBytes = 8 * 1024 * 1024;

// serverAddress + "/tp/" + name, with the bytes that cannot stand in a URL path percent-encoded.
QByteArray pictureUrl(QByteArrayView serverAddress, QByteArrayView pictureName);
// One blocking GET: the body whatever the status; empty on any failure, when the time limit passes or when the
// body would exceed kPictureMaxBytes. When `abandon` is given and becomes true (from any thread), the request
// is given up within about a second, with an empty result: nobody wants the picture any more.
QByteArray fetchPicture(QByteArrayView serverAddress, QByteArrayView pictureName, int timeoutMs = kPictureTimeoutMs,
                        const std::atomic<bool>* abandon = nullptr);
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
FetchResult fetchUrlResult(const QByteArray& url, int timeoutMs = kPictureTimeoutMs,
                           const std::atomic<bool>* abandon = nullptr);

} // namespace velnor
