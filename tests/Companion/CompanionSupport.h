#pragma once
// Helpers of the companion's tests: import requests made with the app's own
// records, decoded sound levels, a private message bus, the companion
// stand-in as a process and the alerts the app shows.

#include "Import/ImportItem.h"
#include "Shell/ScreenAlertPresenter.h"

#include <QByteArrayList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace tarnik::test::companion {

// "items" of an import request as the app sends them: the envelope with each
// record's artwork by path, then each record's JSON.
QByteArrayList importRequestItems(const QList<ImportItem> &records);

// The audio of a file as mono samples at 8 kHz, decoded by the ffmpeg command.
constexpr int kSampleRate = 8000;
std::vector<float> decodedSamples(const QString &path);
// The RMS level of the samples between two times (seconds).
double rmsLevel(const std::vector<float> &samples, double from, double to);

// Every file and folder below `folder`, as paths relative to it, sorted.
QStringList treeOf(const QString &folder);

// A dbus-daemon of the test's own, so that no other test running at the same
// time can own or call the companion's name. It starts no service on a call
// unless a test lets it (Activation).
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    bool start();
    QString address() const { return m_address; }

    // While it lives, a call to `serviceName` that nobody owns has the bus start
    // `program`, with the bus daemon's environment and this bus as its session bus.
    class Activation
    {
    public:
        Activation(PrivateBus &bus, const QString &serviceName, const QString &program);
        ~Activation();
        bool isActive() const { return m_active; }

    private:
        PrivateBus &m_bus;
        QString m_file;
        bool m_active = false;
    };

private:
    // Has the daemon read its service files again; true once it answered.
    bool reload();

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// The companion stand-in ("saltrig" beside the test) running on the test's
// session bus; stopped when destroyed.
class StandIn
{
public:
    ~StandIn();
    // Starts it and waits until its name is on the bus.
    bool start();

private:
    QProcess m_process;
};

// Stands in for the desktop's notification service on the session bus, recording each notice as
// "application|summary|body".
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList notices;

    ~FakeNotifications() override;
    // Serves the notices under the desktop service's name; false when the name is not to be had.
    bool publish();

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);

private:
    bool m_published = false;
};

// Shows alerts as the app does and records each one's title.
class RecordingAlerts : public ScreenAlertPresenter
{
public:
    QStringList alerts;
    void presentAlert(ViewController *presenter, const QString &title, const QString &message,
        const AlertAction &action, AlertActionHandler handler) override;
};

} // namespace tarnik::test::companion
