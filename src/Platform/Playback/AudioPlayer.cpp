/*
 * Makes the audio player for a path: a factory given to setFactory() serves every request while it
 * is set; otherwise only a file with an exportable audio track gets one, from the media module.
 */
#include "Platform/Playback/AudioPlayer.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/MediaModule.h"

namespace tarnik {

namespace {

AudioPlayer::Factory &factorySlot()
{
    static AudioPlayer::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::make(const QString &path, QString *error)
{
    if (factorySlot())
        return factorySlot()(path, error);
    const MediaAsset asset(path);
    if (!asset.hasAudioTrack() || !asset.isExportable()) {
        // Null is returned either way; the reason is written only when the caller asked for it.
        if (error)
            *error = QStringLiteral("The file \"%1\" holds no playable audio.").arg(path);
        return nullptr;
    }
    return MediaModule::get().makeAudioPlayer(path);
}

void AudioPlayer::setFactory(Factory factory)
{
    factorySlot() = std::move(factory);
}

} // namespace tarnik
