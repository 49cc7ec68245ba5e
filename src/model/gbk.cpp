#include "model/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace velnor {

// One converter per thread: opening the GBK converter costs more than converting a short text. Each call
// starts from a clean state, as a converter of its own would; the converter is closed when its thread ends.
QByteArray toGbk(QStringView text) {
    thread_local QStringEncoder encoder("GBK");
    encoder.resetState();
    return encoder.encode(text);
}

QString fromGbk(QByteArrayView bytes) {
    // Bytes that are not GBK come out as replacement characters; the bytes themselves are kept by the caller.
    thread_local QStringDecoder decoder("GBK");
    decoder.resetState();
    return decoder.decode(bytes);
}

} // namespace velnor
