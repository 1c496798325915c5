#pragma once

#include "Platform/Backends/PlatformInterface.h"

// A session this program has no backend of its own for (Wayland without X, a headless run):
// Qt's clipboard, the freedesktop services on D-Bus, and nothing that needs to see or drive
// other programs' windows and keys. The other backends start from it and replace what their
// session can do.
class GenericPlatform : public PlatformInterface {
public:
    QString name() const override;

    WindowTracker* createWindowTracker(QObject* parent) override;
    std::optional<std::pair<QString, std::int64_t>> windowManager() override;
    std::unique_ptr<KeyGrabber> createKeyGrabber() override;
    std::unique_ptr<KeyListener> createKeyListener() override;

    std::unique_ptr<ClipboardReader> createClipboardReader() override;
    SelectionSnapshots* createSelectionSnapshots(QClipboard::Mode mode, QObject* parent) override;

    std::shared_ptr<AudioDevices> createAudioDevices() override;
    std::shared_ptr<Bluetooth> createBluetooth() override;
    std::shared_ptr<Network> createNetwork() override;
    std::shared_ptr<Battery> createBattery() override;
    std::optional<bool> prefersDarkMode() override;
    std::optional<bool> prefersReducedMotion() override;

    bool isAccessibilityTrusted() override;
    QString accessibilityProblem() override;
    bool canCaptureScreen() override;
    bool canPickFromScreen() override;
};
