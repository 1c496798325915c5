#include "VantrelLauncher/Shell/ViewRenderer.h"

#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
// Lets bindings, text layout and images settle after the first frame.
constexpr auto settleTime = 300ms;
// A window that has not drawn by then never will.
constexpr auto drawLimit = 5s;

} // namespace

namespace ViewRenderer {

void renderWhenDrawn(QQuickWindow* window, const QString& path, std::function<void(bool)> done)
{
    QPointer<QQuickWindow> guard(window);
    auto finished = std::make_shared<bool>(false);
    auto grab = [guard, path, done, finished] {
        if (*finished)
            return;
        *finished = true;
        bool written = false;
        if (guard) {
            const QImage image = guard->grabWindow();
            written = !image.isNull() && image.save(path, "PNG");
        }
        done(written);
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [grab, window] {
        QTimer::singleShot(settleTime, window, grab);
    }, Qt::SingleShotConnection);
    QTimer::singleShot(drawLimit, window, grab);
    window->update();
}

} // namespace ViewRenderer
