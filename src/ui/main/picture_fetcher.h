#pragma once

// The model pictures of the main window, fetched off the GUI thread, so that a web server that is slow or never
// answers holds no key press and no tick of the quote editor.
//
// Threads: fetch() and clear() run on the GUI thread, which owns the labels and the state here. Each fetch runs
// on a detached std::thread of its own with the picture name and the label's size taken before it starts: it
// fetches the bytes (the blocking fetchPicture) and decodes them into a QImage, which it posts back through the
// window's GuiPoster. A picture is shown only if its fetch is still the category's latest: a later choice, or a
// clear, puts it out of date and tells its worker to give up.

#include "model/categories.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class QLabel;

namespace velnor {

class GuiPoster;

// The picture in `bytes` as a label of `room` shows it: scaled down to fit, keeping its shape, when larger; a null
// image when the bytes are no picture. Any thread.
QImage decodePicture(const QByteArray& bytes, QSize room);

class PictureFetcher : public QObject {
    Q_OBJECT
public:
    PictureFetcher(QByteArray pictureServer, std::shared_ptr<GuiPoster> poster, QObject* parent = nullptr);
    ~PictureFetcher() override;

    // The picture named `pictureName` of the model just chosen in `category`, for `label`: the label empties
    // now and shows the picture when it has come (nothing when it does not), unless the category has a later
    // fetch or a clear by then.
    void fetch(ComponentCategory category, QLabel* label, const QByteArray& pictureName);
    // Empties `label` and drops the category's fetch under way.
    void clear(ComponentCategory category, QLabel* label);
    bool isFetching(ComponentCategory category) const;

signals:
    // The category's latest fetch has ended: its picture is shown, or nothing is.
    void settled(velnor::ComponentCategory category, bool shown);

private:
    struct Slot {
        uint64_t latest = 0;
        bool fetching = false;
        std::shared_ptr<std::atomic<bool>> abandon; // of the fetch under way
    };
    void dropFetch(Slot& slot);
    void arrived(ComponentCategory category, QLabel* label, uint64_t fetch, const QImage& image);

    QByteArray m_server;
    std::shared_ptr<GuiPoster> m_poster;
    std::array<Slot, kCategoryCount> m_slots;
};

} // namespace velnor
