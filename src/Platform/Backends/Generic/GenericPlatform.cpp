/*
 * Answers for a session where other programs' windows and keys are out of reach. Clipboard, audio,
 * Bluetooth, network, battery and desktop preferences are served by classes that do not depend on
 * a backend. Window tracking, hot keys, key listening and screen capture get an inert object, a
 * null or a plain refusal, so callers need not ask which session this is.
 */
#include "Platform/Backends/Generic/GenericPlatform.h"

#include "Platform/Clipboard/QClipboardReader.h"
#include "Platform/Devices/BlueZBluetooth.h"
#include "Platform/Devices/ColorScheme.h"
#include "Platform/Devices/MotionPreference.h"
#include "Platform/Devices/NetworkManagerNetwork.h"
#include "Platform/Devices/PulseAudioDevices.h"
#include "Platform/Devices/UPowerBattery.h"
#include "Platform/HotKeys/KeyGrabber.h"
#include "Platform/Input/KeyListener.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Windows/WindowTracker.h"

namespace {

// The desktop's keys cannot be watched here: nobody can attach.
class UnavailableKeyListener final : public KeyListener {
public:
    // Refused like open(), so releaseEscape() has nothing to undo.
    bool grabEscape() override { return false; }
    void releaseEscape() override { }
    bool isSecureInput() override { return false; }

protected:
    bool open() override { return false; }
    void close() override { }
};

} // namespace

QString GenericPlatform::name() const
{
    return QStringLiteral("generic");
}

WindowTracker* GenericPlatform::createWindowTracker(QObject* parent)
{
    return new UnavailableWindowTracker(parent);
}

std::optional<std::pair<QString, std::int64_t>> GenericPlatform::windowManager()
{
    return std::nullopt;
}

std::unique_ptr<KeyGrabber> GenericPlatform::createKeyGrabber()
{
    // installShared() passes this null on to the HotKeyCenter it creates.
    return nullptr;
}

std::unique_ptr<KeyListener> GenericPlatform::createKeyListener()
{
    // Unlike the key grabber this is a real object, whose open() reports failure.
    return std::make_unique<UnavailableKeyListener>();
}

std::unique_ptr<ClipboardReader> GenericPlatform::createClipboardReader()
{
    return std::make_unique<QClipboardReader>();
}

SelectionSnapshots* GenericPlatform::createSelectionSnapshots(QClipboard::Mode mode, QObject* parent)
{
    // Outside an X11 session Qt's clipboard is not the X server's: only Qt can read it then.
    return new SelectionSnapshots(mode, nullptr, {}, parent);
}

std::shared_ptr<AudioDevices> GenericPlatform::createAudioDevices()
{
    // A new object on each call, as with the three services below, so threads need not share one.
    return std::make_shared<PulseAudioDevices>();
}

std::shared_ptr<Bluetooth> GenericPlatform::createBluetooth()
{
    return std::make_shared<BlueZBluetooth>();
}

std::shared_ptr<Network> GenericPlatform::createNetwork()
{
    return std::make_shared<NetworkManagerNetwork>();
}

std::shared_ptr<Battery> GenericPlatform::createBattery()
{
    return std::make_shared<UPowerBattery>();
}

std::optional<bool> GenericPlatform::prefersDarkMode()
{
    return ColorScheme::portalPrefersDark();
}

std::optional<bool> GenericPlatform::prefersReducedMotion()
{
    return MotionPreference::portalPrefersReducedMotion();
}

bool GenericPlatform::isAccessibilityTrusted()
{
    // Goes with accessibilityProblem(), whose text must be empty once this is true; a backend that
    // overrides one has to override the other.
    return false;
}

QString GenericPlatform::accessibilityProblem()
{
    return QStringLiteral("Not available: this session has no X11 display.");
}

bool GenericPlatform::canCaptureScreen()
{
    return false;
}

bool GenericPlatform::canPickFromScreen()
{
    return false;
}
