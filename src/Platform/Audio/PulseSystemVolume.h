#pragma once

#include "Platform/Audio/SystemVolume.h"

#include <QByteArray>
#include <QMetaObject>
#include <memory>

namespace tarnik {

// The default PulseAudio sink's volume and mute, through libpulse. A mainloop
// thread of its own listens to the server: a change of the sink's volume or
// mute, or of which sink is the default, comes back to the GUI thread and is
// reported. Setting the volume keeps the balance between channels.
//
// When the server goes away (it crashed, or was restarted), the volume is the
// app's own output volume until it answers again, as when none answered at
// the start: meanwhile the connection is tried again, sooner at first, then
// every kLongestRetryMs. Once back, the default sink is read and followed
// again.
//
// Made with connect(), which waits a bounded time for the server; GUI thread
// otherwise. Destroying it stops its mainloop thread.
class PulseSystemVolume : public SystemVolume
{
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 100;
    static constexpr int kLongestRetryMs = 2000;

    // None when no server answers, or it has no sink, within the timeout.
    // server is a libpulse server string; empty for the default one (the
    // environment's PULSE_SERVER, the client configuration, the user's socket).
    static std::unique_ptr<PulseSystemVolume> connect(double timeoutSeconds = 1.0, const QByteArray &server = {});
    ~PulseSystemVolume() override;

    double volume() const override { return m_volume; }
    void setVolume(double volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    // False while the server is away (the app's own volume stands in).
    bool isSystemWide() const override { return m_serverAnswers; }

    struct Connection;

private:
    PulseSystemVolume();
    // GUI thread: a value the server reported.
    void apply(double volume, bool muted);
    // GUI thread: the server went away; the app's own volume stands in.
    void serverLost();
    // GUI thread: the server answered again with its default sink's values.
    void serverAnswered(double volume, bool muted);

    std::unique_ptr<Connection> m_connection;
    double m_volume = 1.0;
    bool m_muted = false;
    bool m_serverAnswers = true;
    // The app's own volume's reports, followed while the server is away.
    QMetaObject::Connection m_followsAppVolume;
    QMetaObject::Connection m_followsAppMute;
};

} // namespace tarnik
