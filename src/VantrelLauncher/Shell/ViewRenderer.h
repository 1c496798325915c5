#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QQuickWindow;

// The developer render: waits until a shown window has drawn, grabs it and writes a PNG.
// A window that never draws, or a file that cannot be written, writes nothing.
namespace ViewRenderer {

// Calls `done` with whether the file was written.
void renderWhenDrawn(QQuickWindow* window, const QString& path, std::function<void(bool written)> done);

} // namespace ViewRenderer
