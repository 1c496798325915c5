/*
 * Redirects the home folders by rewriting environment variables, which this process and the
 * children it starts later both see. An instance saves the old values, moves them to its own
 * folder, and puts them back when it ends. installForProcess has to run before the first instance,
 * since it settles where the settings file lives.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QList<QByteArray>& homeVariables()
{
    static const QList<QByteArray> names { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                           "XDG_STATE_HOME" };
    return names;
}

void pointHomeAt(const QString& root)
{
    const QHash<QByteArray, QString> folders {
        { "HOME", root },
        { "XDG_CONFIG_HOME", root + QStringLiteral("/.config") },
        { "XDG_DATA_HOME", root + QStringLiteral("/.local/share") },
        { "XDG_CACHE_HOME", root + QStringLiteral("/.cache") },
        { "XDG_STATE_HOME", root + QStringLiteral("/.local/state") },
    };
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        QDir().mkpath(it.value());
        qputenv(it.key().constData(), it.value().toUtf8());
    }
}

} // namespace

TempHome::TempHome()
{
    // Saved first, because pointHomeAt overwrites these same variables.
    for (const QByteArray& name : homeVariables())
        m_saved.insert(name, qgetenv(name.constData()));
    pointHomeAt(m_dir.path());
    QSettings().clear();
}

TempHome::~TempHome()
{
    // Cleared at both ends, since the settings file is shared by the tests of the process.
    QSettings().clear();
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        qputenv(it.key().constData(), it.value());
}

QString TempHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/.local/share");
}

QString TempHome::configHome() const
{
    return m_dir.path() + QStringLiteral("/.config");
}

QString TempHome::launcherData() const
{
    return dataHome() + QStringLiteral("/Vantrel Launcher");
}

void TempHome::installForProcess()
{
    // Static, so the folder lasts until the process exits.
    static QTemporaryDir processHome;
    pointHomeAt(processHome.path());
    // QSettings fixes its folder on first use: use it now, before a test's home moves HOME.
    QSettings(QStringLiteral("vantrel"), QStringLiteral("com.vantrel.launcher")).fileName();
}
