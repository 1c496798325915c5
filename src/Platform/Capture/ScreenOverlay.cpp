/*
 * Freezes the screens into images, covers them with windows that draw those images, and ends with
 * one colour, one cropped image or nothing. The windows hold no selection state: they forward
 * pointer and key events to the overlay in global logical coordinates, and the overlay updates its
 * pointer and anchor and asks them all to repaint. Colours and crops come from the frozen images,
 * so the overlay's own drawing never appears in a result. Each way out empties the stored
 * callback, calls finish and only then runs the callback.
 */
#include "Platform/Capture/ScreenOverlay.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

namespace {

constexpr double dimming = 0.35;
constexpr int labelPadding = 6;
constexpr int magnifierOffset = 24;

// Each channel is padded to two hex digits, so 255, 8, 0 gives "#FF0800".
QString hexText(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

// One screen's window: shows that screen frozen and hands the pointer and keys to the overlay.
class OverlayWindow final : public QRasterWindow {
public:
    OverlayWindow(ScreenOverlay& overlay, QScreen* screen, const ScreenOverlay::Frozen& frozen)
        : m_overlay(overlay)
        , m_frozen(frozen)
    {
        // Bypassing the window manager keeps it from moving, decorating or resizing the window,
        // which has to match the frozen geometry exactly.
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool);
        setScreen(screen);
        setGeometry(frozen.geometry);
        setCursor(Qt::CrossCursor);
    }

protected:
    void exposeEvent(QExposeEvent* event) override
    {
        QRasterWindow::exposeEvent(event);
        // Grabs need a window that is on screen, so they wait for the first expose. If both fail,
        // the next expose tries again.
        if (isExposed() && !m_grabbed) {
            // Everything typed or clicked until the overlay ends is ours.
            requestActivate();
            // The single bar is deliberate: with a short-circuiting "or", a successful keyboard
            // grab would skip the mouse grab.
            m_grabbed = setKeyboardGrabEnabled(true) | setMouseGrabEnabled(true);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect local(QPoint(0, 0), m_frozen.geometry.size());
        // The image is in device pixels and the target rectangle in logical ones, so drawing into
        // the rectangle does the scaling.
        painter.drawImage(local, m_frozen.image);
        // The overlay speaks in global coordinates and the painter in window ones; subtracting the
        // screen's origin converts between them.
        const QPoint origin = m_frozen.geometry.topLeft();
        if (m_overlay.mode() == ScreenOverlay::Mode::selectArea)
            paintSelection(painter, local, origin);
        else if (m_frozen.geometry.contains(m_overlay.pointer()))
            paintMagnifier(painter, m_overlay.pointer() - origin);
    }

    void mouseMoveEvent(QMouseEvent* event) override { m_overlay.hover(event->globalPosition().toPoint()); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_overlay.press(event->globalPosition().toPoint());
        else
            m_overlay.cancel();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_overlay.release(event->globalPosition().toPoint());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            m_overlay.cancel();
    }

private:
    void paintSelection(QPainter& painter, const QRect& local, QPoint origin)
    {
        QColor shade(Qt::black);
        shade.setAlphaF(dimming);
        const std::optional<QRect> selection = m_overlay.selection();
        if (!selection) {
            painter.fillRect(local, shade);
            return;
        }
        const QRect area = selection->translated(-origin);
        QRegion outside(local);
        // On a screen the selection does not touch, nothing is subtracted and the whole screen
        // stays shaded.
        outside -= QRegion(area);
        for (const QRect& part : outside)
            painter.fillRect(part, shade);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        // A one-pixel outline drawn by drawRect reaches one pixel past the given width and height,
        // so both are reduced to keep it inside the area.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        const QString size = QStringLiteral("%1 × %2").arg(area.width()).arg(area.height());
        painter.drawText(area.bottomLeft() + QPoint(0, painter.fontMetrics().height() + 2), size);
    }

    void paintMagnifier(QPainter& painter, QPoint at)
    {
        // The pointer's cell plus 5 on each side makes 11 cells, and at 10 pixels each the grid is
        // 110 wide.
        constexpr int cells = 2 * ScreenOverlay::magnifierRadius + 1;
        constexpr int side = cells * ScreenOverlay::magnifierZoom;
        const QColor picked = m_overlay.colorAt(m_overlay.pointer());
        const QString label = hexText(picked);
        const int labelHeight = painter.fontMetrics().height() + 2 * labelPadding;
        // With the pointer at x 1900 in a window 1920 wide, the box would span 1924 to 2033; it is
        // moved so that its right edge is at 1876.
        QRect box(at + QPoint(magnifierOffset, magnifierOffset), QSize(side, side + labelHeight));
        // Kept on screen: flipped to the other side of the pointer near the right or bottom edge.
        if (box.right() >= width())
            box.moveRight(at.x() - magnifierOffset);
        if (box.bottom() >= height())
            box.moveBottom(at.y() - magnifierOffset);

        painter.fillRect(box, Qt::black);
        for (int dy = 0; dy < cells; ++dy) {
            for (int dx = 0; dx < cells; ++dx) {
                // Cells step by one logical pixel, so on a screen with a scale of 2 neighbouring
                // cells are two image pixels apart. Points beyond every frozen screen come back
                // black.
                const QPoint source = m_overlay.pointer() + QPoint(dx - ScreenOverlay::magnifierRadius, dy - ScreenOverlay::magnifierRadius);
                painter.fillRect(QRect(box.topLeft() + QPoint(dx, dy) * ScreenOverlay::magnifierZoom,
                                     QSize(ScreenOverlay::magnifierZoom, ScreenOverlay::magnifierZoom)),
                    m_overlay.colorAt(source));
            }
        }
        // The middle cell starts 5 cells, or 50 pixels, in from the corner. Its outline is black
        // on light colours and white on dark ones so that it stays visible.
        const QRect centre(box.topLeft() + QPoint(1, 1) * ScreenOverlay::magnifierRadius * ScreenOverlay::magnifierZoom,
            QSize(ScreenOverlay::magnifierZoom, ScreenOverlay::magnifierZoom));
        painter.setPen(QPen(picked.lightness() > 128 ? Qt::black : Qt::white, 1));
        painter.drawRect(centre.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::white);
        painter.drawText(QRect(box.left(), box.top() + side, side, labelHeight), Qt::AlignCenter, label);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }

    ScreenOverlay& m_overlay;
    // Refers to an element of the overlay's list, so that list must not change or reallocate while
    // windows exist.
    const ScreenOverlay::Frozen& m_frozen;
    bool m_grabbed = false;
};

bool ScreenOverlay::isAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QGuiApplication::screens().isEmpty();
}

ScreenOverlay* ScreenOverlay::pickColor(std::function<void(std::optional<QColor>)> picked)
{
    // Only the callback for this mode is set; the other stays empty, which lets cancel handle both
    // modes alike.
    auto* overlay = new ScreenOverlay(Mode::pickColor);
    overlay->m_picked = std::move(picked);
    overlay->show();
    return overlay;
}

ScreenOverlay* ScreenOverlay::selectArea(std::function<void(std::optional<QImage>)> captured)
{
    auto* overlay = new ScreenOverlay(Mode::selectArea);
    overlay->m_captured = std::move(captured);
    overlay->show();
    return overlay;
}

ScreenOverlay::ScreenOverlay(Mode mode)
    : m_mode(mode)
{
}

ScreenOverlay::~ScreenOverlay()
{
    // The windows have no parent and refer back to the overlay, so they are deleted here while its
    // members are still alive.
    qDeleteAll(m_windows);
}

QList<QWindow*> ScreenOverlay::windows() const
{
    QList<QWindow*> result;
    for (OverlayWindow* window : m_windows)
        result << window;
    return result;
}

void ScreenOverlay::show()
{
    // Every screen is frozen before any overlay covers one.
    for (QScreen* screen : QGuiApplication::screens()) {
        QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            continue;
        m_frozen.append({ image, screen->geometry() });
    }
    if (m_frozen.isEmpty()) {
        // Cancelling from the event loop lets the caller receive the overlay pointer before its
        // callback runs.
        QTimer::singleShot(0, this, &ScreenOverlay::cancel);
        return;
    }
    // Squeezing may move the elements, so it has to come before the windows take references to
    // them.
    m_frozen.squeeze();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const Frozen& frozen : std::as_const(m_frozen)) {
        // The frozen record does not keep its screen, so it is looked up again by the centre of
        // its geometry, with the first screen as a fallback.
        QScreen* screen = QGuiApplication::screenAt(frozen.geometry.center());
        auto* window = new OverlayWindow(*this, screen ? screen : screens.first(), frozen);
        m_windows.append(window);
        window->show();
    }
}

const ScreenOverlay::Frozen* ScreenOverlay::frozenAt(QPoint global) const
{
    for (const Frozen& frozen : m_frozen) {
        if (frozen.geometry.contains(global))
            return &frozen;
    }
    return nullptr;
}

QColor ScreenOverlay::colorAt(QPoint global) const
{
    const Frozen* frozen = frozenAt(global);
    if (!frozen)
        return QColor(Qt::black);
    // The image holds device pixels; the geometry is logical.
    const double scale = double(frozen->image.width()) / frozen->geometry.width();
    // On a screen starting at x 1920 with a 3840-pixel image over 1920 logical ones, global (2020,
    // 50) becomes (100, 50) and then pixel (200, 100). The bounds check after this catches a
    // product that rounds past the image edge.
    const QPoint pixel = ((global - frozen->geometry.topLeft()) * scale);
    if (!frozen->image.rect().contains(pixel))
        return QColor(Qt::black);
    return frozen->image.pixelColor(pixel);
}

std::optional<QRect> ScreenOverlay::selection() const
{
    if (!m_anchor)
        return std::nullopt;
    const QPoint a = *m_anchor;
    const QPoint b = m_pointer;
    // The corners are sorted, so a drag in any direction gives a size that is not negative: from
    // (300, 200) to (100, 260) is 200 by 60 at (100, 200). A press without movement gives 0 by 0.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

void ScreenOverlay::changed()
{
    // Every window repaints, because a selection can span screens and the magnifier has to vanish
    // from the one the pointer left.
    for (OverlayWindow* window : m_windows)
        window->update();
}

void ScreenOverlay::hover(QPoint global)
{
    m_pointer = global;
    changed();
}

void ScreenOverlay::press(QPoint global)
{
    m_pointer = global;
    if (m_mode == Mode::pickColor) {
        const QColor color = colorAt(global);
        // Taking the callback out of the member first means that a later press or cancel finds it
        // empty and cannot report twice.
        const auto picked = std::exchange(m_picked, nullptr);
        finish();
        // The frozen images are still there after finish, since deletion is deferred. A click
        // outside every frozen screen reports nothing rather than the black that colorAt returns.
        if (picked)
            picked(frozenAt(global) ? std::optional(color) : std::nullopt);
        return;
    }
    m_anchor = global;
    changed();
}

void ScreenOverlay::release(QPoint global)
{
    // A release without an earlier press on the overlay is ignored, such as that of a button
    // already held when it appeared.
    if (m_mode != Mode::selectArea || !m_anchor)
        return;
    m_pointer = global;
    const Frozen* frozen = frozenAt(*m_anchor);
    std::optional<QImage> image;
    if (frozen) {
        // A drag over several screens keeps the part on the screen where it began.
        const QRect area = selection()->intersected(frozen->geometry);
        if (area.width() > 0 && area.height() > 0) {
            const double scale = double(frozen->image.width()) / frozen->geometry.width();
            // At scale 2, a 200 by 60 area whose corner is (100, 50) within the screen copies 400
            // by 120 pixels from (200, 100). Setting the ratio afterwards keeps the image's
            // logical size at 200 by 60.
            const QRect pixels(((area.topLeft() - frozen->geometry.topLeft()) * scale), area.size() * scale);
            image = frozen->image.copy(pixels);
            image->setDevicePixelRatio(scale);
        }
    }
    const auto captured = std::exchange(m_captured, nullptr);
    finish();
    if (captured)
        captured(image);
}

void ScreenOverlay::cancel()
{
    // Both callbacks are taken before either runs, so one that calls cancel again has no effect.
    const auto picked = std::exchange(m_picked, nullptr);
    const auto captured = std::exchange(m_captured, nullptr);
    finish();
    if (picked)
        picked(std::nullopt);
    if (captured)
        captured(std::nullopt);
}

void ScreenOverlay::finish()
{
    // Several endings can arrive for one overlay; only the first releases the grabs and schedules
    // deletion.
    if (m_finished)
        return;
    m_finished = true;
    for (OverlayWindow* window : m_windows) {
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
        window->hide();
    }
    // This is often reached from an event handler of one of the windows, and deleting at once
    // would destroy that window while its handler is still running.
    deleteLater();
}
