/*
 * Sets up a frameless, transparent Qt Quick window of fixed initial size, loads a view into it,
 * and brings it to front on request.
 */
#include "VantrelLauncher/Launcher/KeyablePanel.h"

#include "Platform/Windows/OwnWindows.h"

#include <QSurfaceFormat>

KeyablePanel::KeyablePanel(QQmlEngine* engine)
    : QQuickView(engine, nullptr)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(QStringLiteral("Vantrel"));
    QSurfaceFormat surface = format();
    // The alpha channel is needed for the transparent background, and is requested before the
    // native window exists because later format changes have no effect on it.
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(contentSize);
}

void KeyablePanel::setView(const QUrl& url, QObject* model)
{
    // Given before the source is loaded, so bindings to the model find it from the start.
    setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(model) } });
    setSource(url);
}

void KeyablePanel::present()
{
    if (!isVisible())
        OwnWindows::showOnAllDesktops(this);
    // A compositor may have started or stopped since the last time.
    OwnWindows::roundCorners(this, cornerRadius);
    show();
    raise();
    OwnWindows::activate(this);
}
