/*
 * Finds the window to picture, grabs its area of the screen and turns the pixels into a JPEG. The
 * stacking list is read into window records from front to back, the first fitting one gives the
 * area, and the primary screen stands in when none fits. Grabbing happens in the calling thread,
 * while scaling and encoding run on a pool thread. Results and failures alike go back through the
 * application's event loop, so the completion never runs before frontWindow has returned.
 */
#include "Platform/Capture/ScreenCapture.h"

#include "Platform/X11/X11Connection.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace {

// Sorts a window into 0 for ordinary, 1 for special or kept above, and -1 for hidden;
// firstCandidate accepts only 0. A dock gets 1 from its type alone, without its states being read.
// Among the states, whichever of ABOVE and HIDDEN is listed first decides.
int layerOf(std::uint32_t window)
{
    const QByteArray types = X11Connection::property(window, X11Connection::atom("_NET_WM_WINDOW_TYPE"),
                                                     XCB_ATOM_ATOM, 64).value_or(QByteArray());
    // The property arrives as raw bytes holding 32-bit atoms, hence the test for at least 4 bytes
    // before the first is read and the division by 4 in the loop below.
    const auto* atoms = reinterpret_cast<const std::uint32_t*>(types.constData());
    const std::uint32_t normal = X11Connection::atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const std::uint32_t dialog = X11Connection::atom("_NET_WM_WINDOW_TYPE_DIALOG");
    // The first type the window lists is the one it means; no type means an ordinary window.
    if (types.size() >= 4 && atoms[0] != normal && atoms[0] != dialog)
        return 1;
    const QByteArray states = X11Connection::property(window, X11Connection::atom("_NET_WM_STATE"),
                                                      XCB_ATOM_ATOM, 256).value_or(QByteArray());
    const auto* stateAtoms = reinterpret_cast<const std::uint32_t*>(states.constData());
    for (qsizetype i = 0; i < states.size() / 4; ++i) {
        if (stateAtoms[i] == X11Connection::atom("_NET_WM_STATE_ABOVE"))
            return 1;
        if (stateAtoms[i] == X11Connection::atom("_NET_WM_STATE_HIDDEN"))
            return -1;
    }
    return 0;
}

QList<ScreenCapture::WindowInfo> windowsOnScreen()
{
    QList<ScreenCapture::WindowInfo> windows;
    // The stacking list runs bottom to top; the capture wants the frontmost first.
    QList<std::uint32_t> stacking =
        X11Connection::windowListProperty(X11Connection::rootWindow(), "_NET_CLIENT_LIST_STACKING");
    std::reverse(stacking.begin(), stacking.end());
    for (std::uint32_t window : std::as_const(stacking)) {
        if (!X11Connection::isViewable(window))
            continue;
        const auto frame = X11Connection::frameGeometry(window);
        if (!frame)
            continue;
        ScreenCapture::WindowInfo info;
        info.window = window;
        // A window without this property keeps an empty ownerPid, which firstCandidate treats as a
        // value of its own rather than as a wildcard.
        if (const auto pid = X11Connection::cardinalProperty(window, "_NET_WM_PID"))
            info.ownerPid = *pid;
        info.layer = layerOf(window);
        info.frame = QRectF(*frame);
        windows.append(info);
    }
    return windows;
}

} // namespace

namespace ScreenCapture {

bool isAvailable()
{
    return X11Connection::connection() != nullptr;
}

std::optional<qsizetype> firstCandidate(const QList<WindowInfo>& windows, std::optional<std::int64_t> pid)
{
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WindowInfo& w = windows[i];
        // Two empty optionals compare equal, so an empty pid selects windows that name no process.
        // The list order is the priority: the frontmost match wins, even if a larger one lies
        // behind it.
        if (w.ownerPid != pid || w.layer != 0)
            continue;
        // Both sides must exceed the limit: 81 by 81 passes, 80 by 600 does not.
        if (w.frame.width() > minCandidateSide && w.frame.height() > minCandidateSide)
            return i;
    }
    return std::nullopt;
}

QSize scaledSize(QSizeF size)
{
    // Widths up to 1 skip the division, which also covers zero. For 3200 by 1801 the scale is 0.5,
    // giving 1600 by 900 after truncation.
    const double scale = size.width() <= 1 ? 1.0 : std::min(maxWidth / size.width(), 1.0);
    return QSize(int(std::trunc(size.width() * scale)), int(std::trunc(size.height() * scale)));
}

QByteArray encode(const QImage& image, QSizeF pointSize)
{
    if (image.isNull())
        return {};
    const QSize target = scaledSize(pointSize);
    // Truncation can bring a side to zero: 4000 by 2 scales by 0.4 to 1600 by 0, and there is
    // nothing to encode.
    if (target.isEmpty())
        return {};
    const QImage scaled = image.size() == target
        ? image
        : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", jpegQuality))
        return {};
    return bytes;
}

void frontWindow(const std::optional<RunningApplication>& application, QObject* context,
                 std::function<void(std::optional<QByteArray>)> completion)
{
    QPointer<QObject> guard(context);
    // The guard is tested inside the queued call, on the application's thread, just before the
    // completion would run. If the context has been destroyed by then, the result is dropped and
    // the completion is not called.
    auto deliver = [guard, completion](std::optional<QByteArray> result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, completion, result] {
                if (guard)
                    completion(result);
            },
            Qt::QueuedConnection);
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!isAvailable() || !screen) {
        deliver(std::nullopt);
        return;
    }
    const QList<WindowInfo> windows = windowsOnScreen();
    std::optional<std::int64_t> pid;
    // A pid of 0 counts as unknown and leaves the optional empty.
    if (application && application->pid != 0)
        pid = application->pid;
    QRectF area;
    if (const auto index = firstCandidate(windows, pid)) {
        area = windows[*index].frame;
    } else {
        // Screen geometry is in device-independent pixels; the grab takes device pixels.
        const double ratio = screen->devicePixelRatio();
        const QRect g = screen->geometry();
        area = QRectF(g.x() * ratio, g.y() * ratio, g.width() * ratio, g.height() * ratio);
    }
    const double ratio = screen->devicePixelRatio();
    // Window frames are in device pixels while grabWindow takes logical ones, so the area is
    // divided by the ratio: at ratio 2, a width of 1000 is requested as 500.
    const QPixmap pixels = screen->grabWindow(0, int(area.x() / ratio), int(area.y() / ratio),
                                              int(area.width() / ratio), int(area.height() / ratio));
    if (pixels.isNull()) {
        deliver(std::nullopt);
        return;
    }
    // A QPixmap belongs to the GUI thread; the QImage made from it can be handed to the worker.
    const QImage image = pixels.toImage();
    (void)QtConcurrent::run([image, size = area.size(), deliver] {
        QByteArray bytes = encode(image, size);
        deliver(bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes));
    });
}

} // namespace ScreenCapture
