#include "Platform/Playback/DecodedAudioPlayer.h"

#include "Platform/Playback/DecodedAudioBackend.h"

namespace tarnik {

namespace {

// Longer than any file: with it as the loop's end, the file's own end turns playback back.
constexpr qint64 kWholeFileUs = 1'000'000'000'000;

} // namespace

DecodedAudioPlayer::DecodedAudioPlayer(const QString &path, QObject *parent)
    : AudioPlayer(parent)
    , m_backend(new DecodedAudioBackend(this))
{
    m_backend->setSource(path);
    connect(m_backend, &PlaybackBackend::endOfMedia, this, [this] {
        if (m_loopsLeft <= 0)
            return;
        --m_loopsLeft;
        m_backend->seek(0);
        m_backend->play();
    });
}

DecodedAudioPlayer::~DecodedAudioPlayer() = default;

// The file opens on the backend's worker: a play given meanwhile starts once it is open.
bool DecodedAudioPlayer::prepareToPlay()
{
    return m_backend->status() != PlaybackBackend::Status::failed;
}

bool DecodedAudioPlayer::play()
{
    if (m_backend->status() == PlaybackBackend::Status::failed)
        return false;
    if (!m_backend->isPlaying())
        m_loopsLeft = std::max(m_loops, 0);
    m_backend->play();
    return m_backend->isPlaying();
}

void DecodedAudioPlayer::pause()
{
    m_backend->pause();
}

void DecodedAudioPlayer::stop()
{
    m_backend->pause();
    m_backend->seek(0);
}

bool DecodedAudioPlayer::isPlaying() const
{
    return m_backend->isPlaying();
}

float DecodedAudioPlayer::volume() const
{
    return m_backend->volume();
}

void DecodedAudioPlayer::setVolume(float volume)
{
    m_backend->setVolume(volume);
}

void DecodedAudioPlayer::setNumberOfLoops(int loops)
{
    m_loops = loops;
    if (loops < 0)
        m_backend->setLoopRange(0, kWholeFileUs);
    else
        m_backend->clearLoopRange();
}

} // namespace tarnik
