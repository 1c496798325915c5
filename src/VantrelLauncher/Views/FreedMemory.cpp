#include "VantrelLauncher/Views/FreedMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <malloc.h>

namespace FreedMemory {

void handBack(QQmlEngine* engine, QQuickWindow* hiddenWindow)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [engine = QPointer<QQmlEngine>(engine),
                                                         window = QPointer<QQuickWindow>(hiddenWindow)] {
        // A view let go is deleted later; so are the objects whose last reference the collector finds gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The scene deletes a deleted item's nodes (thousands for a long chat) only when it next
        // draws. The software renderer can draw a hidden window into an image; the others cannot
        // without exposing it, and keep the nodes until the window shows again.
        if (window && !window->isVisible() && window->rendererInterface()
            && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            (void)window->grabWindow();
        if (engine) {
            engine->collectGarbage();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            engine->trimComponentCache();
        }
        // glibc keeps freed pages inside its heaps (and every thread's arena) until asked.
        malloc_trim(0);
    });
}

} // namespace FreedMemory
