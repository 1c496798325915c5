#pragma once

#include <QClipboard>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class AudioDevices;
class Battery;
class Bluetooth;
class ClipboardReader;
class KeyGrabber;
class KeyListener;
class Network;
class QObject;
class SelectionSnapshots;
class WindowTracker;

// Every service whose implementation depends on the kind of desktop session, made by one
// backend per kind, each in a folder of its own beside this one (X11/, Generic/). The program's start-up picks
// the backend once and hands what it makes to whoever needs it; nothing else asks which session
// this is, and no interface makes its own implementation. Another kind of session is another
// folder and another branch at start-up.
class PlatformInterface {
public:
    virtual ~PlatformInterface() = default;

    // The kind of session, for logs.
    virtual QString name() const = 0;

    // Which application is in front, and bringing one back.
    virtual WindowTracker* createWindowTracker(QObject* parent) = 0;
    // The running window manager's name for itself and its process id (0 when unknown); nothing
    // without one.
    virtual std::optional<std::pair<QString, std::int64_t>> windowManager() = 0;
    // Claims the session-wide shortcuts; none where no shortcut can be had.
    virtual std::unique_ptr<KeyGrabber> createKeyGrabber() = 0;
    // The desktop's keys as the user types them, for snippet expansion and dictation.
    virtual std::unique_ptr<KeyListener> createKeyListener() = 0;

    // The system clipboard as the history records it.
    virtual std::unique_ptr<ClipboardReader> createClipboardReader() = 0;
    // Copies of the CLIPBOARD or the PRIMARY selection, for borrowing the clipboard.
    virtual SelectionSnapshots* createSelectionSnapshots(QClipboard::Mode mode, QObject* parent) = 0;

    // The computer's devices, as the launcher's rows and the onboarding read them. Each call
    // makes a new one, so a worker thread may have its own.
    virtual std::shared_ptr<AudioDevices> createAudioDevices() = 0;
    virtual std::shared_ptr<Bluetooth> createBluetooth() = 0;
    virtual std::shared_ptr<Network> createNetwork() = 0;
    virtual std::shared_ptr<Battery> createBattery() = 0;
    // The desktop's wishes; none when it does not say. Both block (bounded): off the GUI thread
    // where that matters.
    virtual std::optional<bool> prefersDarkMode() = 0;
    virtual std::optional<bool> prefersReducedMotion() = 0;

    // Reading other windows and sending synthetic input.
    virtual bool isAccessibilityTrusted() = 0;
    // Why it is not trusted, in words for the permission list; empty when it is.
    virtual QString accessibilityProblem() = 0;
    // A picture of another program's window can be taken.
    virtual bool canCaptureScreen() = 0;
    // The screen can be frozen to pick a colour or an area from it.
    virtual bool canPickFromScreen() = 0;

    // Installs the process-wide services made here (the window tracker, the hot key center and
    // the two selections' snapshots), each unless one is installed already. They belong to
    // `owner` and outlive any window.
    void installShared(QObject* owner);
};
