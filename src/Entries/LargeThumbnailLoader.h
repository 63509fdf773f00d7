#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace tarnik {

class EntryViewModel;
class OperationQueue;

// Pictures of browser rows decoded for more pixels than thumbnailSize, for cells that show a row
// larger than that (tiles in a large window, a screen with more than one device pixel per point).
// The rows themselves keep their thumbnailSize pictures; a cell that needs more asks here and
// swaps to the answer when it comes.
//
// Lives on the GUI thread: every member is called there and every answer is given there. The
// decodes run on a queue of its own, two at a time, never on the GUI thread. Answers are kept in
// a small cache bounded in bytes, so large pictures do not pile up for every row of a listing:
// the cells on screen hold what they show, the cache a few more for scrolling back. An answer
// belongs to the version of the file it was made from; a changed file is decoded again.
// Destroying the loader cancels the decodes that have not begun, waits for the running ones and
// drops the answers not given yet.
class LargeThumbnailLoader
{
public:
    using RequestId = quint64;
    // The picture fitted into the box asked for; null when the row has no picture of its own.
    using Handler = std::function<void(const QImage &picture)>;

    // About two screens of tiles in a maximised window.
    static constexpr qint64 kDefaultCacheCostLimit = qint64(32) * 1024 * 1024;

    explicit LargeThumbnailLoader(qint64 cacheCostLimit = kDefaultCacheCostLimit);
    ~LargeThumbnailLoader();
    LargeThumbnailLoader(const LargeThumbnailLoader &) = delete;
    LargeThumbnailLoader &operator=(const LargeThumbnailLoader &) = delete;

    // What the cache knows of the row (the same file in the same version) for at least `box`:
    // its picture, a null image when the row was found to have none, nothing when not known.
    std::optional<QImage> cachedPicture(const EntryViewModel &row, QSize box) const;

    // Decodes the row's picture fitted into `box` (pixels) off the GUI thread, caches it and then
    // calls handler with it on the GUI thread, unless the request was cancelled first. The row's
    // details are read now.
    RequestId request(const std::shared_ptr<EntryViewModel> &row, QSize box, Handler handler);
    // The handler of a cancelled request is never called; a decode not begun does not run.
    void cancel(RequestId id);

    // Requests whose answer has not been given yet.
    int pendingCount() const;
    // Bytes of the pictures in the cache.
    qint64 cacheCost() const;
    void removeAllPictures();

private:
    struct State;
    std::shared_ptr<State> m_state;
    // Declared last: it goes first, so no decode outlives the state it answers to.
    std::unique_ptr<OperationQueue> m_queue;
};

} // namespace tarnik
