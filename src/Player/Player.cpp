#include "Player/Player.h"

#include "App/Globals.h"
#include "App/Preferences.h"
#include "App/SharedPlayerLink.h"
#include "Entries/Entry.h"
#include "Platform/Dispatch.h"
#include "Platform/Mpris/MprisService.h"
#include "Platform/Mpris/NowPlayingInfoCenter.h"
#include "Platform/Playback/AudioSession.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnik {

namespace {

// How far the media controls' elapsed time may drift from the player's before it is set again:
// well within the tenth of a second a listener notices.
constexpr double kNowPlayingDrift = 0.04;
// How long the media controls wait for a new item's tags before they name its file instead.
constexpr int kMetadataWaitMs = 1000;
// The last play of an item the media controls were told of, over every player of the process.
quint64 lastNowPlayingItem = 0;

// An unsigned integer of an interruption's user info; none when missing or of another type.
std::optional<quint64> unsignedValue(const QVariantMap &userInfo, const QString &key)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd())
        return std::nullopt;
    switch (found->typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return found->toULongLong();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        if (found->toLongLong() >= 0)
            return found->toULongLong();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The app delegate's way to the shared player's delegate.
class SharedPlayerDelegateLink final : public SharedPlayerLink
{
public:
    void delegatePlayerDidChangeItem() override
    {
        if (auto *delegate = Player::shared().delegate())
            delegate->playerDidChangeItem();
    }
    void delegatePlayerShouldRefreshNowPlaying() override
    {
        if (auto *delegate = Player::shared().delegate(); delegate && !Player::shared().mediaControlsWait())
            delegate->playerShouldRefreshNowPlaying();
    }
};

} // namespace

PlayerDelegate::PlayerDelegate()
    : m_self(std::make_shared<PlayerDelegate *>(this))
{
}

PlayerDelegate::~PlayerDelegate()
{
    *m_self = nullptr;
}

void PlayerDelegate::playerDidChangePlayingState(const QString &, bool) { }

Player::Player(std::unique_ptr<PlaybackBackend> backend, Environment environment)
    : PlatformPlayer(std::move(backend))
    , m_environment(std::move(environment))
{
    if (!m_environment.audioSession)
        m_environment.audioSession = &AudioSession::shared();
    if (!m_environment.remoteCommands)
        m_environment.remoteCommands = &RemoteCommandCenter::shared();
    if (!m_environment.nowPlaying)
        m_environment.nowPlaying = &NowPlayingInfoCenter::shared();
    if (!m_environment.shouldRepeat)
        m_environment.shouldRepeat = [] { return Preferences::playerShouldRepeat(); };
    if (!m_environment.isApplicationActive)
        m_environment.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    if (!m_environment.showMessage)
        m_environment.showMessage = [](const QString &title, const QString &message) {
            _showTarnikDefaultAlert(title, message);
        };
    if (!m_environment.showNotice)
        m_environment.showNotice = [](const QString &message) { _showTarnikNotice(message); };

    // The end of an item and interruptions are observed for the player's whole life; switching the
    // end-of-item handling off only stops it from moving the queue.
    // The media controls hear the state once the end is handled: a queue that moves on plays
    // throughout, with no "paused" for the moment between two songs.
    connect(this, &PlatformPlayer::itemDidPlayToEndTime, this, [this] {
        if (m_observesEndOfItem)
            playerDidFinishPlaying();
        updateNowPlayingState();
    });
    addEndOfItemObserver();
    connect(m_environment.audioSession, &AudioSession::interrupted, this, &Player::audioSessionInterrupted);
    connect(this, &PlatformPlayer::rateChanged, this, [this] {
        if (!isEndingItem())
            updateNowPlayingState();
    });
    connect(this, &PlatformPlayer::currentItemStatusChanged, this, [this] {
        if (const auto item = currentItem(); item && item->status() == PlayerItem::Status::failed)
            playerItemDidFail();
    });
    connect(this, &PlatformPlayer::outputDidFail, this, &Player::playerOutputDidFail);
    // The media controls count on from the elapsed time they were given: every seek, wherever it
    // came from, gives them the new one.
    connect(this, &PlatformPlayer::timeJumped, this, [this] {
        if (!m_awaitsSound)
            m_environment.nowPlaying->setElapsedPlaybackTime(currentTime().seconds(), true);
    });

    connect(this, &PlatformPlayer::currentItemDurationChanged, this, &Player::itemLengthLearned);

    addRemoteCommandTargets();
}

void Player::publishLength()
{
    // The media controls hold their elapsed time to the length they were given, and clients show
    // it: both take the item's length at once, not with the next change of item or state. An
    // unchanged one is not sent again.
    NowPlayingInfoCenter *nowPlaying = m_environment.nowPlaying;
    QVariantMap info = nowPlaying->nowPlayingInfo();
    if (info.isEmpty() || m_awaitsItemMetadata || m_awaitsSound)
        return;
    const QVariant before = info.value(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration);
    if (const double seconds = duration().seconds(); std::isfinite(seconds) && seconds > 0)
        info.insert(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration, seconds);
    else
        info.remove(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration);
    if (info.value(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration) == before)
        return;
    info.insert(NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime, currentTime().seconds());
    nowPlaying->setNowPlayingInfo(info);
}

void Player::itemLengthLearned()
{
    publishLength();
    // The time shown follows too: a length learned near the end would otherwise be shown only
    // after the song moved on.
    const auto item = currentItem();
    if (auto *delegate = this->delegate(); delegate && item && item->status() == PlayerItem::Status::readyToPlay)
        delegate->playerDidUpdateTime(currentTime());
    refreshNowPlaying();
}

void Player::refreshNowPlaying()
{
    if (auto *delegate = this->delegate(); delegate && !m_awaitsSound)
        delegate->playerShouldRefreshNowPlaying();
}

Player::~Player()
{
    for (const auto token : m_remoteTargets)
        m_environment.remoteCommands->removeTarget(token);
}

Player &Player::shared()
{
    static Player *player = [] {
        auto *made = new Player;
        MprisService::shared();
        return made;
    }();
    return *player;
}

std::shared_ptr<SharedPlayerLink> Player::makeSharedPlayerLink()
{
    return std::make_shared<SharedPlayerDelegateLink>();
}

PlayerDelegate *Player::delegate() const
{
    const auto self = m_delegate.lock();
    return self ? *self : nullptr;
}

void Player::setDelegate(PlayerDelegate *delegate)
{
    m_delegate = delegate ? std::weak_ptr<PlayerDelegate *>(delegate->m_self) : std::weak_ptr<PlayerDelegate *>();
}

void Player::setQueue(const std::optional<EntryList> &queue)
{
    if (!queue) {
        m_queue.reset();
        return;
    }
    m_queue = queue;
    m_playerItems.clear();
    m_playerItems.reserve(queue->size());
    for (const auto &entry : *queue)
        m_playerItems.append(std::make_shared<PlayerItem>(entry ? entry->path() : QString()));
}

std::shared_ptr<Entry> Player::currentEntry() const
{
    if (!m_queue || m_currentIndex < 0 || m_currentIndex >= m_queue->size())
        return nullptr;
    return m_queue->at(m_currentIndex);
}

std::optional<QUrl> Player::currentURL() const
{
    const auto entry = currentEntry();
    if (!entry)
        return std::nullopt;
    return entry->url();
}

MediaTime Player::duration() const
{
    const auto item = currentItem();
    return item ? item->duration() : MediaTime::zero();
}

MediaTime Player::remainingTime() const
{
    // Audio that goes on past the length its file claims leaves nothing, not less than nothing.
    const MediaTime left = duration() - currentTime();
    return left.isNumeric() && left.seconds() < 0 ? MediaTime::zero() : left;
}

bool Player::isVideo() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_playerItems.size())
        return false;
    return m_playerItems.at(m_currentIndex)->hasVideoTrack();
}

std::optional<Metadata> Player::metadata()
{
    if (m_retrievedMetadata)
        return m_retrievedMetadata;
    const auto entry = currentEntry();
    if (!entry)
        return std::nullopt;
    if (auto metadata = entry->metadata()) {
        m_retrievedMetadata = metadata;
        // A loaded entry holds its artwork decoded already; one given its record by hand may not.
        m_retrievedArtwork = entry->image().isNull() && metadata->artwork ? QImage::fromData(*metadata->artwork)
                                                                           : entry->image();
        return metadata;
    }
    if (!entry->isExportable() && !entry->isImage())
        return std::nullopt;
    if (m_metadataLoadGeneration == m_itemGeneration)
        return std::nullopt; // already on its way
    m_metadataLoadGeneration = m_itemGeneration;

    // What the cache holds for the file as it is now serves at once (one stat): it belongs to the
    // GUI thread, which may reload it in place, so no worker reads it.
    if (const auto cached = entry->cachedEntry(FileState::of(entry->path()))) {
        if (auto metadata = cached->metadata()) {
            m_retrievedMetadata = metadata;
            m_retrievedArtwork = cached->image();
            return metadata;
        }
    }

    // The entry belongs to the GUI thread: a copy of it loads on a worker (a video's still, the
    // tags, the artwork decoded), without the cache, and comes back whole. Here it enters the
    // cache, where the entry's own next update finds it.
    auto copy = entry->unloadedCopy();
    const quint64 generation = m_itemGeneration;
    const QPointer<Player> self(this);
    const std::weak_ptr<Entry> requested = entry;
    Dispatch::global([copy, self, generation, requested] {
        const bool loaded = copy->loadWithoutCache();
        Dispatch::main([copy, self, generation, requested, loaded] {
            // Kept even for an item no longer current; an entry cached meanwhile for the same
            // version of the file stays, so that its holders and the cache agree.
            if (loaded && !copy->cachedEntry(copy->fileState()))
                metadataCache().setObject(copy->identifier(), copy);
            // Metadata of an item that is no longer current is not shown for the new one.
            if (!self || self->m_itemGeneration != generation || self->currentEntry() != requested.lock())
                return;
            const std::optional<Metadata> metadata = loaded ? copy->metadata() : std::nullopt;
            if (metadata) {
                self->m_retrievedMetadata = metadata;
                self->m_retrievedArtwork = copy->image();
                if (auto *delegate = self->delegate())
                    delegate->playerDidChangeItem();
                self->refreshNowPlaying();
            }
            // The controls hear that it plays once they were told what plays.
            if (std::exchange(self->m_awaitsItemMetadata, false))
                self->updateNowPlayingState();
        });
    });
    return std::nullopt;
}

void Player::activateAudioSession(bool status)
{
    QString error;
    if (m_environment.audioSession->setActive(status, &error)) {
        m_audioSessionIsActive = status;
        _print(QStringLiteral("\naudio session activation: ")
            + (status ? QStringLiteral("true") : QStringLiteral("false")));
    } else {
        m_audioSessionIsActive = false;
        _print(QStringLiteral("Failed to ") + (status ? QStringLiteral("activate") : QStringLiteral("deactivate"))
            + QStringLiteral(" audio session.\nError: ") + error);
    }
}

void Player::play(qint64 index, bool force)
{
    const qint64 count = m_playerItems.size();
    if (count == 0)
        return;
    // Only positions of the queue load; an index left from a longer queue does not stand in the way.
    if (index < 0 || index >= count) {
        _print(QStringLiteral("No item at index ") + QString::number(index));
        return;
    }
    const auto &item = m_playerItems.at(index);
    const bool failed = currentItem() == item && item->status() == PlayerItem::Status::failed;
    if (m_currentIndex == index && !force && currentItem() == item && !failed) {
        play();
        return;
    }
    if (!m_audioSessionIsActive)
        activateAudioSession(true);

    m_currentIndex = index;
    m_retrievedMetadata.reset();
    m_retrievedArtwork = QImage();
    ++m_itemGeneration;
    m_nowPlayingItem = ++lastNowPlayingItem;
    // The queue's own move waits to be heard before the media controls hear of it; the user's
    // choice is told at once, playable or not.
    m_awaitsSound = m_advancedByItselfGeneration == m_itemGeneration;
    // The media controls hear of the new item once, when they can be told what it is.
    m_awaitsItemMetadata = true;
    item->seek(MediaTime::zero());
    // An item that failed is loaded anew: its file may be readable now.
    if (failed)
        replaceCurrentItem(nullptr);
    replaceCurrentItem(item);
    if (item->isProbed()) {
        if (auto *delegate = this->delegate())
            delegate->playerDidLoadItem(!isVideo());
    } else {
        // Whether the item is a video, and its length, come from a worker: the tap never waits for
        // the file. The item plays meanwhile (its engine is chosen off the GUI thread as well), and
        // the delegate hears of its kind once the answer is back, for the item still current.
        const QPointer<Player> self(this);
        const quint64 generation = m_itemGeneration;
        const std::weak_ptr<PlayerItem> probed = item;
        item->loadProbe([self, generation, probed] {
            if (!self || self->m_itemGeneration != generation || self->currentItem() != probed.lock())
                return;
            if (auto *delegate = self->delegate())
                delegate->playerDidLoadItem(!self->isVideo());
            // The length came with it: the media controls take it with the window.
            self->publishLength();
        });
    }
    play();
    if (auto *delegate = this->delegate())
        delegate->playerDidChangeItem();
    awaitItemMetadata();
}

void Player::awaitItemMetadata()
{
    if (!m_awaitsItemMetadata)
        return;
    // The delegate, not asked while the controls wait for the item to be heard, has not started
    // reading its tags: they are read meanwhile, so that the controls hear of it with its title.
    if (m_awaitsSound)
        metadata();
    // Its tags are at hand, or nobody is reading them: the controls hear of it now.
    if (m_retrievedMetadata || m_metadataLoadGeneration != m_itemGeneration) {
        m_awaitsItemMetadata = false;
        updateNowPlayingState();
        return;
    }
    const QPointer<Player> self(this);
    const quint64 generation = m_itemGeneration;
    QTimer::singleShot(kMetadataWaitMs, this, [self, generation] {
        if (self && self->m_itemGeneration == generation && std::exchange(self->m_awaitsItemMetadata, false))
            self->updateNowPlayingState();
    });
}

void Player::play()
{
    // Nothing is current (the queue ended on files that are gone): there is nothing to play.
    if (!currentItem()) {
        reportPlayingState(false);
        return;
    }
    // The controls hear of the new state after the delegate had its say, so that they hear what
    // plays (its metadata) before they hear that it plays.
    m_holdsNowPlayingState = true;
    if (!isPlaying())
        PlatformPlayer::play();
    m_holdsNowPlayingState = false;
    // An item that failed stays paused, and says so.
    reportPlayingState(rate() != 0.0);
    updateNowPlayingState();
}

void Player::pause()
{
    // Paused before it was heard: the controls say what is paused, unless it is a file that failed.
    if (const auto item = currentItem(); m_awaitsSound && item && item->status() != PlayerItem::Status::failed)
        m_awaitsSound = false;
    PlatformPlayer::pause();
    reportPlayingState(false);
}

void Player::reportPlayingState(bool isPlaying)
{
    if (auto *delegate = this->delegate())
        delegate->playerDidChangePlaybackState();
    refreshNowPlaying();
    if (!m_queue)
        return;
    // Outside the queue there is no entry to mark.
    if (const auto entry = currentEntry()) {
        if (auto *delegate = this->delegate())
            delegate->playerDidChangePlayingState(entry->identifier(), isPlaying);
    }
}

void Player::next()
{
    const qint64 count = m_playerItems.size();
    if (count == 0 || m_currentIndex == count - 1)
        return;
    play(std::min(m_currentIndex + 1, count - 1), false);
}

void Player::previous()
{
    const double seconds = currentTime().seconds();
    // A time that is no number restarts nothing: it counts as the first two seconds.
    const qint64 target = seconds > 2.0 ? m_currentIndex : m_currentIndex - 1;
    play(std::max<qint64>(target, 0), true);
}

void Player::addEndOfItemObserver()
{
    m_observesEndOfItem = true;
}

void Player::removeEndOfItemObserver()
{
    m_observesEndOfItem = false;
}

void Player::replaceCurrentItem(const std::shared_ptr<PlayerItem> &item)
{
    PlatformPlayer::replaceCurrentItem(item);
    // One observer for the player, not one more per item.
    if (m_timeObserver)
        removeTimeObserver(*m_timeObserver);
    const QPointer<Player> self(this);
    m_timeObserver = addPeriodicTimeObserver(
        MediaTime::fromSeconds(1.0, MediaTime::kDefaultTimescale), [self](const MediaTime &time) {
            if (!self)
                return;
            const auto current = self->currentItem();
            if (!current || current->status() != PlayerItem::Status::readyToPlay)
                return;
            if (auto *delegate = self->delegate())
                delegate->playerDidUpdateTime(time);
        });
    updateNowPlayingState();
}

void Player::positionDidChange(const MediaTime &time)
{
    if (m_awaitsSound) {
        if (time.seconds() > 0 && rate() != 0.0)
            itemWasHeard();
        return;
    }
    // Playback does not keep to the wall clock the controls count by (a start or a move takes the
    // backend a moment): each report of the position keeps them where it really is.
    NowPlayingInfoCenter *nowPlaying = m_environment.nowPlaying;
    if (std::abs(nowPlaying->currentElapsedTime() - time.seconds()) > kNowPlayingDrift)
        nowPlaying->setElapsedPlaybackTime(time.seconds(), false);
}

void Player::itemWasHeard()
{
    m_awaitsSound = false;
    refreshNowPlaying();
    updateNowPlayingState();
}

void Player::playerDidFinishPlaying()
{
    const qint64 count = m_playerItems.size();
    if (count == 0)
        return;
    // An item outside the queue ended (the queue changed under it): nothing to move.
    if (m_currentIndex < 0 || m_currentIndex >= count)
        return;
    if (m_environment.shouldRepeat())
        --m_currentIndex;
    if (m_currentIndex == count - 1) {
        const QPointer<Player> self(this);
        const quint64 generation = m_itemGeneration;
        m_playerItems.at(m_currentIndex)->seek(MediaTime::zero(), [self, generation](bool) {
            // A song tapped before the seek came back plays on.
            if (self && self->m_itemGeneration == generation)
                self->pause();
        });
        return;
    }
    advanceByItself(m_currentIndex + 1);
}

void Player::advanceByItself(qint64 index)
{
    // Marked before it loads: a backend may report the failure while the item is being made current.
    const quint64 upcoming = m_itemGeneration + 1;
    m_advancedByItselfGeneration = upcoming;
    play(index, false);
    if (m_itemGeneration != upcoming)
        m_advancedByItselfGeneration.reset();
}

void Player::audioSessionInterrupted(const QVariantMap &userInfo)
{
    const auto type = unsignedValue(userInfo, AudioSession::interruptionTypeKey);
    if (!type)
        return;
    if (*type == AudioSession::interruptionBegan) {
        pause();
        m_playerWasPlayingBeforeInterruption = true;
    } else if (*type == AudioSession::interruptionEnded) {
        const quint64 options = unsignedValue(userInfo, AudioSession::interruptionOptionKey).value_or(0);
        const bool shouldResume = options & AudioSession::interruptionOptionShouldResume;
        // With nothing current there is nothing to resume; the mark waits for the next interruption's end.
        if (m_playerWasPlayingBeforeInterruption && (shouldResume || m_environment.isApplicationActive())
            && currentItem()) {
            m_playerWasPlayingBeforeInterruption = false;
            play();
        }
    } else {
        _print(QStringLiteral("Inknown AVAudioSession.InterruptionType"));
    }
}

void Player::playerItemDidFail()
{
    const auto item = currentItem();
    if (!item)
        return;
    // The queue moved here by itself (the user chose nothing): the file is skipped without an
    // alert, so that one file deleted or broken in a folder does not stop the folder's music.
    const bool skips = hasCurrentQueueItem() && m_advancedByItselfGeneration == m_itemGeneration;
    // Past the last item there is nothing to move to: the queue stops there, as at its end.
    const bool movesOn = skips && m_currentIndex + 1 < m_playerItems.size();
    if (!movesOn) {
        PlatformPlayer::pause();
        reportPlayingState(false);
        if (m_awaitsSound) {
            // The queue ended on it, unheard: the controls hear that nothing plays, never of it.
            m_environment.nowPlaying->setNowPlayingInfo({});
            m_environment.nowPlaying->setPlaybackState(NowPlayingInfoCenter::PlaybackState::stopped);
        } else {
            updateNowPlayingState();
        }
    }
    if (m_failureShownGeneration == m_itemGeneration)
        return;
    m_failureShownGeneration = m_itemGeneration;
    const auto entry = hasCurrentQueueItem() ? currentEntry() : nullptr;
    const QString name = entry && !entry->name().isEmpty() ? entry->name() : QFileInfo(item->path()).fileName();
    // Only the file's name is looked up (no read): a row listed before its file was deleted is
    // told apart from a file that cannot be decoded.
    const bool gone = !QFileInfo::exists(item->path());
    const QString quoted = QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
    _print((skips ? QStringLiteral("Skipped ") : QStringLiteral("Cannot play ")) + item->path() + QStringLiteral(": ")
        + (gone ? QStringLiteral("the file no longer exists") : backend().errorString()));
    if (!skips) {
        m_environment.showMessage(QStringLiteral("Cannot Play"),
            quoted + (gone ? QStringLiteral(" no longer exists.") : QStringLiteral(" cannot be played.")));
        return;
    }
    m_environment.showNotice(quoted
        + (gone ? QStringLiteral(" no longer exists and was skipped.")
                : QStringLiteral(" cannot be played and was skipped.")));
    if (!movesOn) {
        // The queue ended on a file that is gone: nothing is current rather than a file that no
        // longer exists.
        if (gone)
            dropCurrentItem();
        return;
    }
    // On the next turn, not inside the backend's report of the failure. Each skip moves one item
    // on and a skipped item is never repeated, so a queue of files that are all gone ends.
    const QPointer<Player> self(this);
    const quint64 generation = m_itemGeneration;
    Dispatch::main([self, generation] {
        if (self && self->m_itemGeneration == generation)
            self->advanceByItself(self->m_currentIndex + 1);
    });
}

void Player::dropCurrentItem()
{
    m_currentIndex = -1;
    ++m_itemGeneration;
    m_awaitsItemMetadata = false;
    m_awaitsSound = false;
    m_retrievedMetadata.reset();
    m_retrievedArtwork = QImage();
    replaceCurrentItem(nullptr);
    m_environment.nowPlaying->setNowPlayingInfo({});
    m_environment.nowPlaying->setPlaybackState(NowPlayingInfoCenter::PlaybackState::stopped);
    if (auto *delegate = this->delegate())
        delegate->playerDidChangeItem();
}

void Player::playerOutputDidFail(bool isNew)
{
    const auto item = currentItem();
    if (!item)
        return;
    // The rate is 0.0 already: the controls and the row show it paused, and the user is told why,
    // once: a play while the output is still gone only rests again. The item itself plays, heard
    // or not: the controls name it.
    m_awaitsSound = false;
    reportPlayingState(false);
    updateNowPlayingState();
    if (!isNew)
        return;
    const auto entry = hasCurrentQueueItem() ? currentEntry() : nullptr;
    const QString name = entry && !entry->name().isEmpty() ? entry->name() : QFileInfo(item->path()).fileName();
    _print(QStringLiteral("Paused ") + item->path() + QStringLiteral(": ") + backend().errorString());
    m_environment.showMessage(QStringLiteral("No Sound Output"),
        QStringLiteral("\u201C") + name + QStringLiteral("\u201D was paused: no sound output is available."));
}

bool Player::hasCurrentQueueItem() const
{
    return currentItem() && m_currentIndex >= 0 && m_currentIndex < m_playerItems.size()
        && m_playerItems.at(m_currentIndex) == currentItem();
}

void Player::updateNowPlayingState()
{
    using State = NowPlayingInfoCenter::PlaybackState;
    // The state follows the real rate, so the controls say paused whenever playback is paused.
    if (m_holdsNowPlayingState || m_awaitsSound)
        return;
    NowPlayingInfoCenter *nowPlaying = m_environment.nowPlaying;
    const auto item = currentItem();
    // An item that cannot play is no item to resume.
    const State state = !item || item->status() == PlayerItem::Status::failed ? State::stopped
        : rate() != 0.0                                                      ? State::playing
                                                                             : State::paused;
    // A new item's tags are on their way (they come within moments): the controls hear of it once,
    // with its title, rather than its file's name first and its title a moment later.
    if (m_awaitsItemMetadata && state != State::stopped)
        return;
    const bool describesItem = nowPlaying->playbackState() == State::playing
        && nowPlaying->nowPlayingInfo().value(NowPlayingInfoCenter::mediaItemPropertyPersistentID).toULongLong()
            == m_nowPlayingItem;
    if (state == State::playing && !describesItem && !m_retrievedMetadata) {
        // The item's tags are still being read (the delegate fills the controls once they come):
        // meanwhile the controls name its file, never the item that played before.
        const auto entry = hasCurrentQueueItem() ? currentEntry() : nullptr;
        QVariantMap info { { NowPlayingInfoCenter::mediaItemPropertyTitle,
                               entry && !entry->title().isEmpty() ? entry->title() : QFileInfo(item->path()).completeBaseName() },
            { NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime, currentTime().seconds() },
            { NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate, 1.0 } };
        if (const double seconds = duration().seconds(); std::isfinite(seconds) && seconds > 0)
            info.insert(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration, seconds);
        if (m_nowPlayingItem != 0)
            info.insert(NowPlayingInfoCenter::mediaItemPropertyPersistentID, m_nowPlayingItem);
        nowPlaying->setNowPlayingInfo(info);
    }
    nowPlaying->setPlaybackState(state);
}

void Player::addRemoteCommandTargets()
{
    using Kind = RemoteCommandEvent::Kind;
    for (const Kind kind : { Kind::togglePlayPause, Kind::play, Kind::pause, Kind::changePlaybackPosition,
             Kind::nextTrack, Kind::previousTrack }) {
        const QPointer<Player> self(this);
        m_remoteTargets.push_back(
            m_environment.remoteCommands->addTarget(kind, [self](const RemoteCommandEvent &event) {
                return self ? self->handleRemoteCommand(event) : RemoteCommandHandlerStatus::commandFailed;
            }));
    }
}

RemoteCommandHandlerStatus Player::handleRemoteCommand(const RemoteCommandEvent &event)
{
    using Kind = RemoteCommandEvent::Kind;
    // Commands act on the queue's current item; without one they do nothing.
    if (!hasCurrentQueueItem())
        return RemoteCommandHandlerStatus::noActionableNowPlayingItem;
    switch (event.kind) {
    case Kind::togglePlayPause:
        if (rate() == 0.0)
            play();
        else
            pause();
        return RemoteCommandHandlerStatus::success;
    case Kind::play:
        play();
        return RemoteCommandHandlerStatus::success;
    case Kind::pause:
        if (rate() != 1.0)
            return RemoteCommandHandlerStatus::commandFailed;
        pause();
        return RemoteCommandHandlerStatus::success;
    case Kind::changePlaybackPosition:
        if (!std::isfinite(event.positionTime))
            return RemoteCommandHandlerStatus::commandFailed;
        seek(MediaTime::fromSeconds(event.positionTime, MediaTime::kDefaultTimescale));
        if (isPlaying())
            play();
        if (auto *delegate = this->delegate())
            delegate->playerShouldRefreshNowPlaying();
        return RemoteCommandHandlerStatus::success;
    case Kind::nextTrack:
    case Kind::previousTrack: {
        const bool wasPaused = rate() == 0.0;
        if (event.kind == Kind::nextTrack)
            next();
        else
            previous();
        // A paused player stays paused on the new item.
        if (wasPaused)
            pause();
        return RemoteCommandHandlerStatus::success;
    }
    }
    return RemoteCommandHandlerStatus::commandFailed;
}

} // namespace tarnik
