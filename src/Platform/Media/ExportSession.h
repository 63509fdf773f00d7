#pragma once

#include "Platform/Media/AudioExport.h"
#include "Platform/Media/RegularFile.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnik {

// Writes the first audio track of a media file into an M4A file: either the
// stream copied as it is (pass-through) or decoded, resampled, run through an
// audio mix and encoded as AAC at 256 kbit/s with the source's sample rate
// and stereo or mono as the source is. A time range limits what is written.
// Afterwards the metadata items are written as iTunes atoms.
//
// The output is written to a partial file in the output folder, through the
// descriptor that created it, and moved over the output path only when
// everything succeeded, so the output path never holds a partial file and a
// source given as its own output is read in full before it is replaced. A
// caller that moves the result itself hands over an open, empty file instead.
// The source is read through one descriptor from the probe to the end.
//
// Configure the session on one thread, then call exportAsynchronously() once;
// the export runs on a thread of the global pool and calls the handler there.
// status() and cancelExport() are safe from any thread.
//
// The rest of the app holds a session as its AudioExport (see there why).
class ExportSession : public AudioExport, public std::enable_shared_from_this<ExportSession>
{
public:
    // A session for the file at sourcePath, or none when the file is not a
    // regular file that FFmpeg opens as media.
    static std::shared_ptr<ExportSession> create(const QString &sourcePath, Preset preset);
    // The same for a file already open; its path only names it (the extension
    // helps to guess the format).
    static std::shared_ptr<ExportSession> create(RegularFile source, Preset preset);

    ~ExportSession() override;
    ExportSession(const ExportSession &) = delete;
    ExportSession &operator=(const ExportSession &) = delete;

    QString sourcePath() const { return m_sourcePath; }
    Preset preset() const { return m_preset; }

    // The number of audio tracks (cover art is never a track) and the
    // duration in seconds (0 when unknown) of the source.
    int audioTrackCount() const;
    double duration() const;

    void setOutputPath(const QString &path) override { m_outputPath = path; }
    // Writes into this open, empty regular file instead of an output path; the
    // caller keeps it open until the handler has run and moves it into place.
    void setOutputDescriptor(int descriptor) override { m_outputDescriptor = descriptor; }
    void setOutputFileType(const QString &type) override { m_outputFileType = type; }
    // iTunes items (MetadataItem::iTunesAtom): a text, a number, or bytes ("covr" image data;
    // "trkn" as the eight-byte block 0, number, count, 0 in big-endian 16-bit words).
    void setMetadata(const QList<MetadataItem> &items) override { m_metadata = items; }
    // The part of the source to write, in seconds; without one, the whole file.
    void setTimeRange(double startSeconds, double durationSeconds) override;
    // Applied when re-encoding; a pass-through copy leaves the samples as they are.
    void setAudioMix(const AudioMix &mix) override { m_audioMix = mix; }

    QString outputPath() const { return m_outputPath; }
    QString outputFileType() const { return m_outputFileType; }
    const QList<MetadataItem> &metadata() const { return m_metadata; }
    std::optional<std::pair<double, double>> timeRange() const { return m_timeRange; }
    const std::optional<AudioMix> &audioMix() const { return m_audioMix; }

    // Starts the export; the handler runs once, on a pool thread, when it has
    // ended. A second call does nothing.
    void exportAsynchronously(std::function<void()> handler) override;
    // Runs the export on the calling thread; returns the final status.
    Status exportSynchronously();

    // Stops a running export (its status becomes Cancelled) or keeps one from starting.
    void cancelExport() { m_cancelled = true; }

    Status status() const override { return m_status.load(); }
    // Why the export failed, for logs.
    QString errorString() const;

protected:
    // A session without a source; it fails when run. For stand-ins in tests.
    ExportSession(const QString &sourcePath, Preset preset);

private:
    struct Input;
    struct Output;

    void run();
    bool copyStream(Input &input, Output &output);
    bool reencode(Input &input, Output &output);
    bool writeInto(const QString &path);
    bool writeMetadata(const QString &path);
    bool fail(const QString &why);
    bool isCancelled() const { return m_cancelled.load(); }

    const QString m_sourcePath;
    const Preset m_preset;
    std::unique_ptr<Input> m_input;

    QString m_outputPath;
    int m_outputDescriptor = -1;
    QString m_outputFileType;
    QList<MetadataItem> m_metadata;
    std::optional<std::pair<double, double>> m_timeRange;
    std::optional<AudioMix> m_audioMix;

    std::atomic<Status> m_status { Status::Unknown };
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_started { false };
    mutable std::mutex m_errorMutex;
    QString m_error;
};

} // namespace tarnik
