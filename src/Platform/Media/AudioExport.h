#pragma once

#include "Platform/Media/AudioMix.h"
#include "Platform/Media/MetadataItem.h"

#include <QList>
#include <QString>
#include <functional>

namespace tarnik {

// What the app sees of an export of a media file's audio into an M4A file: the output, the items,
// the part and the mix it is given, its start and its final status. ExportSession, in the media
// library, is the one that does the work; see it for the threads and the contract of each member.
//
// The app only reaches an export through this interface, defined here rather than by the media
// library: the app's own code then never names a class whose type information only that library
// holds, which the sanitizers' type checks would need at the app's link.
class AudioExport
{
public:
    enum class Preset {
        Passthrough,
        AppleM4A,
    };

    // The values of the platform's export status.
    enum class Status {
        Unknown = 0,
        Waiting = 1,
        Exporting = 2,
        Completed = 3,
        Failed = 4,
        Cancelled = 5,
    };

    // The one output file type: an Apple MPEG-4 audio file.
    static QString fileTypeAppleM4A() { return QStringLiteral("com.apple.m4a-audio"); }

    virtual ~AudioExport() = default;

    virtual void setOutputPath(const QString &path) = 0;
    // Writes into this open, empty regular file instead of an output path; the caller keeps it
    // open until the handler has run and moves it into place.
    virtual void setOutputDescriptor(int descriptor) = 0;
    virtual void setOutputFileType(const QString &type) = 0;
    // iTunes items (MetadataItem::iTunesAtom).
    virtual void setMetadata(const QList<MetadataItem> &items) = 0;
    // The part of the source to write, in seconds; without one, the whole file.
    virtual void setTimeRange(double startSeconds, double durationSeconds) = 0;
    virtual void setAudioMix(const AudioMix &mix) = 0;

    // Starts the export; the handler runs once, on a pool thread, when it has ended. A second
    // call does nothing.
    virtual void exportAsynchronously(std::function<void()> handler) = 0;
    virtual Status status() const = 0;
};

} // namespace tarnik
