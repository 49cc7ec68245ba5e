/*
 * Each category has one Slot whose counter numbers its fetches: fetch() bumps the counter through
 * dropFetch(), raises the abandon flag of the worker before it and starts a detached thread that
 * carries the new number. The thread fetches and decodes, then posts the image back to arrived(),
 * which shows it only while that number is still the slot's latest. clear() and the destructor
 * bump the counter the same way, so any result still on its way is ignored.
 */
#include "ui/main/picture_fetcher.h"

#include "catalogue/picture_fetch.h"
#include "ui/main/catalogue_loader.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <thread>

namespace velnor {

QImage decodePicture(const QByteArray& bytes, QSize room) {
    if (bytes.isEmpty()) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Decoded straight to the size shown where the format allows it (a large JPEG costs a fraction then).
    if (size.isValid() && (size.width() > room.width() || size.height() > room.height())) {
        reader.setScaledSize(size.scaled(room, Qt::KeepAspectRatio));
    }
    return reader.read();
}

PictureFetcher::PictureFetcher(QByteArray pictureServer, std::shared_ptr<GuiPoster> poster, QObject* parent)
    : QObject(parent), m_server(std::move(pictureServer)), m_poster(std::move(poster)) {}

PictureFetcher::~PictureFetcher() {
    // Fetches still under way show nothing now (the poster drops them); they need not wait for their server.
    for (Slot& slot : m_slots) {
        dropFetch(slot);
    }
}

void PictureFetcher::dropFetch(Slot& slot) {
    // Every result posted earlier now carries an older number than this, so arrived() drops it.
    ++slot.latest;
    slot.fetching = false;
    if (slot.abandon) {
        slot.abandon->store(true);
        slot.abandon.reset();
    }
}

void PictureFetcher::fetch(ComponentCategory category, QLabel* label, const QByteArray& pictureName) {
    Slot& slot = m_slots[size_t(categoryIndex(category))];
    dropFetch(slot);
    label->clear();
    // Taken after dropFetch() has bumped the counter: if latest was 3, it is now 4, and this
    // worker carries 4.
    const uint64_t fetch = slot.latest;
    slot.fetching = true;
    slot.abandon = std::make_shared<std::atomic<bool>>(false);

    const QSize room = label->size();
    QPointer<PictureFetcher> self(this);
    QPointer<QLabel> target(label);
    std::thread([server = m_server, name = pictureName, room, abandon = slot.abandon, poster = m_poster, self, target,
                 category, fetch] {
        const QByteArray bytes = fetchPicture(server, name, kPictureTimeoutMs, abandon.get());
        // A worker told to give up skips the decode and posts a null image, which arrived()
        // ignores as out of date.
        QImage image = abandon->load() ? QImage() : decodePicture(bytes, room);
        poster->post([self, target, category, fetch, image = std::move(image)] {
            // Checked on the GUI thread: the fetcher or the label may have been destroyed while
            // the worker ran.
            if (self != nullptr && target != nullptr) {
                self->arrived(category, target, fetch, image);
            }
        });
    }).detach();
}

void PictureFetcher::arrived(ComponentCategory category, QLabel* label, uint64_t fetch, const QImage& image) {
    Slot& slot = m_slots[size_t(categoryIndex(category))];
    // Out of date: a later fetch or a clear has bumped the counter since this one began.
    if (fetch != slot.latest) {
        return;
    }
    slot.fetching = false;
    slot.abandon.reset();
    if (!image.isNull()) {
        label->setPixmap(QPixmap::fromImage(image));
    }
    emit settled(category, !image.isNull());
}

void PictureFetcher::clear(ComponentCategory category, QLabel* label) {
    dropFetch(m_slots[size_t(categoryIndex(category))]);
    label->clear();
}

bool PictureFetcher::isFetching(ComponentCategory category) const {
    return m_slots[size_t(categoryIndex(category))].fetching;
}

} // namespace velnor
