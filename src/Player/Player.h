#pragma once

#include "Import/Metadata.h"
#include "Platform/MediaTime.h"
#include "Platform/Mpris/RemoteCommandCenter.h"
#include "Platform/Playback/PlatformPlayer.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnik {

class AudioSession;
class Entry;
class SharedPlayerLink;
class NowPlayingInfoCenter;
class Player;

// What the shared player tells the screen that shows it (the player view). Calls come on the GUI
// thread, in the order the player's operations say. The player holds its delegate weakly: a
// delegate that is destroyed is dropped.
class PlayerDelegate
{
public:
    PlayerDelegate();
    virtual ~PlayerDelegate();
    PlayerDelegate(const PlayerDelegate &) = delete;
    PlayerDelegate &operator=(const PlayerDelegate &) = delete;

    // About once a second while the current item is ready to play, with its time.
    virtual void playerDidUpdateTime(const MediaTime &time) = 0;
    // At the end of play(index, force), after play(); and when metadata that was loading arrives.
    virtual void playerDidChangeItem() = 0;
    // In play() and pause(), after the player started or paused.
    virtual void playerDidChangePlaybackState() = 0;
    // Once the item is current and its kind is known: true without video. In play(index, force)
    // before it starts when the item's file was probed already; otherwise when the probe's answer
    // arrives from a worker (the GUI thread never reads the file). The item's length from the
    // probe is known from then on: a delegate showing it refreshes it here.
    virtual void playerDidLoadItem(bool isAudioOnly) = 0;
    // After each state change, a position change from the media controls and arrived metadata;
    // not while the media controls wait for the item to be heard (Player::mediaControlsWait()),
    // and once when they stop waiting.
    virtual void playerShouldRefreshNowPlaying() = 0;

    // At the end of play() and pause(), with the identifier of the queue's current entry and
    // whether it now plays. The player view hands it on to its own delegate (the browser marks
    // the row); other delegates need not answer it.
    virtual void playerDidChangePlayingState(const QString &identifier, bool isPlaying);

private:
    friend class Player;
    // Cleared when the delegate goes, so the player's weak reference sees it.
    std::shared_ptr<PlayerDelegate *> m_self;
};

// What a Player talks to; anything left empty is the process's shared one.
struct PlayerEnvironment
{
    AudioSession *audioSession = nullptr;
    RemoteCommandCenter *remoteCommands = nullptr;
    NowPlayingInfoCenter *nowPlaying = nullptr;
    // Preferences::playerShouldRepeat by default.
    std::function<bool()> shouldRepeat;
    // Whether the application is active (the GUI application's state by default).
    std::function<bool()> isApplicationActive;
    // Tells the user that a file cannot be played (an alert by default).
    std::function<void(const QString &title, const QString &message)> showMessage;
    // Tells the user, without stopping what plays, of a file the queue skipped (a notice over the
    // window by default).
    std::function<void(const QString &message)> showNotice;
};

// The one media player of the app: a queue of entries with one player item each, the index of the
// current one, and the glue to the audio session (activation, interruptions), the end of an item,
// the system's media controls (remote commands) and a delegate.
//
// Player::shared() is made on first use and lives for the process; it publishes the media controls
// on the session bus. Tests make their own Player with a fake backend and their own centers.
//
// Lives on the GUI thread; every member is called there.
class Player : public PlatformPlayer
{
    Q_OBJECT
public:
    using EntryList = QList<std::shared_ptr<Entry>>;

    using Environment = PlayerEnvironment;

    explicit Player(std::unique_ptr<PlaybackBackend> backend = PlaybackBackend::make(), Environment environment = {});
    ~Player() override;

    static Player &shared();
    // What the app delegate uses to reach the shared player's delegate (made on first call).
    static std::shared_ptr<SharedPlayerLink> makeSharedPlayerLink();

    PlayerDelegate *delegate() const;
    void setDelegate(PlayerDelegate *delegate);

    // True once this player activated the audio session; stays true.
    bool audioSessionIsActive() const { return m_audioSessionIsActive; }

    // Position of the current item in the queue; -1 for none. Callers may set it (-1 makes the next
    // play(index) load its item from the start even when the index is the same).
    qint64 currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(qint64 index) { m_currentIndex = index; }

    const std::optional<EntryList> &queue() const { return m_queue; }
    // A list rebuilds the player items, one per entry; none keeps the items as they are.
    void setQueue(const std::optional<EntryList> &queue);

    // The queue's entry at the current index, none outside the queue.
    std::shared_ptr<Entry> currentEntry() const;
    bool playerWasPlayingBeforeInterruption() const { return m_playerWasPlayingBeforeInterruption; }
    const QList<std::shared_ptr<PlayerItem>> &playerItems() const { return m_playerItems; }
    const std::optional<Metadata> &retrievedMetadata() const { return m_retrievedMetadata; }

    // The current entry's file URL; none without a queue or outside it.
    std::optional<QUrl> currentURL() const;
    MediaTime remainingTime() const;
    // The current item's duration; zero without an item.
    MediaTime duration() const;
    // The current entry's metadata; starts loading it when the entry has none yet and returns none
    // meanwhile (the delegate hears playerDidChangeItem and playerShouldRefreshNowPlaying when it
    // arrives). The load reads tags, makes a video's still and decodes the artwork off the GUI
    // thread, so a tap that plays never waits for the file.
    std::optional<Metadata> metadata();
    // The picture of the retrieved metadata's artwork, decoded with it off the GUI thread; a null
    // image when there is none or the metadata has not arrived.
    const QImage &retrievedArtwork() const { return m_retrievedArtwork; }
    // Which play of an item the media controls are told of
    // (NowPlayingInfoCenter::mediaItemPropertyPersistentID): a new one each time an item is made
    // current by play(), unique in the process; the same through the item's refreshes of its
    // information; 0 before any.
    quint64 nowPlayingItem() const { return m_nowPlayingItem; }
    // The current item has a video track; false outside the queue and until the item's probe
    // answered (see PlayerDelegate::playerDidLoadItem).
    bool isVideo() const;
    // The queue moved on by itself to an item not heard yet, which may be one it skips: until it
    // is heard the media controls go on telling of the item before it, playing, so they never
    // name a song that cannot play nor say "Stopped" for the moment of a skip. The delegate is not
    // asked to refresh them meanwhile.
    bool mediaControlsWait() const { return m_awaitsSound; }

    // Makes the item at index current and plays it; with the same index and not force, only resumes.
    void play(qint64 index, bool force = false);
    // Starts the current item and reports it.
    void play() override;
    void pause() override;
    void next();
    void previous();

    // The end of an item moves the queue only while observed (the default). Both calls are
    // idempotent and leave the interruption handling alone.
    void addEndOfItemObserver();
    void removeEndOfItemObserver();
    bool isObservingEndOfItem() const { return m_observesEndOfItem; }

    // Replaces the item and keeps one periodic time observer that reports to the delegate.
    void replaceCurrentItem(const std::shared_ptr<PlayerItem> &item) override;

    // The end-of-item and interruption handlers.
    void playerDidFinishPlaying();
    void audioSessionInterrupted(const QVariantMap &userInfo);
    // The current item failed to load or to play: it stops, reports that it does not play and
    // names its file to the user (saying so when the file no longer exists), once per item played.
    // An item the queue moved to by itself is skipped instead: a notice names it and the queue
    // moves on to the next item, or stops at the queue's end.
    void playerItemDidFail();
    // The sound output went away under the current item: it paused, and the user is told.
    void playerOutputDidFail(bool isNew);

protected:
    void positionDidChange(const MediaTime &time) override;

private:
    void activateAudioSession(bool status);
    // After a change of item: the media controls hear of it now when its tags are at hand or not
    // being read, else once they came (or a bounded wait passed).
    void awaitItemMetadata();
    // Leaves no item current: the queue ended on a file that is gone.
    void dropCurrentItem();
    // Plays the item at index as the queue's own move (not the user's): its failure is skipped.
    void advanceByItself(qint64 index);
    void itemLengthLearned();
    // Asks the delegate to refresh the media controls, unless they wait (mediaControlsWait()).
    void refreshNowPlaying();
    // The item the controls waited for is heard: they hear of it now.
    void itemWasHeard();
    // Gives the media controls the item's length, when it changed.
    void publishLength();
    void reportPlayingState(bool isPlaying);
    bool hasCurrentQueueItem() const;
    void updateNowPlayingState();
    void addRemoteCommandTargets();
    RemoteCommandHandlerStatus handleRemoteCommand(const RemoteCommandEvent &event);

    std::weak_ptr<PlayerDelegate *> m_delegate;
    bool m_audioSessionIsActive = false;
    qint64 m_currentIndex = -1;
    std::optional<EntryList> m_queue;
    bool m_playerWasPlayingBeforeInterruption = false;
    QList<std::shared_ptr<PlayerItem>> m_playerItems;
    std::optional<Metadata> m_retrievedMetadata;
    QImage m_retrievedArtwork;
    // The item generation whose metadata is being loaded; a load runs once per item.
    std::optional<quint64> m_metadataLoadGeneration;

    Environment m_environment;
    bool m_observesEndOfItem = false;
    std::optional<TimeObserverToken> m_timeObserver;
    // Counts changes of item, so that metadata arriving for an earlier item is dropped.
    quint64 m_itemGeneration = 0;
    quint64 m_nowPlayingItem = 0;
    // While play() starts the item, the media controls' state waits for its report to the delegate
    // (which gives them the item's metadata when it is at hand).
    bool m_holdsNowPlayingState = false;
    // See mediaControlsWait().
    bool m_awaitsSound = false;
    // The current item's tags are being read: the media controls hear of it once they are in.
    bool m_awaitsItemMetadata = false;
    // The item generation whose failure the user was told of.
    std::optional<quint64> m_failureShownGeneration;
    // The item generation the queue moved to by itself (an item's end, or a skip past a file that
    // failed); none once the user chose what plays.
    std::optional<quint64> m_advancedByItselfGeneration;
    std::vector<RemoteCommandCenter::Token> m_remoteTargets;
};

} // namespace tarnik
