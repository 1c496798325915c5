#pragma once

#include <QQuickItem>
#include <QString>

// The visible item of a settings view with this object name. Items made by loaders and
// repeaters are in the visual tree, not among the object children.
inline QQuickItem* findSettingsItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findSettingsItem(child, name))
            return found;
    }
    return nullptr;
}
