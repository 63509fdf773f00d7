/*
 * Picks the process's SystemVolume: a PulseAudio one from MediaModule when a server answers within
 * one second, otherwise a forwarder to ApplicationOutputVolume. shared() returns a volume
 * installed with setShared when there is one, and otherwise builds its own on first use and keeps
 * it.
 */
#include "Platform/Audio/SystemVolume.h"

#include "Platform/Audio/ApplicationOutputVolume.h"
#include "Platform/MediaModule.h"

namespace tarnik {

namespace {
SystemVolume *&installed()
{
    // Not owned; the caller of setShared keeps it alive while installed.
    static SystemVolume *volume = nullptr;
    return volume;
}
} // namespace

std::unique_ptr<SystemVolume> SystemVolume::make()
{
    if (auto pulse = MediaModule::get().connectSystemVolume(1.0))
        return pulse;
    // A private wrapper would only forward; the app's volume is shared, so
    // hand out a forwarding object the caller may own and delete.
    struct Forwarding : SystemVolume
    {
        Forwarding()
        {
            auto &app = ApplicationOutputVolume::shared();
            // The app volume's signals are re-emitted by this object, so listeners connect here
            // rather than to the shared volume.
            QObject::connect(&app, &SystemVolume::volumeChanged, this, &SystemVolume::volumeChanged);
            QObject::connect(&app, &SystemVolume::mutedChanged, this, &SystemVolume::mutedChanged);
        }
        double volume() const override { return ApplicationOutputVolume::shared().volume(); }
        void setVolume(double v) override { ApplicationOutputVolume::shared().setVolume(v); }
        bool isMuted() const override { return ApplicationOutputVolume::shared().isMuted(); }
        void setMuted(bool m) override { ApplicationOutputVolume::shared().setMuted(m); }
        bool isSystemWide() const override { return false; }
    };
    return std::make_unique<Forwarding>();
}

SystemVolume &SystemVolume::shared()
{
    static std::unique_ptr<SystemVolume> made;
    // An installed volume wins over the made one; setShared(nullptr) falls back to the made one.
    if (SystemVolume *volume = installed())
        return *volume;
    if (!made)
        made = make();
    return *made;
}

void SystemVolume::setShared(SystemVolume *volume)
{
    installed() = volume;
}

} // namespace tarnik
