/*
 * Shows the script folder as a path and a list of rows, and turns failures into one problem text.
 * choose stores a folder and then calls reload, which checks it, refills the rows and signals the
 * header's new count. checkFolder only sets the problem; clearing it is left to its callers,
 * reload and openFolder. Both services are optional functions, tested before they are called.
 */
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
    // The slash keeps a sibling apart: with home /home/ann, /home/ann/bin becomes ~/bin, while
    // /home/annex stays whole.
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

bool ScriptSettingsModel::checkFolder()
{
    const bool exists = QFileInfo(m_preferences.scriptsFolder()).isDir();
    if (!exists)
        setFolderProblem(QStringLiteral("Folder not found. Choose another one, or create it and press Reload."));
    return exists;
}

void ScriptSettingsModel::setFolderProblem(const QString& problem)
{
    if (problem == m_folderProblem)
        return;
    m_folderProblem = problem;
    emit folderProblemChanged();
}

void ScriptSettingsModel::reload()
{
    if (checkFolder())
        setFolderProblem({});
    QList<LabelledRowList::Row> rows;
    // Loads even when the check failed, so the old rows are replaced rather than left from the
    // previous folder.
    for (const ScriptCommand& command : ScriptCommand::load(m_preferences.scriptsFolder())) {
        const QString path = command.url.toLocalFile();
        rows.append({ path, command.title, QFileInfo(path).fileName(), true });
    }
    m_commands.setRows(rows);
    emit commandsChanged();
}

void ScriptSettingsModel::openFolder()
{
    if (!checkFolder())
        return;
    // Stands as the answer when no openFolder service was given.
    std::expected<void, QString> opened = std::unexpected(QStringLiteral("Nothing on this desktop can show folders."));
    if (m_services.openFolder)
        opened = m_services.openFolder(m_preferences.scriptsFolder());
    setFolderProblem(opened ? QString() : opened.error());
}

void ScriptSettingsModel::choose()
{
    const std::optional<QString> chosen = m_services.chooseFolder ? m_services.chooseFolder() : std::nullopt;
    // Cancelling leaves the folder, the rows and the problem as they were.
    if (!chosen || chosen->isEmpty())
        return;
    m_preferences.setScriptsFolder(*chosen);
    reload();
}
