#include "Entries/LargeThumbnailLoader.h"

#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelOperation.h"
#include "Platform/FileState.h"
#include "Entries/ObjectCache.h"
#include "Platform/Dispatch.h"
#include "Platform/OperationQueue.h"

#include <unordered_map>

namespace tarnik {

// Outside the anonymous namespace: the loader's state, a class of the header's, holds them.
struct CachedLargePicture
{
    std::optional<FileState> fileState;
    QSize box;
    QImage picture; // null: the row has no picture of its own
};

namespace {

// Rows found to have no picture cost nothing in bytes; the count keeps them bounded too.
constexpr qsizetype kLargePictureCountLimit = 512;

} // namespace

struct LargeThumbnailLoader::State
{
    explicit State(qint64 costLimit)
        : cache([](const CachedLargePicture &entry) { return qint64(entry.picture.sizeInBytes()); }, costLimit,
            kLargePictureCountLimit)
    {
    }

    struct Pending
    {
        std::shared_ptr<Operation> operation;
        Handler handler;
    };

    // GUI thread only.
    ObjectCache<CachedLargePicture> cache;
    std::unordered_map<RequestId, Pending> pending;
    RequestId lastId = 0;
};

LargeThumbnailLoader::LargeThumbnailLoader(qint64 cacheCostLimit)
    : m_state(std::make_shared<State>(cacheCostLimit))
    , m_queue(std::make_unique<OperationQueue>(QStringLiteral("LargeThumbnailQueue"), 2))
{
}

LargeThumbnailLoader::~LargeThumbnailLoader()
{
    m_queue->cancelAllOperations();
    m_queue.reset();
}

std::optional<QImage> LargeThumbnailLoader::cachedPicture(const EntryViewModel &row, QSize box) const
{
    const std::shared_ptr<CachedLargePicture> entry = m_state->cache.object(row.identifier());
    if (!entry || !isSameFileState(entry->fileState, row.fileState()))
        return std::nullopt;
    if (entry->box.width() < box.width() || entry->box.height() < box.height())
        return std::nullopt;
    return entry->picture;
}

LargeThumbnailLoader::RequestId LargeThumbnailLoader::request(
    const std::shared_ptr<EntryViewModel> &row, QSize box, Handler handler)
{
    Q_ASSERT(Dispatch::isMainThread());
    const RequestId id = ++m_state->lastId;
    // Made here, on the GUI thread: it reads the row's details now, and the worker only the file.
    const auto reader = std::make_shared<EntryViewModelOperation>(row);
    const QString identifier = row->identifier();
    const std::optional<FileState> fileState = row->fileState();
    const std::weak_ptr<State> weakState = m_state;
    // A request cancelled before its turn never decodes: the queue does not start it.
    auto decode = std::make_shared<BlockOperation>([=] {
        const QImage picture = reader->pictureFittedInto(box);
        Dispatch::main([weakState, id, identifier, fileState, box, picture] {
            const std::shared_ptr<State> state = weakState.lock();
            if (!state)
                return;
            state->cache.setObject(
                identifier, std::make_shared<CachedLargePicture>(CachedLargePicture { fileState, box, picture }));
            const auto found = state->pending.find(id);
            if (found == state->pending.end())
                return;
            const Handler answer = std::move(found->second.handler);
            state->pending.erase(found);
            if (answer)
                answer(picture);
        });
    });
    m_state->pending.emplace(id, State::Pending { decode, std::move(handler) });
    m_queue->addOperation(decode);
    return id;
}

void LargeThumbnailLoader::cancel(RequestId id)
{
    const auto found = m_state->pending.find(id);
    if (found == m_state->pending.end())
        return;
    found->second.operation->cancel();
    m_state->pending.erase(found);
}

int LargeThumbnailLoader::pendingCount() const
{
    return int(m_state->pending.size());
}

qint64 LargeThumbnailLoader::cacheCost() const
{
    return m_state->cache.totalCost();
}

void LargeThumbnailLoader::removeAllPictures()
{
    m_state->cache.removeAllObjects();
}

} // namespace tarnik
