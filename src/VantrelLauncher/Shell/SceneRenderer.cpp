#include "VantrelLauncher/Shell/SceneRenderer.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace SceneRenderer {

std::optional<Kind> decide(const std::function<bool(const char* name)>& isSet, bool needsShaders)
{
    for (const char* key : environmentKeys) {
        if (isSet(key))
            return std::nullopt;
    }
    return needsShaders ? Kind::openGL : Kind::software;
}

void choose(bool needsShaders)
{
    const auto kind = decide([](const char* name) { return !qEnvironmentVariableIsEmpty(name); }, needsShaders);
    // OpenGL is Qt's own default on this platform; nothing to set for it.
    if (kind == Kind::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace SceneRenderer
