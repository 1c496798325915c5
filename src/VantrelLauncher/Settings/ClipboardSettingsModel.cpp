/*
 * Turns the clipboard preferences into rows and indexes a settings page can show, and writes the
 * user's picks back. The ignored list is rebuilt from the preferences whenever they signal a
 * change, so ignore and stopIgnoring only write the preference and leave m_ignored alone. The
 * running list is a snapshot that changes only in refreshRunningApps, and ignore takes its row
 * numbers from that snapshot. Both lists get their names through m_services.applicationName, which
 * falls back to a search of the desktop files.
 */
#include "VantrelLauncher/Settings/ClipboardSettingsModel.h"

#include "LauncherCore/AppIndex/AppIndex.h"
#include "LauncherCore/AppIndex/DesktopEntry.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"

#include <QFile>

ClipboardSettingsModel::ClipboardSettingsModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(std::move(services))
    , m_settings(preferences)
    , m_ignored(this)
    , m_running(this)
{
    // This has to come before updateIgnored below, which calls applicationName without a check;
    // calling an empty std::function throws.
    if (!m_services.applicationName)
        m_services.applicationName = &ClipboardSettingsModel::desktopEntryName;
    connect(&preferences, &Preferences::clipboardRetentionChanged, this, &ClipboardSettingsModel::retentionChanged);
    connect(&preferences, &Preferences::clipboardIgnoredAppsChanged, this, &ClipboardSettingsModel::updateIgnored);
    updateIgnored();
}

// The labels follow the order of allCases(), the same list that retentionIndex and
// setRetentionIndex count in, so label 0 belongs to index 0.
QStringList ClipboardSettingsModel::retentionLabels() const
{
    QStringList labels;
    for (const ClipboardRetention& retention : ClipboardRetention::allCases()) {
        switch (retention) {
        case ClipboardRetention::week:
            labels << QStringLiteral("1 week");
            break;
        case ClipboardRetention::month:
            labels << QStringLiteral("1 month");
            break;
        case ClipboardRetention::year:
            labels << QStringLiteral("1 year");
            break;
        case ClipboardRetention::forever:
            labels << QStringLiteral("Forever");
            break;
        }
    }
    return labels;
}

// A stored value that allCases() does not hold gives -1, which setRetentionIndex ignores if it
// comes back.
int ClipboardSettingsModel::retentionIndex() const
{
    return int(ClipboardRetention::allCases().indexOf(m_preferences.clipboardRetention()));
}

void ClipboardSettingsModel::setRetentionIndex(int index)
{
    const QList<ClipboardRetention> all = ClipboardRetention::allCases();
    if (index >= 0 && index < all.size())
        m_preferences.setClipboardRetention(all[index]);
}

void ClipboardSettingsModel::updateIgnored()
{
    QList<LabelledRowList::Row> rows;
    for (const QString& id : m_preferences.clipboardIgnoredApps()) {
        const QString name = m_services.applicationName(id);
        // An application without a name shows its id, and the last value is then false; it is true
        // only when the name says more than the id does.
        rows.append({ id, name.isEmpty() ? id : name, id, name != id && !name.isEmpty() });
    }
    m_ignored.setRows(rows);
}

void ClipboardSettingsModel::refreshRunningApps()
{
    QList<LabelledRowList::Row> rows;
    // Without a runningApps service the list becomes empty instead of keeping old rows.
    const QList<RunningApp> apps = m_services.runningApps ? m_services.runningApps() : QList<RunningApp>();
    for (const RunningApp& app : apps) {
        if (app.id.isEmpty())
            continue;
        // Names are tried in order: the one looked up by id, then the one the running application
        // gave, then the id. A lookup that returns the id itself counts as no name.
        QString name = m_services.applicationName(app.id);
        if (name.isEmpty() || name == app.id)
            name = app.name.isEmpty() ? app.id : app.name;
        rows.append({ app.id, name, app.id, name != app.id });
    }
    m_running.setRows(rows);
}

void ClipboardSettingsModel::ignore(int runningRow)
{
    const QList<LabelledRowList::Row>& rows = m_running.rows();
    if (runningRow < 0 || runningRow >= rows.size())
        return;
    // The key is the application id. An id that is already ignored is not written again, so no
    // second entry arises.
    const QString id = rows[runningRow].key;
    QStringList ignored = m_preferences.clipboardIgnoredApps();
    if (id.isEmpty() || ignored.contains(id))
        return;
    m_preferences.setClipboardIgnoredApps(ignored << id);
}

void ClipboardSettingsModel::stopIgnoring(int ignoredRow)
{
    const QList<LabelledRowList::Row>& rows = m_ignored.rows();
    if (ignoredRow < 0 || ignoredRow >= rows.size())
        return;
    QStringList ignored = m_preferences.clipboardIgnoredApps();
    // The row number counts in m_ignored, so the id comes from there and not from the same
    // position in the preference. The rows reference is not used after the write, since the change
    // signal replaces those rows.
    ignored.removeAll(rows[ignoredRow].key);
    m_preferences.setClipboardIgnoredApps(ignored);
}

// Returns false when a service is absent or the user declines. Both services are checked first, so
// no question appears that could not be acted on.
bool ClipboardSettingsModel::deleteUnpinnedHistory()
{
    if (!m_services.store || !m_services.confirm)
        return false;
    if (!m_services.confirm->ask(QStringLiteral("Delete all unpinned clipboard history?"),
                                 QStringLiteral("This can't be undone. Pinned items are kept."), QStringLiteral("Delete")))
        return false;
    m_services.store->clearUnpinned();
    return true;
}

// Each root is tried in search order, first with the flat file name, then with every "-" as a
// folder: "kde-foo" looks for "kde-foo.desktop", then "kde/foo.desktop". The first entry with a
// name that isn't empty wins; an unreadable, unparsable or nameless one lets the search go on.
QString ClipboardSettingsModel::desktopEntryName(const QString& id)
{
    if (id.isEmpty())
        return id;
    // Desktop-file ids put "-" where the entry sits in a subfolder.
    const QString relative = id + QStringLiteral(".desktop");
    const QString locale = AppIndex::Environment::current().locale;
    for (const QString& root : AppIndex::searchRoots()) {
        for (const QString& candidate : { relative, QString(relative).replace(u'-', u'/') }) {
            QFile file(root + u'/' + candidate);
            if (!file.exists() || !file.open(QIODevice::ReadOnly))
                continue;
            // Desktop entries are small; a huge file is no entry.
            if (const auto entry = DesktopEntry::parse(file.read(256 * 1024))) {
                if (const auto name = entry->localeString(QStringLiteral("Name"), locale); name && !name->isEmpty())
                    return *name;
            }
        }
    }
    return id;
}
