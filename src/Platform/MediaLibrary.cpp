// The media library's side of MediaModule: what the rest of the app asks of FFmpeg, TagLib,
// Qt Multimedia, PulseAudio and Qt PDF, answered by the classes built on them. Built into
// lib/tarnik/libtarnik-media.so for the app, and into the programs that link the media parts in.

#include "Platform/MediaModule.h"

#include "Platform/Audio/PulseSystemVolume.h"
#include "Platform/Media/ExportSession.h"
#include "Platform/Media/MediaFileProbing.h"
#include "Platform/Media/MediaMetadataReading.h"
#include "Platform/Playback/DecodedAudioBackend.h"
#include "Platform/Playback/DecodedAudioPlayer.h"
#include "Platform/Playback/MediaFramework.h"
#include "Platform/Playback/QtVideoOutput.h"
#include "Platform/Playback/RoutingPlaybackBackend.h"
#include "Platform/UI/PdfDocumentView.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaFormat>

namespace tarnik {

namespace {

class MediaLibrary final : public MediaModule
{
public:
    std::shared_ptr<const MediaFileProbe> probe(const QString &path, RegularFile file) override
    {
        return MediaFileProbing::probe(path, std::move(file));
    }
    HeaderProbe probeHeaders(const QString &path) override { return MediaFileProbing::probeHeaders(path); }
    HeaderDuration durationFromHeaders(const QString &path) override
    {
        return MediaFileProbing::durationFromHeaders(path);
    }
    std::optional<QImage> still(RegularFile file, int streamIndex, double seconds) override
    {
        return MediaFileProbing::still(std::move(file), streamIndex, seconds);
    }
    MediaMetadata readMetadata(const QString &path, MediaMetadata::ReadLength readLength) override
    {
        return MediaMetadataReading::read(path, readLength);
    }
    std::shared_ptr<AudioExport> makeExportSession(RegularFile source, AudioExport::Preset preset) override
    {
        return ExportSession::create(std::move(source), preset);
    }

    void startMediaFramework() override
    {
        // Asking for the devices and the decoders loads the framework's plugin and sets up its
        // device monitoring and codec lists, which every player and output share.
        (void)QMediaDevices::defaultAudioOutput();
        (void)QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
    }
    std::unique_ptr<PlaybackBackend> makePlaybackBackend() override
    {
        return std::make_unique<RoutingPlaybackBackend>();
    }
    std::unique_ptr<PlaybackBackend> makeAudioPreviewBackend() override
    {
        return std::make_unique<DecodedAudioBackend>();
    }
    std::unique_ptr<AudioPlayer> makeAudioPlayer(const QString &path) override
    {
        return std::make_unique<DecodedAudioPlayer>(path);
    }
    VideoOutput *makeVideoOutput(QObject *parent) override
    {
        // The sink needs the framework: the start begun in the background is waited for, never
        // run a second time on the GUI thread.
        MediaFramework::ready();
        return new QtVideoOutput(parent);
    }

    QWidget *makePdfView(const QString &path, QWidget *parent) override { return PdfDocumentView::make(path, parent); }

    std::unique_ptr<SystemVolume> connectSystemVolume(double timeoutSeconds) override
    {
        return PulseSystemVolume::connect(timeoutSeconds);
    }
};

// Registered as the library is loaded, or as a program that links it in starts; never destroyed,
// since the library stays loaded for the life of the process.
const bool registeredAtLoad = [] {
    static MediaLibrary library;
    MediaModule::registerModule(&library);
    return true;
}();

} // namespace

} // namespace tarnik
