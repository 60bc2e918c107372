#pragma once
// Operating-system services behind small interfaces, so that the window can be given fakes in
// tests: powering the computer off, playing the completion sound and desktop notifications.

#include <QString>

#include <memory>

namespace platform {

// Shuts the computer down at the end of a run when the user chose it.
class PowerControl {
public:
    virtual ~PowerControl() = default;
    // Asks for (enable) or gives back (disable) the right to power off; true when granted.
    virtual bool SetPrivilege(const QString& name, bool enable) = 0;
    // Powers the machine off, closing applications; false when the system refused.
    virtual bool PowerOff() = 0;
};

// Plays a sound file without waiting for it; nothing happens when the file is missing or no
// audio device exists.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void PlayAsync(const QString& wavPath) = 0;
};

// A short message on the desktop, for when the program's window is not in front.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Returns at once; nothing is shown when no notification service is there.
    virtual void Notify(const QString& summary, const QString& body) = 0;
};

// freedesktop.org notifications over the session bus, or over the bus at `busAddress` when it
// is given. `desktopEntry` names the program's desktop file (without ".desktop") and its icon.
std::unique_ptr<DesktopNotifier> makeDesktopNotifier(const QString& appName,
                                                     const QString& desktopEntry,
                                                     const QString& busAddress = {});

// systemd-logind over D-Bus. Refuses (returns false, does nothing) while the environment has
// CHENFAN_FORBID_POWER_OFF or CI set, so that no test or CI run can ever power a machine off.
std::unique_ptr<PowerControl> makeSystemPowerControl();
bool powerOffForbiddenByEnvironment();

std::unique_ptr<SoundPlayer> makeSystemSoundPlayer();

} // namespace platform
