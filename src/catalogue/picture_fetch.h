#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velnor {

inline constexpr int kPictureTimeoutMs = 3000;
// A picture label shows a few hundred kilobytes at most; a larger body is a fault of the server, and held
// whole it would cost the window its memory.
inline constexpr qsizetype kPictureMaxBytes = 8 * 1024 * 1024;

// serverAddress + "/tp/" + name, with the bytes that cannot stand in a URL path percent-encoded.
QByteArray pictureUrl(QByteArrayView serverAddress, QByteArrayView pictureName);
// One blocking GET: the body whatever the status; empty on any failure, when the time limit passes or when the
// body would exceed kPictureMaxBytes.
QByteArray fetchPicture(QByteArrayView serverAddress, QByteArrayView pictureName, int timeoutMs = kPictureTimeoutMs);
// The same for a full URL.
QByteArray fetchUrl(const QByteArray& url, int timeoutMs = kPictureTimeoutMs);

} // namespace velnor
