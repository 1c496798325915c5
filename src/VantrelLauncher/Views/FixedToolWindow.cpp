/*
 * Sets a view's flags, colour, fixed size and position in one call; it neither loads content nor
 * shows the window.
 */
#include "VantrelLauncher/Views/FixedToolWindow.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

void setUpFixedToolWindow(QQuickView& window, QSize size, Qt::WindowFlags buttons)
{
    window.setFlags(Qt::Tool | Qt::WindowTitleHint | buttons);
    window.setColor(QColor::fromRgbF(0.067f, 0.071f, 0.082f));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    // Equal minimum and maximum sizes keep the user from resizing it.
    window.setMinimumSize(size);
    window.setMaximumSize(size);
    window.resize(size);

    // This is null when the pointer lies on no screen.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window.setPosition(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}
