#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QScreen;
class OverlayWindow;

// Our own colour picker and area selection: each screen is frozen into an image and covered by a
// full-screen window showing it. The picker shows a magnifier and the "#RRGGBB" under the pointer
// and takes the colour of the pixel clicked; the area selection takes the rectangle dragged.
// Escape (or a click without a drag, for the area) cancels. Needs an X11 display; GUI thread only.
class ScreenOverlay : public QObject {
    Q_OBJECT
public:
    enum class Mode { pickColor, selectArea };

    // The magnifier shows this many screen pixels on each side of the pointer, each this large.
    static constexpr int magnifierRadius = 5;
    static constexpr int magnifierZoom = 10;

    static bool isAvailable();

    // Shows the overlay on every screen; exactly one of the two callbacks is called once, with
    // none when the user cancels. The overlay deletes itself afterwards.
    static ScreenOverlay* pickColor(std::function<void(std::optional<QColor>)> picked);
    static ScreenOverlay* selectArea(std::function<void(std::optional<QImage>)> captured);

    ~ScreenOverlay() override;

    Mode mode() const { return m_mode; }
    // The overlay windows, one per screen (tests drive them).
    QList<QWindow*> windows() const;

    // What the windows report, in global logical coordinates.
    void hover(QPoint global);
    void press(QPoint global);
    void release(QPoint global);
    void cancel();

    // The state the windows draw.
    QPoint pointer() const { return m_pointer; }
    std::optional<QRect> selection() const;
    QColor colorAt(QPoint global) const;
    // The frozen image of the screen holding `global` and that screen's geometry.
    struct Frozen {
        QImage image;
        QRect geometry; // logical
    };
    const Frozen* frozenAt(QPoint global) const;

private:
    explicit ScreenOverlay(Mode mode);
    void show();
    void finish();
    void changed();

    Mode m_mode;
    std::function<void(std::optional<QColor>)> m_picked;
    std::function<void(std::optional<QImage>)> m_captured;
    QList<Frozen> m_frozen;
    QList<OverlayWindow*> m_windows;
    QPoint m_pointer;
    std::optional<QPoint> m_anchor;
    bool m_finished = false;
};
