#pragma once

#include <QObject>
#include <QString>

// The process-wide "a permission is missing" notice. An action the user started posts it when
// it finds the X11 services (or another grant) missing; the application answers by showing
// the permission list.
class PermissionNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* name = "VantrelNeedsPermissions";

    static PermissionNotifier& shared();
    static void post();

signals:
    void needsPermissions();

private:
    using QObject::QObject;
};
