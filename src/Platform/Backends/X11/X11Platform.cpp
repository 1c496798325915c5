/*
 * Answers the requests for platform parts with X11 ones: each create method builds a new object,
 * and the remaining methods pass the question to a helper that owns the real check. The class
 * keeps no state, so calls may come in any order. Only the clipboard reader can fall back to the
 * generic platform, a choice made at run time.
 */
#include "Platform/Backends/X11/X11Platform.h"

#include "Platform/Capture/ScreenCapture.h"
#include "Platform/Capture/ScreenOverlay.h"
#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/HotKeys/X11KeyGrabber.h"
#include "Platform/Input/X11KeyListener.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Permissions/AccessibilityPermission.h"
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

QString X11Platform::name() const
{
    return QStringLiteral("X11");
}

WindowTracker* X11Platform::createWindowTracker(QObject* parent)
{
    return new X11WindowTracker(parent);
}

std::optional<std::pair<QString, std::int64_t>> X11Platform::windowManager()
{
    return X11Connection::windowManager();
}

std::unique_ptr<KeyGrabber> X11Platform::createKeyGrabber()
{
    return std::make_unique<X11KeyGrabber>();
}

std::unique_ptr<KeyListener> X11Platform::createKeyListener()
{
    return std::make_unique<X11KeyListener>();
}

std::unique_ptr<ClipboardReader> X11Platform::createClipboardReader()
{
    auto x11 = std::make_unique<X11ClipboardReader>();
    // Whether the X11 reader works is known only once it has been built, so it is made first and
    // asked afterwards. One that is not running is destroyed on return and the generic reader
    // takes its place.
    if (x11->isRunning())
        return x11;
    return GenericPlatform::createClipboardReader();
}

SelectionSnapshots* X11Platform::createSelectionSnapshots(QClipboard::Mode mode, QObject* parent)
{
    X11SelectionSource source;
    // Any mode other than Selection is read from CLIPBOARD.
    source.selection = mode == QClipboard::Selection ? QByteArrayLiteral("PRIMARY") : QByteArrayLiteral("CLIPBOARD");
    source.readCurrentOwner = true;
    // The reader and the snapshots get the same limits, so both work to one set of bounds.
    const X11SelectionLimits limits;
    return new SelectionSnapshots(mode, std::make_unique<X11ClipboardReader>(source, limits), limits, parent);
}

bool X11Platform::isAccessibilityTrusted()
{
    return AccessibilityPermission::isTrusted();
}

QString X11Platform::accessibilityProblem()
{
    return AccessibilityPermission::unavailableReason();
}

bool X11Platform::canCaptureScreen()
{
    return ScreenCapture::isAvailable();
}

bool X11Platform::canPickFromScreen()
{
    return ScreenOverlay::isAvailable();
}
