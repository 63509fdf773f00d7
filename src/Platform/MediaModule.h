#pragma once

#include "Platform/Media/AudioExport.h"
#include "Platform/Media/MediaFileProbe.h"
#include "Platform/Media/MediaMetadata.h"
#include "Platform/Media/RegularFile.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace tarnik {

class AudioPlayer;
class PlaybackBackend;
class SystemVolume;
class VideoOutput;

// The parts of the platform layer built on FFmpeg, TagLib, Qt Multimedia, PulseAudio and Qt PDF.
// They live in a library of their own (lib/tarnik/libtarnik-media.so beside the program's bin/),
// which the app loads the first time one of them is needed: mapping those libraries and their codecs (over a
// hundred shared objects) is most of what a launch would otherwise spend before the first paint,
// and a third of the idle memory, and a browser that has listed no media file and played nothing
// has no use for any of it. Programs that link the parts in (the tests, the benchmarks, the
// companion) find them registered at start instead.
//
// The rest of the app reaches those parts through this interface and through the classes it
// hands out, whose members it calls only through their virtual interfaces (PlaybackBackend,
// AudioPlayer, SystemVolume, VideoOutput, AudioExport). Those interfaces are the app's own, never a
// class of this library: the sanitizers' type checks make the app refer to the type information
// of every class it calls a member of, which the app must then hold itself.
// Thread of each member: see its comment.
class MediaModule
{
public:
    // The module, loaded on the first call: that call blocks while the loader maps the libraries
    // (tens of milliseconds, more on a cold disk). The first is usually a listing's row loading a
    // media file on a worker thread; once loaded there, the module's media framework starts on a
    // thread of its own (MediaFramework::warmInBackground). Any thread. A module that cannot be loaded ends the
    // process with the loader's reason: the app cannot show or play media without it.
    static MediaModule &get();
    // The module when it is loaded or linked in, else null; never loads it. Any thread.
    static MediaModule *loaded();
    // Called by the module as it is loaded or, linked into a program, at the program's start.
    static void registerModule(MediaModule *module);

    virtual ~MediaModule() = default;

    // ---- Media files (FFmpeg, TagLib); any thread --------------------------------------------------

    // The full probe of an open file; `path` names it in the result.
    virtual std::shared_ptr<const MediaFileProbe> probe(const QString &path, RegularFile file) = 0;
    // What the container's headers alone say of the file at `path` (see MediaAsset::withDetailsOnDemand):
    // kindSettled when they make it an exportable audio file without video, else the full probe.
    struct HeaderProbe
    {
        bool kindSettled = false;
        std::shared_ptr<const MediaFileProbe> probe; // null when kindSettled
    };
    virtual HeaderProbe probeHeaders(const QString &path) = 0;
    // The duration the headers of the file at `path` tell: settled false when only the full
    // probe can tell it, else seconds (nothing when the file is no media).
    struct HeaderDuration
    {
        bool settled = false;
        std::optional<double> seconds;
    };
    virtual HeaderDuration durationFromHeaders(const QString &path) = 0;
    // The frame of the video stream at `streamIndex` at `seconds` (see MediaAsset::image).
    virtual std::optional<QImage> still(RegularFile file, int streamIndex, double seconds) = 0;
    // The file's tags, and its length when asked for (see MediaMetadata::read).
    virtual MediaMetadata readMetadata(const QString &path, MediaMetadata::ReadLength readLength) = 0;
    // An export of the file (see ExportSession::create); none when it does not open as media.
    virtual std::shared_ptr<AudioExport> makeExportSession(RegularFile source, AudioExport::Preset preset) = 0;

    // ---- Playback (Qt Multimedia) ------------------------------------------------------------

    // Sets the media framework up (its plugin, the sound server's devices, the decoders); blocks
    // while it does. Any thread; the app calls it once, off the GUI thread.
    virtual void startMediaFramework() = 0;
    // The engines and outputs; GUI thread.
    virtual std::unique_ptr<PlaybackBackend> makePlaybackBackend() = 0;
    virtual std::unique_ptr<PlaybackBackend> makeAudioPreviewBackend() = 0;
    // A player of the file's audio, which the caller has checked to be playable.
    virtual std::unique_ptr<AudioPlayer> makeAudioPlayer(const QString &path) = 0;
    virtual VideoOutput *makeVideoOutput(QObject *parent) = 0;

    // ---- Documents (Qt PDF); GUI thread ---------------------------------------------------------

    // A view of the PDF document at `path` (see PdfDocumentView), or null when it cannot be shown.
    virtual QWidget *makePdfView(const QString &path, QWidget *parent) = 0;

    // ---- The sound server (PulseAudio); GUI thread -------------------------------------------

    // The default sink's volume, or none when no server answers within the timeout.
    virtual std::unique_ptr<SystemVolume> connectSystemVolume(double timeoutSeconds) = 0;
};

} // namespace tarnik
