#include "Platform/Mpris/MprisService.h"

#include "Platform/Dispatch.h"
#include "Platform/Mpris/MprisAdaptors.h"
#include "Platform/Mpris/NowPlayingInfoCenter.h"
#include "Platform/Mpris/RemoteCommandCenter.h"
#include "Platform/OwnFolder.h"
#include "Platform/StandardFolders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <cmath>
#include <limits>
#include <optional>
#include <unistd.h>
#include <utility>

namespace tarnik {

namespace {

const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

using Kind = RemoteCommandEvent::Kind;

// Only inside the temporary folder, never through a link.
void removeArtworkFile(const QString &path)
{
    OwnFolder::removeInside(QFileInfo(path).path(), path);
}

qint64 secondsToUs(double seconds)
{
    // Beyond what 64 bits of microseconds hold (about 292,000 years) llround's result is undefined.
    constexpr double kMostUs = 9.2e18;
    const double us = seconds * 1'000'000.0;
    if (!std::isfinite(us) || std::abs(us) > kMostUs)
        return 0;
    return std::llround(us);
}

} // namespace

const QString MprisService::serviceName = QStringLiteral("org.mpris.MediaPlayer2.tarnik");
const QString MprisService::objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

MprisService::MprisService(RemoteCommandCenter &commands, NowPlayingInfoCenter &nowPlaying, QObject *parent)
    : QObject(parent)
    , m_commands(commands)
    , m_nowPlaying(nowPlaying)
{
    new MprisRootAdaptor(this);
    m_playerAdaptor = new MprisPlayerAdaptor(this);
    m_lastStatus = playbackStatus();
    updateMetadata();

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &MprisService::announceMetadata);
    connect(&m_nowPlaying, &NowPlayingInfoCenter::nowPlayingInfoChanged, this, [this] {
        const QVariantMap before = m_metadata;
        updateMetadata();
        if (m_metadata != before || m_holdsMetadata) {
            if (metadataIsWhole()) {
                announceMetadata();
                return;
            }
            // Its length or its picture comes within moments: clients hear of it once, whole.
            m_holdsMetadata = true;
            if (!m_settle.isActive())
                m_settle.start();
            return;
        }
        emitPropertiesChanged(kPlayerInterface, { { QStringLiteral("Position"), positionUs() } });
    });
    // Whatever moved the position (the app's slider, a client's seek, a restart), clients hear
    // where it went.
    connect(&m_nowPlaying, &NowPlayingInfoCenter::elapsedTimeJumped, this,
        [this] { Q_EMIT m_playerAdaptor->Seeked(positionUs()); });
    connect(&m_nowPlaying, &NowPlayingInfoCenter::playbackStateChanged, this, [this] {
        const QString status = playbackStatus();
        // A status held back with the metadata goes with it.
        if (status == m_lastStatus || m_holdsMetadata)
            return;
        m_lastStatus = status;
        emitPropertiesChanged(kPlayerInterface,
            { { QStringLiteral("PlaybackStatus"), status }, { QStringLiteral("Position"), positionUs() } });
    });

    registerOnBus();
}

MprisService::~MprisService()
{
    if (!isRegistered())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath);
    bus.unregisterService(m_busName);
    if (!m_artworkPath.isEmpty())
        removeArtworkFile(m_artworkPath);
}

MprisService &MprisService::shared()
{
    static MprisService *service = new MprisService(RemoteCommandCenter::shared(), NowPlayingInfoCenter::shared());
    return *service;
}

void MprisService::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qWarning("Media controls are off: no session bus (%s)", qPrintable(bus.lastError().message()));
        return;
    }
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) {
        qWarning(
            "Media controls are off: %s is taken (%s)", qPrintable(objectPath), qPrintable(bus.lastError().message()));
        return;
    }
    const QStringList names { serviceName,
        serviceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid()) };
    for (const QString &name : names) {
        const auto reply = bus.interface()->registerService(
            name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_busName = name;
            return;
        }
    }
    qWarning("Media controls are off: the bus name %s could not be had (%s)", qPrintable(serviceName),
        qPrintable(bus.lastError().message()));
    bus.unregisterObject(objectPath);
}

bool MprisService::metadataIsWhole() const
{
    if (trackId() == kNoTrack)
        return true;
    return m_metadata.value(QStringLiteral("mpris:length")).toLongLong() > 0 && m_pendingArtworkKey == 0;
}

void MprisService::announceMetadata()
{
    m_settle.stop();
    m_holdsMetadata = false;
    QVariantMap changed { { QStringLiteral("Metadata"), m_metadata }, { QStringLiteral("Position"), positionUs() } };
    if (const QString status = playbackStatus(); status != m_lastStatus) {
        m_lastStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    emitPropertiesChanged(kPlayerInterface, changed);
}

QString MprisService::playbackStatus() const
{
    switch (m_nowPlaying.playbackState()) {
    case NowPlayingInfoCenter::PlaybackState::playing:
        return QStringLiteral("Playing");
    case NowPlayingInfoCenter::PlaybackState::paused:
        return QStringLiteral("Paused");
    case NowPlayingInfoCenter::PlaybackState::unknown:
    case NowPlayingInfoCenter::PlaybackState::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

qint64 MprisService::positionUs() const
{
    return secondsToUs(m_nowPlaying.currentElapsedTime());
}

QString MprisService::trackId() const
{
    return m_metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}

void MprisService::updateMetadata()
{
    const QVariantMap info = m_nowPlaying.nowPlayingInfo();
    QVariantMap metadata;
    if (const QVariant title = info.value(NowPlayingInfoCenter::mediaItemPropertyTitle); title.isValid())
        metadata.insert(QStringLiteral("xesam:title"), title.toString());
    if (const QVariant artist = info.value(NowPlayingInfoCenter::mediaItemPropertyArtist); artist.isValid())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList { artist.toString() });
    if (const QVariant album = info.value(NowPlayingInfoCenter::mediaItemPropertyAlbumTitle); album.isValid())
        metadata.insert(QStringLiteral("xesam:album"), album.toString());
    if (const QVariant duration = info.value(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration);
        duration.isValid() && duration.toDouble() > 0) {
        metadata.insert(QStringLiteral("mpris:length"), secondsToUs(duration.toDouble()));
    }
    const QString artUrl = artworkUrl(info.value(NowPlayingInfoCenter::mediaItemPropertyArtwork));
    if (!artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);

    if (metadata.isEmpty()) {
        m_item = QVariant();
        metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        m_metadata = metadata;
        return;
    }
    // The track identifier belongs to the play of an item: its length learned or its tags read
    // later change what describes it, not which track it is, and a client's SetPosition aimed at it
    // still lands. A dictionary that names no item is a new track whenever what describes it
    // changes. Either way a SetPosition aimed at the previous track is recognised as stale.
    const QVariant item = info.value(NowPlayingInfoCenter::mediaItemPropertyPersistentID);
    QVariantMap previous = m_metadata;
    previous.remove(QStringLiteral("mpris:trackid"));
    const bool sameTrack = item.isValid() ? item == m_item : previous == metadata;
    if (!sameTrack || trackId() == kNoTrack || trackId().isEmpty())
        ++m_trackNumber;
    m_item = item;
    metadata.insert(QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tarnik/track/") + QString::number(m_trackNumber))));
    m_metadata = metadata;
}

namespace {

// Encodes and writes a picture as the now-playing artwork file, named by its content; runs on a
// worker. Returns its path, none when it could not be written.
std::optional<QString> writeArtworkFile(const QImage &image, const QString &folder)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex();
    const QString path
        = folder + QStringLiteral("nowplaying-artwork-") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".png");
    // The temporary folder is the app's own, never reached through a link.
    const OwnFolder::Opened opened = OwnFolder::openOwn(folder, OwnFolder::Making::make);
    const bool written = opened.isOpen() && OwnFolder::writeFile(opened.fd, QFileInfo(path).fileName(), png);
    if (opened.isOpen())
        ::close(opened.fd);
    if (!written) {
        qWarning("Could not write the now-playing artwork to %s", qPrintable(path));
        return std::nullopt;
    }
    return path;
}

} // namespace

QString MprisService::artworkUrl(const QVariant &artwork)
{
    const QImage image = artwork.value<QImage>();
    if (image.isNull()) {
        ++m_artworkRequest; // a write still running is for a picture that is no longer shown
        m_artworkKey = 0;
        m_pendingArtworkKey = 0;
        if (!m_artworkPath.isEmpty())
            removeArtworkFile(std::exchange(m_artworkPath, QString()));
        return {};
    }
    // The temporary folder may have been emptied since; write again when the file went.
    if (image.cacheKey() == m_artworkKey && !m_artworkPath.isEmpty() && QFile::exists(m_artworkPath))
        return QUrl::fromLocalFile(m_artworkPath).toString();
    if (image.cacheKey() == m_pendingArtworkKey)
        return {};

    const quint64 request = ++m_artworkRequest;
    const qint64 key = image.cacheKey();
    m_pendingArtworkKey = key;
    const QString folder = StandardFolders::temporaryDirectory();
    const QPointer<MprisService> self(this);
    Dispatch::global([self, request, key, image, folder] {
        const auto written = writeArtworkFile(image, folder);
        Dispatch::main([self, request, key, written] {
            if (self)
                self->artworkWritten(request, key, written);
        });
    });
    return {};
}

void MprisService::artworkWritten(quint64 request, qint64 imageKey, const std::optional<QString> &path)
{
    if (request != m_artworkRequest) {
        // Written for a picture replaced since; the file of the picture shown stays.
        if (path && *path != m_artworkPath)
            removeArtworkFile(*path);
        return;
    }
    m_pendingArtworkKey = 0;
    if (path) {
        if (!m_artworkPath.isEmpty() && m_artworkPath != *path)
            removeArtworkFile(m_artworkPath);
        m_artworkPath = *path;
        m_artworkKey = imageKey;
        // The picture completes the track: its identifier stays.
        m_metadata.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(*path).toString());
    }
    if (m_holdsMetadata) {
        // The track waits for its length still, or is announced now with its picture.
        if (metadataIsWhole())
            announceMetadata();
        return;
    }
    // Announced already (it waited as long as it may): the picture is one more change.
    if (path)
        emitPropertiesChanged(kPlayerInterface, { { QStringLiteral("Metadata"), m_metadata } });
}

void MprisService::emitPropertiesChanged(const QString &interface, const QVariantMap &changed)
{
    if (!isRegistered() || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

bool MprisService::canSend(int kind) const
{
    return m_commands.hasTargets(static_cast<Kind>(kind));
}

void MprisService::send(int kind, double positionTime)
{
    RemoteCommandEvent event;
    event.kind = static_cast<Kind>(kind);
    event.positionTime = positionTime;
    // Seeked follows from the now-playing center once the player has moved (elapsedTimeJumped).
    m_commands.send(event);
}

void MprisService::seekBy(qint64 offsetUs)
{
    // Any offset a client sends is taken: the sum saturates instead of overflowing.
    qint64 target = 0;
    if (__builtin_add_overflow(positionUs(), offsetUs, &target))
        target = offsetUs > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    const qint64 length = m_metadata.value(QStringLiteral("mpris:length")).toLongLong();
    if (length > 0 && target >= length) {
        // Seeking to the end or past it goes to the next track, as MPRIS asks.
        send(static_cast<int>(Kind::nextTrack));
        return;
    }
    send(static_cast<int>(Kind::changePlaybackPosition), static_cast<double>(std::max<qint64>(target, 0)) / 1e6);
}

void MprisService::setPosition(const QString &requestedTrackId, qint64 position)
{
    // Requests for another track than the one shown, or outside it, are ignored as MPRIS says.
    if (requestedTrackId != trackId() || position < 0)
        return;
    const qint64 length = m_metadata.value(QStringLiteral("mpris:length")).toLongLong();
    if (length > 0 && position > length)
        return;
    send(static_cast<int>(Kind::changePlaybackPosition), static_cast<double>(position) / 1e6);
}

// --- adaptors ---

MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
{
}

QString MprisRootAdaptor::identity() const
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() || name == QStringLiteral("tarnik") ? QStringLiteral("Tarnik") : name;
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
    // Properties change through MprisService's own PropertiesChanged signal.
    setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->positionUs();
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_service->canSend(static_cast<int>(Kind::nextTrack));
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_service->canSend(static_cast<int>(Kind::previousTrack));
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_service->canSend(static_cast<int>(Kind::play));
}

bool MprisPlayerAdaptor::canPause() const
{
    return m_service->canSend(static_cast<int>(Kind::pause));
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_service->canSend(static_cast<int>(Kind::changePlaybackPosition));
}

void MprisPlayerAdaptor::Next()
{
    m_service->send(static_cast<int>(Kind::nextTrack));
}

void MprisPlayerAdaptor::Previous()
{
    m_service->send(static_cast<int>(Kind::previousTrack));
}

void MprisPlayerAdaptor::Pause()
{
    m_service->send(static_cast<int>(Kind::pause));
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->send(static_cast<int>(Kind::togglePlayPause));
}

void MprisPlayerAdaptor::Stop()
{
    // The app has no stopped state of its own; stopping holds the item where it is.
    m_service->send(static_cast<int>(Kind::pause));
}

void MprisPlayerAdaptor::Play()
{
    m_service->send(static_cast<int>(Kind::play));
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    m_service->seekBy(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    m_service->setPosition(trackId.path(), position);
}

void MprisPlayerAdaptor::OpenUri(const QString &uri)
{
    Q_UNUSED(uri)
}

} // namespace tarnik
