#include "App/SettingsWriter.h"

#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace tarnik {

namespace {

using Clock = std::chrono::steady_clock;

// How soon a file whose lock another process holds is tried again: a lock holder that lets go is
// followed at once, as a waiting flock() would, at the cost of a few system calls.
constexpr std::chrono::milliseconds kRetryInterval(20);

} // namespace

struct SettingsWriter::State : std::enable_shared_from_this<SettingsWriter::State>
{
    explicit State(Write writeFunction)
        : write(std::move(writeFunction))
    {
    }

    const Write write;

    struct Waiting
    {
        std::optional<QVariant> value;
        quint64 sequence = 0;
    };

    struct File
    {
        std::map<QString, Waiting> changes;
        // The stretch during which the lock has been held elsewhere (0: it is not); its `tell` runs
        // once kLockTimeoutSeconds after it began, if the stretch still goes on then.
        quint64 heldStretch = 0;
        std::function<void()> tellHeld;
        Clock::time_point nextTry;
    };

    // Guards everything below; never held while a file is written or someone is told.
    mutable std::mutex mutex;
    // Signalled whenever a change comes, an attempt ends, changes are dropped or stopping starts.
    std::condition_variable changed;
    std::map<QString, File> files;
    quint64 sequence = 0;
    quint64 stretches = 0;
    // The file of the attempt under way (from taking its changes until its `tell` ran); empty when none.
    QString writing;
    // Joined, not only waited for: it is stopped as the app ends, and a thread still tearing
    // itself down as the process exits is one a leak checker may trip over.
    std::thread thread;
    // Set once stop() begins: the thread writes what it can until the deadline, and later
    // changes are written on their callers' threads.
    bool stopping = false;
    Clock::time_point stopDeadline;

    bool anyWaiting() const
    {
        return std::any_of(files.cbegin(), files.cend(), [](const auto &file) { return !file.second.changes.empty(); });
    }

    // The writer thread's loop.
    void run();
    // On the GUI thread, kLockTimeoutSeconds after the lock was first found held.
    void tellIfStillHeld(const QString &path, quint64 stretch);
};

void SettingsWriter::State::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (stopping && (!anyWaiting() || now >= stopDeadline))
            return;
        // The next file to write: the first whose changes wait and whose lock may be tried now.
        auto next = files.end();
        std::optional<Clock::time_point> wakeAt;
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it->second.changes.empty())
                continue;
            if (it->second.nextTry <= now) {
                next = it;
                break;
            }
            wakeAt = wakeAt ? std::min(*wakeAt, it->second.nextTry) : it->second.nextTry;
        }
        if (next == files.end()) {
            if (stopping)
                wakeAt = wakeAt ? std::min(*wakeAt, stopDeadline) : stopDeadline;
            if (wakeAt)
                changed.wait_until(lock, *wakeAt);
            else
                changed.wait(lock);
            continue;
        }

        const QString path = next->first;
        std::vector<std::pair<quint64, QString>> order;
        for (const auto &[key, waiting] : next->second.changes)
            order.emplace_back(waiting.sequence, key);
        std::sort(order.begin(), order.end());
        Changes changes;
        for (const auto &[ordinal, key] : order)
            changes.append({ key, next->second.changes.at(key).value });
        writing = path;

        lock.unlock();
        const Attempt attempt = write(path, changes, 0);
        lock.lock();

        // Changes may have come, or been discarded, meanwhile; the file's entry stays where it was.
        File &file = next->second;
        if (attempt.outcome == Attempt::Outcome::lockHeld) {
            file.nextTry = Clock::now() + kRetryInterval;
            if (file.heldStretch == 0 && !file.changes.empty()) {
                file.heldStretch = ++stretches;
                file.tellHeld = attempt.tell;
                Dispatch::mainAfter(kLockTimeoutSeconds, [weak = weak_from_this(), path, stretch = file.heldStretch] {
                    if (const std::shared_ptr<State> state = weak.lock())
                        state->tellIfStillHeld(path, stretch);
                });
            }
            writing.clear();
            changed.notify_all();
            continue;
        }
        // Written, or failed for good: either way these changes leave memory. A change made
        // meanwhile (a later sequence) stays for the next round.
        for (const auto &[ordinal, key] : order) {
            const auto it = file.changes.find(key);
            if (it != file.changes.end() && it->second.sequence == ordinal)
                file.changes.erase(it);
        }
        file.heldStretch = 0;
        file.tellHeld = {};
        if (attempt.outcome == Attempt::Outcome::failed && attempt.tell) {
            lock.unlock();
            attempt.tell();
            lock.lock();
        }
        writing.clear();
        changed.notify_all();
    }
}

void SettingsWriter::State::tellIfStillHeld(const QString &path, quint64 stretch)
{
    std::function<void()> tell;
    {
        const std::lock_guard lock(mutex);
        const auto it = files.find(path);
        if (it != files.end() && it->second.heldStretch == stretch && !it->second.changes.empty())
            tell = it->second.tellHeld;
    }
    if (tell)
        tell();
}

SettingsWriter::SettingsWriter(Write write)
    : m_state(std::make_shared<State>(std::move(write)))
{
}

SettingsWriter::~SettingsWriter()
{
    stop();
}

void SettingsWriter::change(const QString &path, const QString &key, const std::optional<QVariant> &value)
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->stopping && QCoreApplication::instance()) {
            State::File &file = m_state->files[path];
            file.changes[key] = State::Waiting { value, ++m_state->sequence };
            if (!m_state->thread.joinable()) {
                State *state = m_state.get();
                m_state->thread = std::thread([state] {
                    pthread_setname_np(pthread_self(), "Settings writer");
                    state->run();
                });
            }
            m_state->changed.notify_all();
            return;
        }
    }
    // No thread to hand it to: written here, as before the writer existed.
    const Attempt attempt = m_state->write(path, { { key, value } }, kLockTimeoutSeconds * 1000);
    if (attempt.outcome != Attempt::Outcome::written && attempt.tell)
        attempt.tell();
}

SettingsWriter::Kept SettingsWriter::kept(const QString &path, const QString &key) const
{
    const std::lock_guard lock(m_state->mutex);
    Kept kept;
    const auto file = m_state->files.find(path);
    if (file == m_state->files.end())
        return kept;
    const auto it = file->second.changes.find(key);
    if (it != file->second.changes.end()) {
        kept.waiting = true;
        kept.value = it->second.value;
    }
    return kept;
}

void SettingsWriter::discard(const QString &path)
{
    std::unique_lock lock(m_state->mutex);
    const auto file = m_state->files.find(path);
    if (file == m_state->files.end())
        return;
    file->second.changes.clear();
    file->second.heldStretch = 0;
    file->second.tellHeld = {};
    m_state->changed.notify_all();
    m_state->changed.wait(lock, [this, &path] { return m_state->writing != path; });
}

bool SettingsWriter::waitUntilWritten(int timeoutMilliseconds)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMilliseconds)),
        [this] { return !m_state->anyWaiting() && m_state->writing.isEmpty(); });
}

void SettingsWriter::stop()
{
    std::thread thread;
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->stopping = true;
        m_state->stopDeadline = Clock::now() + std::chrono::seconds(kLockTimeoutSeconds);
        thread = std::move(m_state->thread);
        m_state->changed.notify_all();
    }
    if (thread.joinable())
        thread.join();

    // What is named lost leaves memory: a read finds the file's value again, as a later change
    // written on its caller's thread left it.
    const std::lock_guard lock(m_state->mutex);
    QStringList lost;
    for (auto &[path, file] : m_state->files) {
        for (const auto &[key, waiting] : file.changes)
            lost.append(key + QStringLiteral(" in ") + path);
        file.changes.clear();
    }
    if (!lost.isEmpty())
        qWarning("tarnik: settings not saved, as their file's lock stayed held by another program: %s",
            qUtf8Printable(lost.join(QStringLiteral(", "))));
}

} // namespace tarnik
