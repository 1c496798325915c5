#pragma once

#include "LauncherCore/Launcher/LauncherActions.h"
#include "LauncherCore/Results/ResultItem.h"

#include <QString>
#include <QStringList>

// The subtitle of a row this desktop cannot perform.
inline const QString notAvailableText = QStringLiteral("Not available on this desktop");

// A row the desktop cannot perform keeps its place, so searching for it still finds it; running
// it only says what is missing ("<title> needs <needs>.") and changes nothing.
ResultItem unavailableRow(const LauncherHandle& model, const QString& id, const QString& title, ItemIcon icon,
    const QString& kind, QStringList keywords, const QString& needs);
