#pragma once

#include <memory>

class QSocketNotifier;

namespace tarnik {

// While it lives, SIGTERM (a session's end, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (its
// terminal gone) end the application's event loop with status 0, as a quit from the window does,
// so that what the app does as it quits still happens: the settings that wait for their file are
// written. The handler only writes a byte to a socket of its own, which is all a signal handler
// may safely do; a notifier on the GUI thread reads it and ends the loop. QCoreApplication::exit()
// rather than quit(): a window cannot refuse it, and it ends a modal alert's loop as well.
//
// Each signal is handled once: a second one of the same kind ends the process at once, as it would
// without this, so a quit that takes long (a settings lock held elsewhere, at most 10 s) can still
// be cut short. A signal ignored when the instance is made (SIGHUP under nohup) stays ignored.
// One instance at a time, made and destroyed on the GUI thread after the application object;
// destroying it gives the signals back their earlier handling.
class QuitOnSignals
{
public:
    QuitOnSignals();
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals &) = delete;
    QuitOnSignals &operator=(const QuitOnSignals &) = delete;

    // False when the socket could not be made; the signals then keep their earlier handling.
    bool isInstalled() const { return m_notifier != nullptr; }

private:
    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tarnik
