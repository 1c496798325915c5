#pragma once

#include <QQuickItem>
#include <QString>

// The item of a scene with this object name, shown or not. Views made by lists and loaders are
// items of the scene but no children of it as objects: look through the visual tree.
inline QQuickItem* findSceneItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findSceneItem(child, name))
            return found;
    }
    return nullptr;
}
