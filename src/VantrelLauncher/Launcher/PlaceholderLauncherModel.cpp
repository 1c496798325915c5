/*
 * Keeps mode, query and focus token, and signals the view when they change.
 */
#include "VantrelLauncher/Launcher/PlaceholderLauncherModel.h"

void PlaceholderLauncherModel::prepareForShow(const LauncherMode& mode)
{
    const bool changed = !(mode == m_mode);
    m_mode = mode;
    if (changed)
        emit modeChanged();
    // Done even when the mode is unchanged, so each showing asks for the keyboard again.
    focusField();
}

void PlaceholderLauncherModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

void PlaceholderLauncherModel::focusField()
{
    // Counting up makes every request a new value, so repeated ones still reach bindings.
    ++m_fieldToken;
    emit fieldTokenChanged();
}

void PlaceholderLauncherModel::close()
{
    if (m_close)
        m_close();
}
