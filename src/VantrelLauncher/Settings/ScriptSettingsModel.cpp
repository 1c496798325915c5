#include "VantrelLauncher/Settings/ScriptSettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Scripts/ScriptCommand.h"

#include <QDir>
#include <QFileInfo>

ScriptSettingsModel::ScriptSettingsModel(Preferences& preferences, Services services, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_services(std::move(services))
    , m_commands(this)
{
    connect(&preferences, &Preferences::scriptsFolderChanged, this, &ScriptSettingsModel::folderChanged);
}

QString ScriptSettingsModel::folder() const
{
    const QString path = m_preferences.scriptsFolder();
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString ScriptSettingsModel::commandsHeader() const
{
    return QStringLiteral("Commands (%1)").arg(m_commands.count());
}

QString ScriptSettingsModel::example() const
{
    return ScriptCommand::example();
}

void ScriptSettingsModel::reload()
{
    QList<LabelledRowList::Row> rows;
    for (const ScriptCommand& command : ScriptCommand::load(m_preferences.scriptsFolder())) {
        const QString path = command.url.toLocalFile();
        rows.append({ path, command.title, QFileInfo(path).fileName(), true });
    }
    m_commands.setRows(rows);
    emit commandsChanged();
}

void ScriptSettingsModel::openFolder()
{
    if (m_services.openFolder)
        m_services.openFolder(m_preferences.scriptsFolder());
}

void ScriptSettingsModel::choose()
{
    const std::optional<QString> chosen = m_services.chooseFolder ? m_services.chooseFolder() : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return;
    m_preferences.setScriptsFolder(*chosen);
    reload();
}
