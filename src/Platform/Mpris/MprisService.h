#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tarnik {

class NowPlayingInfoCenter;
class RemoteCommandCenter;
class MprisRootAdaptor;
class MprisPlayerAdaptor;

// Publishes a remote-command center and a now-playing center as an MPRIS2 media player on the session
// bus, under "org.mpris.MediaPlayer2.tarnik" (or that name with ".instance<pid>" when another process
// holds it, as MPRIS asks of players that run more than once). The desktop's PlayPause, Play, Pause,
// Stop, Next, Previous, Seek and SetPosition become remote commands; Metadata, PlaybackStatus and
// Position come from the now-playing center, with PropertiesChanged when they change.
//
// Clients hear of each change of Metadata once, whole: a change whose track has no length yet, or
// whose artwork's file is still being written, waits until both are there (they follow within
// moments: the length from the file's probe, the picture from a worker), at most kSettleMs. A
// change of PlaybackStatus meanwhile goes in the same signal, so clients never hear that a track
// plays before they hear what it is.
//
// Without a session bus, or when the name cannot be had, the failure is logged and the app goes on
// without media controls. Lives on the GUI thread.
class MprisService : public QObject
{
    Q_OBJECT
public:
    static const QString serviceName;
    static const QString objectPath;
    static constexpr int kSettleMs = 500;

    MprisService(RemoteCommandCenter &commands, NowPlayingInfoCenter &nowPlaying, QObject *parent = nullptr);
    ~MprisService() override;

    // Publishes the shared centers; made on first use and kept for the life of the process.
    static MprisService &shared();

    // Whether the player is on the bus, and under which name.
    bool isRegistered() const { return !m_busName.isEmpty(); }
    QString busName() const { return m_busName; }

    // The MPRIS view of the now-playing information. The artwork is written to a file in the app's
    // temporary folder, whose URL is "mpris:artUrl". A new picture is encoded and written off the
    // GUI thread: its URL joins the metadata (with PropertiesChanged) once the file is there.
    QVariantMap metadata() const { return m_metadata; }
    QString playbackStatus() const;
    qint64 positionUs() const;
    QString trackId() const;

private:
    friend class MprisRootAdaptor;
    friend class MprisPlayerAdaptor;

    void registerOnBus();
    void updateMetadata();
    void emitPropertiesChanged(const QString &interface, const QVariantMap &changed);
    bool canSend(int kind) const;
    void send(int kind, double positionTime = 0.0);
    void seekBy(qint64 offsetUs);
    void setPosition(const QString &trackId, qint64 positionUs);
    // The URL of the artwork's file when it is written already; else starts writing it and
    // answers none until then.
    QString artworkUrl(const QVariant &artwork);
    // path: none when the picture could not be written.
    void artworkWritten(quint64 request, qint64 imageKey, const std::optional<QString> &path);
    // The metadata holds what clients are to hear of its track: its length, and its artwork's file
    // when it has a picture (or no track at all).
    bool metadataIsWhole() const;
    // Sends the metadata held back, with the status when it changed meanwhile.
    void announceMetadata();

    RemoteCommandCenter &m_commands;
    NowPlayingInfoCenter &m_nowPlaying;
    MprisPlayerAdaptor *m_playerAdaptor = nullptr;
    QString m_busName;
    QVariantMap m_metadata;
    quint64 m_trackNumber = 0;
    // The play of an item the track is (NowPlayingInfoCenter::mediaItemPropertyPersistentID).
    QVariant m_item;
    QString m_artworkPath;
    // The picture the file holds and the one being written (QImage::cacheKey), and the latest
    // write asked for.
    qint64 m_artworkKey = 0;
    qint64 m_pendingArtworkKey = 0;
    quint64 m_artworkRequest = 0;
    QString m_lastStatus;
    // A change of the metadata waits to be whole, at most until this fires.
    QTimer m_settle;
    bool m_holdsMetadata = false;
};

} // namespace tarnik
