/*
 * Makes playback backends. A factory installed with setFactory lives in a function-local static
 * and is used by both make() and makeAudioPreview(); when none is installed, each asks the media
 * module instead.
 */
#include "Platform/Playback/PlaybackBackend.h"

#include "Platform/MediaModule.h"
#include "Platform/Playback/DeferredPlaybackBackend.h"

namespace tarnik {

namespace {

PlaybackBackend::Factory &installedFactory()
{
    static PlaybackBackend::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<PlaybackBackend> PlaybackBackend::make()
{
    if (const auto &factory = installedFactory())
        return factory();
    // The media module is asked through a lambda handed to DeferredPlaybackBackend rather than
    // called here.
    return std::make_unique<DeferredPlaybackBackend>([] { return MediaModule::get().makePlaybackBackend(); });
}

void PlaybackBackend::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<PlaybackBackend> PlaybackBackend::makeAudioPreview()
{
    if (const auto &factory = installedFactory())
        return factory();
    return MediaModule::get().makeAudioPreviewBackend();
}

} // namespace tarnik
