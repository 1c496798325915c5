#pragma once

#include "Platform/Backends/Generic/GenericPlatform.h"

// An X11 session: windows and keys through the X server (EWMH, XInput 2, XTEST, XFixes), the
// selections read on threads of their own. The devices are the freedesktop ones every session has.
class X11Platform final : public GenericPlatform {
public:
    QString name() const override;

    WindowTracker* createWindowTracker(QObject* parent) override;
    std::optional<std::pair<QString, std::int64_t>> windowManager() override;
    std::unique_ptr<KeyGrabber> createKeyGrabber() override;
    std::unique_ptr<KeyListener> createKeyListener() override;

    // The X11 selection reader, or QClipboard when the server lacks XFixes.
    std::unique_ptr<ClipboardReader> createClipboardReader() override;
    SelectionSnapshots* createSelectionSnapshots(QClipboard::Mode mode, QObject* parent) override;

    bool isAccessibilityTrusted() override;
    QString accessibilityProblem() override;
    bool canCaptureScreen() override;
    bool canPickFromScreen() override;
};
