#pragma once

#include "Platform/Audio/SystemVolume.h"
#include "Platform/MediaModule.h"
#include "Platform/Playback/AudioPlayer.h"
#include "Platform/Playback/PlaybackBackend.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <memory>

namespace tarnik::test {

// The media module the tests link in, except that probing one chosen file waits until the test
// opens the gate: a file on a share that stalls. The wait gives up after `limit` milliseconds, so a
// faulty code path that probes on the GUI thread ends the test with a failed check, not a hang.
// Installed for the object's lifetime; the module it wraps comes back when it goes. It also notes
// every read of that file (its probe, its tags, a frame, an export) the GUI thread makes, before
// and after the gate opens: a test tells by the thread, never by timing, whether the window was
// kept waiting on the file.
class GatedMediaModule : public MediaModule
{
public:
    explicit GatedMediaModule(int limit = 10000)
        : m_inner(MediaModule::loaded())
        , m_limit(limit)
    {
        MediaModule::registerModule(this);
    }
    ~GatedMediaModule() override
    {
        open();
        MediaModule::registerModule(m_inner);
    }

    // Probes of a file named `name` (in any folder) wait from now on until open().
    void close(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_name = QLatin1Char('/') + name;
        m_watched = m_name;
    }
    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_name.clear();
        m_gate.release(1000);
    }
    // How many probes of the gated file began.
    int waiters() const { return m_waiters.loadAcquire(); }
    // How many reads of the file last named to close() the GUI thread made.
    int guiThreadReads() const { return m_guiThreadReads.loadAcquire(); }

    std::shared_ptr<const MediaFileProbe> probe(const QString &path, RegularFile file) override
    {
        wait(path);
        return m_inner->probe(path, std::move(file));
    }
    HeaderProbe probeHeaders(const QString &path) override
    {
        wait(path);
        return m_inner->probeHeaders(path);
    }
    HeaderDuration durationFromHeaders(const QString &path) override
    {
        wait(path);
        return m_inner->durationFromHeaders(path);
    }
    std::optional<QImage> still(RegularFile file, int streamIndex, double seconds) override
    {
        note(file.path());
        return m_inner->still(std::move(file), streamIndex, seconds);
    }
    MediaMetadata readMetadata(const QString &path, MediaMetadata::ReadLength readLength) override
    {
        note(path);
        return m_inner->readMetadata(path, readLength);
    }
    std::shared_ptr<AudioExport> makeExportSession(RegularFile source, AudioExport::Preset preset) override
    {
        note(source.path());
        return m_inner->makeExportSession(std::move(source), preset);
    }
    void startMediaFramework() override { m_inner->startMediaFramework(); }
    std::unique_ptr<PlaybackBackend> makePlaybackBackend() override { return m_inner->makePlaybackBackend(); }
    std::unique_ptr<PlaybackBackend> makeAudioPreviewBackend() override { return m_inner->makeAudioPreviewBackend(); }
    std::unique_ptr<AudioPlayer> makeAudioPlayer(const QString &path) override
    {
        return m_inner->makeAudioPlayer(path);
    }
    VideoOutput *makeVideoOutput(QObject *parent) override { return m_inner->makeVideoOutput(parent); }
    QWidget *makePdfView(const QString &path, QWidget *parent) override { return m_inner->makePdfView(path, parent); }
    std::unique_ptr<SystemVolume> connectSystemVolume(double timeoutSeconds) override
    {
        return m_inner->connectSystemVolume(timeoutSeconds);
    }

private:
    void note(const QString &path)
    {
        const QCoreApplication *application = QCoreApplication::instance();
        if (!application || QThread::currentThread() != application->thread())
            return;
        QMutexLocker lock(&m_mutex);
        if (!m_watched.isEmpty() && path.endsWith(m_watched))
            m_guiThreadReads.fetchAndAddOrdered(1);
    }

    void wait(const QString &path)
    {
        note(path);
        {
            QMutexLocker lock(&m_mutex);
            if (m_name.isEmpty() || !path.endsWith(m_name))
                return;
        }
        m_waiters.fetchAndAddOrdered(1);
        if (m_gate.tryAcquire(1, m_limit))
            m_gate.release();
    }

    MediaModule *m_inner;
    const int m_limit;
    QMutex m_mutex;
    QString m_name;
    QString m_watched;
    QSemaphore m_gate;
    QAtomicInt m_waiters;
    QAtomicInt m_guiThreadReads;
};

} // namespace tarnik::test
