#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarnik {

// The settings changes made in this process and not yet on disk, and the thread of its own that
// writes them, so that no change ever waits for a settings file's lock on the caller's thread (a
// lock another process holds would hold the window).
//
// A change is kept in memory at once (kept() finds it) and written in the order changes were
// made: all the changes of one file that wait go into one read-modify-write, so the file holds
// every change up to some point and none after it, and each key ends with its last value. The
// writer only tries a file's lock, never waits for it: while another process holds it, the file
// is tried again every few milliseconds and the other files go on. Once the lock has been held
// for kLockTimeoutSeconds, the attempt's `tell` runs on the GUI thread, once while it stays held
// (the delay goes through Dispatch, so a virtual clock moves it in tests); the changes are still
// written when the lock frees. A write that fails otherwise drops its changes, so reads show the
// file again, and then runs its `tell`.
//
// The thread is its own, never a pool's: Qt's drawing waits for its global pool. It starts with the
// first change, and when the application object goes, what is pending is waited for (at most
// kLockTimeoutSeconds) before the thread stops. Without an application object, or once stopped,
// a change is written on the caller's thread, waiting for the lock as long as kLockTimeoutSeconds.
// Every member is safe from any thread.
class SettingsWriter
{
public:
    // A file's changes: stored key and value (no value removes the key), one per key, in the order
    // of each key's last change.
    using Changes = QList<std::pair<QString, std::optional<QVariant>>>;

    struct Attempt
    {
        enum class Outcome { written, failed, lockHeld };
        Outcome outcome = Outcome::failed;
        // Tells the person why, for failed and lockHeld; any thread.
        std::function<void()> tell;
    };
    // One read-modify-write of the file at `path` with `changes`, waiting for its lock at most
    // `lockTimeoutMilliseconds` (0: only tries it).
    using Write = std::function<Attempt(const QString &path, const Changes &changes, int lockTimeoutMilliseconds)>;

    static constexpr int kLockTimeoutSeconds = 10;

    explicit SettingsWriter(Write write);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Keeps the change of `key` in the file at `path` and hands it to the writer.
    void change(const QString &path, const QString &key, const std::optional<QVariant> &value);

    // What a read of `key` finds in memory: whether a change of it waits, and its value then. A
    // change leaves memory only once its file has been replaced with one that holds it (or the
    // write failed for good, or the change was discarded), so a reader that finds none can read
    // the file.
    struct Kept
    {
        bool waiting = false;
        std::optional<QVariant> value;
    };
    Kept kept(const QString &path, const QString &key) const;

    // Forgets the changes of the file that wait, and waits for a write of it under way to end (a
    // write never waits for the lock), so nothing of them reaches the file afterwards.
    void discard(const QString &path);

    // Waits until every change made so far is written or has failed; false when `timeoutMilliseconds`
    // ran out first.
    bool waitUntilWritten(int timeoutMilliseconds);

    // Waits for what is pending (at most kLockTimeoutSeconds), then stops and joins the thread;
    // later changes are written on the caller's thread. What could not be written is named on
    // standard error.
    void stop();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarnik
