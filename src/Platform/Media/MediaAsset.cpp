/*
 * Lets copies of an asset share one State holding the path, an optional open file and a once-only
 * probe, so the probe runs at most once across them. The constructors probe at once.
 * withDetailsOnDemand either marks the kind as settled by the headers and defers the probe, or
 * stores the header-stage probe as the probe. Each detail goes through probe(), which runs
 * MediaModule's full probe on the first call. hasTrack and isExportable answer from the headers
 * flag without probing when it is set.
 */
#include "Platform/Media/MediaAsset.h"

#include "Platform/MediaModule.h"

#include <cmath>
#include <mutex>

namespace tarnik {

struct MediaAsset::State
{
    QString path;
    // The file the asset was made from, when it was given open: every later read goes through it.
    std::shared_ptr<const RegularFile> file;
    // The file to read: the one given, or the path opened anew.
    RegularFile open() const { return file ? file->duplicate() : RegularFile(path); }
    // The headers settled the kind: an exportable audio file without video (see
    // withDetailsOnDemand). The probe is then made when a detail is first asked for.
    bool kindFromHeaders = false;
    // Lets the probe run exactly once even when several threads ask at the same time; probe stays
    // null until then.
    std::once_flag probed;
    std::shared_ptr<const MediaFileProbe> probe;
};

MediaAsset::MediaAsset(const QString &path)
    : m_state(std::make_shared<State>())
{
    m_state->path = path;
    probe();
}

MediaAsset::MediaAsset(const RegularFile &file)
    : m_state(std::make_shared<State>())
{
    m_state->path = file.path();
    // Held behind a shared_ptr so copies of the asset share it; open() hands out a duplicate for
    // each read.
    m_state->file = std::make_shared<const RegularFile>(file.duplicate());
    probe();
}

RegularFile MediaAsset::openFile() const
{
    return m_state->open();
}

MediaAsset MediaAsset::withDetailsOnDemand(const QString &path)
{
    MediaAsset asset;
    asset.m_state = std::make_shared<State>();
    asset.m_state->path = path;
    MediaModule::HeaderProbe fromHeaders = MediaModule::get().probeHeaders(path);
    if (fromHeaders.kindSettled) {
        asset.m_state->kindFromHeaders = true;
        return asset;
    }
    State &state = *asset.m_state;
    // Using up the once_flag here makes later probe() calls return this header-stage probe instead
    // of probing again.
    std::call_once(state.probed, [&] { state.probe = std::move(fromHeaders.probe); });
    return asset;
}

const MediaFileProbe &MediaAsset::probe() const
{
    State &state = *m_state;
    // When the headers settled the kind, this first call is where the full probe happens.
    std::call_once(state.probed, [&state] { state.probe = MediaModule::get().probe(state.path, state.open()); });
    return *state.probe;
}

bool MediaAsset::kindIsFromHeaders() const
{
    return m_state->kindFromHeaders;
}

const QString &MediaAsset::path() const
{
    return m_state->path;
}

bool MediaAsset::isMedia() const
{
    return probe().isMedia;
}

QString MediaAsset::containerName() const
{
    return probe().containerName;
}

const std::vector<MediaTrack> &MediaAsset::tracks() const
{
    return probe().tracks;
}

bool MediaAsset::hasTrack(MediaType type) const
{
    // A settled kind means audio without video, so audio answers true and video false without a
    // probe; other types fall through to the probe.
    if (m_state->kindFromHeaders && (type == MediaType::audio || type == MediaType::video))
        return type == MediaType::audio;
    for (const MediaTrack &track : probe().tracks) {
        if (track.mediaType == type)
            return true;
    }
    return false;
}

bool MediaAsset::hasCoverArt() const
{
    return probe().hasCoverArt;
}

std::optional<double> MediaAsset::duration() const
{
    return probe().duration;
}

bool MediaAsset::isExportable() const
{
    if (m_state->kindFromHeaders)
        return true;
    for (const MediaTrack &track : probe().tracks) {
        if ((track.mediaType == MediaType::audio || track.mediaType == MediaType::video) && track.isDecodable)
            return true;
    }
    return false;
}

std::optional<QString> MediaAsset::audioFileFormat() const
{
    return probe().audioFileFormat;
}

std::optional<double> MediaAsset::durationOfFile(const QString &path)
{
    const MediaModule::HeaderDuration fromHeaders = MediaModule::get().durationFromHeaders(path);
    if (fromHeaders.settled)
        return fromHeaders.seconds;
    // Making an asset probes it in its constructor, so this is the full probe.
    return MediaAsset(path).duration();
}

double MediaAsset::thumbnailTime(std::optional<double> duration)
{
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return 0;
    // A duration of 7.6 gives 7 and 45 gives 20; an unknown, infinite, NaN or non-positive one
    // gives 0.
    return std::floor(std::min(*duration, 20.0));
}

std::optional<QImage> MediaAsset::videoThumbnail() const
{
    return image(thumbnailTime(duration()));
}

std::optional<QImage> MediaAsset::image(double seconds) const
{
    const MediaTrack *videoTrack = nullptr;
    for (const MediaTrack &track : probe().tracks) {
        if (track.mediaType == MediaType::video && track.isDecodable) {
            videoTrack = &track;
            break;
        }
    }
    // An infinite or NaN time returns nothing before the file is opened.
    if (!videoTrack || !std::isfinite(seconds))
        return std::nullopt;
    return MediaModule::get().still(m_state->open(), videoTrack->streamIndex, seconds);
}

} // namespace tarnik
