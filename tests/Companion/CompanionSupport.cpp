#include "CompanionSupport.h"

#include "Import/ImportObject.h"
#include "Platform/Messaging/SaltrigProtocol.h"
#include "Support/SoundLevels.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>

namespace tarnik::test::companion {

QByteArrayList importRequestItems(const QList<ImportItem> &records)
{
    // The envelope's artwork map is keyed by record path; a record without metadata still gets an
    // entry, holding nullopt.
    ImportObject::Artworks artworks;
    for (const ImportItem &record : records)
        artworks.insert(record.path, record.metadata ? record.metadata->artwork : std::nullopt);
    // The envelope goes first, then each record's data in the order given, matching the order the
    // app sends them.
    QByteArrayList items { ImportObject(artworks).data().value() };
    for (const ImportItem &record : records)
        items.append(record.data().value());
    return items;
}

std::vector<float> decodedSamples(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QString::number(kSampleRate), QStringLiteral("-f"), QStringLiteral("f32le"),
            QStringLiteral("-") });
    // A run that times out or exits non-zero yields an empty vector, so callers never compare
    // against partial audio.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Stdout holds raw 32-bit floats; integer division drops a trailing partial value, so 10 bytes
    // give 2 samples.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

double rmsLevel(const std::vector<float> &samples, double from, double to)
{
    return rms(samples, kSampleRate, from, to);
}

QStringList treeOf(const QString &folder)
{
    QStringList paths;
    // Hidden and system entries are included so that no file the import writes goes unlisted.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting makes the listing independent of directory iteration order, so it can be compared or
    // printed as is.
    paths.sort();
    return paths;
}

namespace {

// A test process that dies without its destructors (a crash, or a sanitizer halting it) takes the
// bus and the companion it started with it; left running, they would hold the test's output open
// and the runner would wait for them until its timeout.
void endWithThisProcess(QProcess &process)
{
    // The modifier runs in the child between fork and exec, so the death signal is set before the
    // program itself starts.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
}

bool PrivateBus::start()
{
    if (!m_folder.isValid())
        return false;
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The config is a session bus listening on a socket inside the temporary folder, with service
    // files read from its services subfolder and a policy that allows every send, eavesdrop and
    // name ownership.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir=%1</listen>\n"
                              "  <servicedir>%1/services</servicedir>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(m_folder.path())
                   .toUtf8());
    file.close();
    if (!QDir(m_folder.path()).mkpath(QStringLiteral("services")))
        return false;

    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithThisProcess(m_daemon);
    // --print-address=1 writes the bus address to stdout, which the loop below reads as the first
    // full line.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(10000))
        return false;
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

bool PrivateBus::reload()
{
    const QString connectionName = QStringLiteral("private-bus-reload");
    bool answered = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        // ReloadConfig makes the daemon re-read its service files; only a ReplyMessage, not an
        // error reply, counts as answered.
        answered = bus.isConnected()
            && bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("ReloadConfig")))
                       .type()
                == QDBusMessage::ReplyMessage;
    }
    // The inner block ends the connection object's life before the named connection is removed.
    QDBusConnection::disconnectFromBus(connectionName);
    return answered;
}

PrivateBus::Activation::Activation(PrivateBus &bus, const QString &serviceName, const QString &program)
    : m_bus(bus)
    , m_file(bus.m_folder.filePath(QStringLiteral("services/") + serviceName + QStringLiteral(".service")))
{
    QFile file(m_file);
    // NewOnly makes the open fail if a service file with this name already exists, leaving
    // m_active false.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(serviceName, program).toUtf8());
    file.close();
    // m_active is true only when the file was written and the daemon confirmed the reload.
    m_active = m_bus.reload();
}

PrivateBus::Activation::~Activation()
{
    // The daemon is reloaded only when a file was actually removed.
    if (QFile::remove(m_file))
        m_bus.reload();
}

StandIn::~StandIn()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(60000))
        m_process.kill();
}

bool StandIn::start()
{
    // The watcher and spy exist before the process starts, so a quick registration is still
    // caught; the isServiceRegistered check covers a name that is on the bus even though the spy
    // saw no signal.
    QDBusServiceWatcher watcher(
        SaltrigProtocol::serviceName, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithThisProcess(m_process);
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/saltrig"), {});
    return m_process.waitForStarted(30000)
        && (registered.wait(30000)
            || QDBusConnection::sessionBus().interface()->isServiceRegistered(SaltrigProtocol::serviceName));
}

namespace {
const QString kNotificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotifications::~FakeNotifications()
{
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kNotificationsName);
    bus.unregisterObject(kNotificationsPath);
}

bool FakeNotifications::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Both the object and the well-known name must register; m_published tells the destructor
    // whether there is anything to unregister.
    m_published = bus.registerObject(kNotificationsPath, this, QDBusConnection::ExportAllSlots)
        && bus.registerService(kNotificationsName);
    return m_published;
}

uint FakeNotifications::Notify(const QString &appName, uint, const QString &, const QString &summary,
    const QString &body, const QStringList &, const QVariantMap &, int)
{
    notices.append(appName + QLatin1Char('|') + summary + QLatin1Char('|') + body);
    // The returned id is the notice count, so ids start at 1 and rise with each notice.
    return uint(notices.size());
}

void RecordingAlerts::presentAlert(ViewController *presenter, const QString &title, const QString &message,
    const AlertAction &action, AlertActionHandler handler)
{
    // The title is recorded and the alert is then shown as usual, so tests see both the screen
    // alert and its title.
    alerts << title;
    ScreenAlertPresenter::presentAlert(presenter, title, message, action, std::move(handler));
}

} // namespace tarnik::test::companion
