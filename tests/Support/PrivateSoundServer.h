#pragma once

// A PulseAudio daemon of a test's own, with one null sink ("private"), in a temporary runtime
// folder: a test may end it and start it again, as a crash or a restart of the sound server does,
// without touching the suite's server or any other process.

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

namespace tarnik::test {

class PrivateSoundServer
{
public:
    // In a temporary folder of its own, or in folder (which must exist) when one is given.
    explicit PrivateSoundServer(const QString &folder = QString());
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // The libpulse server string of its socket.
    QByteArray server() const;
    // The same for a server in folder.
    static QByteArray serverIn(const QString &folder);

    // Starts the daemon and waits for its socket, which it opens once its sink is there.
    bool start();
    // Ends the daemon at once (SIGKILL), as a crash would; its socket is left behind.
    void kill();

    // Sets the sink's volume as a mixer would, through pactl.
    bool setSinkVolume(int percent);
    // Suspends the sink, or lets it run again, through pactl: a suspended sink takes streams and
    // plays none of them.
    bool suspendSink(bool suspended);

    // Starts recording what the sink plays (its monitor); soundSeconds() reads it.
    bool listen();
    // The seconds of sound recorded since the last call (or listen()): 50 ms stretches louder
    // than a quiet hum.
    double soundSeconds();

private:
    QTemporaryDir m_temporary;
    QString m_folder;
    QString m_socket;
    QProcess m_daemon;
    QProcess m_monitor;
};

} // namespace tarnik::test
