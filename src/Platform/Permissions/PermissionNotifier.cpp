/*
 * Creates one notifier on first use, parented to the application object, and emits its signal for
 * post.
 */
#include "Platform/Permissions/PermissionNotifier.h"

#include <QCoreApplication>

PermissionNotifier& PermissionNotifier::shared()
{
    static PermissionNotifier* instance = new PermissionNotifier(QCoreApplication::instance());
    return *instance;
}

void PermissionNotifier::post()
{
    emit shared().needsPermissions();
}
