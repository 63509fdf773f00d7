/*
 * Runs a PulseAudio daemon as a child process, with its runtime and state in a folder of its own
 * and one null sink named private, and drives it through pactl and parec. start() launches the
 * daemon and polls until its socket exists and pactl info succeeds on it; kill() ends it, so a
 * test can start it again in the same folder. listen() starts parec recording the sink's monitor
 * as mono 16-bit samples at 8 kHz. soundSeconds() counts the loud 50 ms windows among the bytes
 * read since then.
 */
#include "Support/PrivateSoundServer.h"

#include <QFileInfo>
#include <QTest>
#include <cmath>

namespace tarnik::test {

namespace {
// Samples per second recorded from the monitor; a 50 ms window is 400 of them.
constexpr int kMonitorRate = 8000;
}

// m_temporary is declared before m_folder, so it already exists when the folder is taken from it.
PrivateSoundServer::PrivateSoundServer(const QString &folder)
    : m_folder(folder.isEmpty() ? m_temporary.path() : folder)
    , m_socket(m_folder + QStringLiteral("/native"))
{
}

QByteArray PrivateSoundServer::serverIn(const QString &folder)
{
    return "unix:" + (folder + QStringLiteral("/native")).toUtf8();
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (m_monitor.state() != QProcess::NotRunning) {
        m_monitor.kill();
        m_monitor.waitForFinished(10'000);
    }
    kill();
}

QByteArray PrivateSoundServer::server() const
{
    return "unix:" + m_socket.toUtf8();
}

bool PrivateSoundServer::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder + QStringLiteral("/state"));
    // Off the bus: the suite's daemon holds the server's bus name there, and a second one that
    // finds it taken exits.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without daemonizing, QProcess keeps the daemon's own process, so kill() can end it. With no
    // idle exit and no exit on request, it runs until killed. -n skips the default script, so only
    // the two modules loaded here are present.
    m_daemon.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("-n"),
            QStringLiteral("--load=module-null-sink sink_name=private"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket });
    if (!m_daemon.waitForStarted(10'000))
        return false;
    // A socket left by the daemon that was killed is replaced once the new one listens; until
    // then a connection to it is refused, which is what a client meets meanwhile anyway.
    QProcess pactl;
    const auto answers = [&] {
        pactl.start(QStringLiteral("pactl"), { QStringLiteral("-s"), QString::fromUtf8(server()), QStringLiteral("info") });
        return pactl.waitForFinished(10'000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    };
    // Polls for up to 15 s. It stops early if the daemon exits; otherwise it stops once the socket
    // exists and a pactl info call succeeds. The result is true only if the daemon is still
    // running at the end.
    return QTest::qWaitFor(
               [&] { return m_daemon.state() != QProcess::Running || (QFileInfo::exists(m_socket) && answers()); },
               15'000)
        && m_daemon.state() == QProcess::Running;
}

void PrivateSoundServer::kill()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished(10'000);
}

bool PrivateSoundServer::setSinkVolume(int percent)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("-s"), QString::fromUtf8(server()), QStringLiteral("set-sink-volume"),
            QStringLiteral("private"), QString::number(percent) + QLatin1Char('%') });
    return pactl.waitForFinished(10'000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

bool PrivateSoundServer::suspendSink(bool suspended)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("-s"), QString::fromUtf8(server()), QStringLiteral("suspend-sink"), QStringLiteral("private"),
            suspended ? QStringLiteral("1") : QStringLiteral("0") });
    return pactl.waitForFinished(10'000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

bool PrivateSoundServer::listen()
{
    if (m_monitor.state() != QProcess::NotRunning) {
        m_monitor.kill();
        m_monitor.waitForFinished(10'000);
    }
    m_monitor.start(QStringLiteral("parec"),
        { QStringLiteral("--server=") + QString::fromUtf8(server()), QStringLiteral("--device=private.monitor"),
            QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
            QStringLiteral("--rate=%1").arg(kMonitorRate), QStringLiteral("--latency-msec=20") });
    return m_monitor.waitForStarted(10'000);
}

double PrivateSoundServer::soundSeconds()
{
    m_monitor.waitForReadyRead(0);
    const QByteArray data = m_monitor.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
    // An odd trailing byte is dropped. Samples that do not fill a whole window are discarded too,
    // not carried over to the next call.
    const qsizetype count = data.size() / qsizetype(sizeof(qint16));
    constexpr qsizetype kWindow = kMonitorRate / 20;
    int loud = 0;
    for (qsizetype start = 0; start + kWindow <= count; start += kWindow) {
        double sum = 0;
        for (qsizetype i = start; i < start + kWindow; ++i)
            sum += double(samples[i]) * samples[i];
        // Root mean square of the window as a fraction of full scale; for example, a steady
        // amplitude of 1000 gives about 0.03, which counts as loud.
        if (std::sqrt(sum / kWindow) / 32768.0 > 0.02)
            ++loud;
    }
    // Each loud window is 50 ms: for example, 12 loud windows give 0.6 s.
    return loud * 0.05;
}

} // namespace tarnik::test
