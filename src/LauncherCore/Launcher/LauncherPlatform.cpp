/*
 * Matches an installed application to window names by lower-casing both sides, then comparing the
 * full id or its last dotted part.
 */
#include "LauncherCore/Launcher/LauncherPlatform.h"

namespace {

// The desktop-file id and its last dotted part, lower-cased: the names its windows may carry.
std::pair<QString, QString> keysOf(const InstalledApp& app)
{
    // An entry without an id yields two empty keys, which both matchers reject.
    if (!app.bundleID || app.bundleID->isEmpty())
        return {};
    const QString id = app.bundleID->toLower();
    // "org.gnome.Gedit" gives "org.gnome.gedit" and "gedit"; an id without dots gives the same
    // text twice.
    return { id, id.section(u'.', -1) };
}

} // namespace

bool LauncherPlatform::belongsTo(const InstalledApp& app, const QString& runningID)
{
    const auto [id, last] = keysOf(app);
    const QString key = runningID.toLower();
    return !id.isEmpty() && !key.isEmpty() && (key == id || key == last);
}

QSet<QString> LauncherPlatform::runningKeys(const QSet<QString>& runningIDs)
{
    QSet<QString> keys;
    keys.reserve(runningIDs.size());
    for (const QString& id : runningIDs)
        keys.insert(id.toLower());
    return keys;
}

bool LauncherPlatform::isRunning(const InstalledApp& app, const QSet<QString>& runningKeys)
{
    const auto [id, last] = keysOf(app);
    // Expects the set from runningKeys(): a raw "Gedit" would never equal the lower-cased key.
    return !id.isEmpty() && (runningKeys.contains(id) || runningKeys.contains(last));
}
