#include "Platform/Playback/MediaFramework.h"

#include "Platform/MediaModule.h"

#include <future>
#include <optional>
#include <thread>

namespace tarnik::MediaFramework {

namespace {

// GUI thread only: set when the start begins, and waited for there.
std::optional<std::shared_future<void>> &started()
{
    static std::optional<std::shared_future<void>> future;
    return future;
}

} // namespace

void warmInBackground()
{
    if (started())
        return;
    // Loading the media library maps FFmpeg, Qt Multimedia and the sound server's client with
    // everything they link; the framework's start then loads its plugin and sets up its device
    // monitoring and codec lists, which every player and output share.
    std::packaged_task<void()> task([] { MediaModule::get().startMediaFramework(); });
    started() = task.get_future().share();
    // Its own thread, not the global pool: a pool busy listing a large folder would hold the start
    // back, and the first play would then wait for the pool.
    std::thread(std::move(task)).detach();
}

void ready()
{
    if (started())
        started()->wait();
}

} // namespace tarnik::MediaFramework
