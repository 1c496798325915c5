#pragma once

#include <QString>
#include <QVariant>

class Confirm;
class LauncherClock;
class LauncherPlatform;
class Preferences;
class UsageRanking;

// What the launcher's row builders and lists read while they build: the typed text, the
// settings, the desktop, the time, the confirmation dialog and the usage ranking.
class LauncherContext {
public:
    virtual const QString& query() const = 0;
    virtual Preferences& preferences() const = 0;
    virtual LauncherPlatform& platform() const = 0;
    virtual LauncherClock& clock() const = 0;
    virtual Confirm& confirmation() const = 0;
    virtual UsageRanking& usage() = 0;
    // The application the panel was opened over (opaque; see LauncherPlatform).
    virtual const QVariant& previousApp() const = 0;

protected:
    ~LauncherContext() = default;
};
