#pragma once

#include "LauncherCore/Results/ActionOutcome.h"

#include <QKeyCombination>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One thing a result row can do. Each action built gets a fresh id; copies share it.
struct ItemAction {
    ItemAction(QString title, std::optional<QKeyCombination> shortcut, QString icon, std::function<ActionOutcome()> perform,
               bool isDestructive = false)
        : title(std::move(title)), shortcut(std::move(shortcut)), icon(std::move(icon)),
          isDestructive(isDestructive), perform(std::move(perform))
    {
    }

    QUuid id = QUuid::createUuid();
    QString title;
    // The panel key shown beside the title (PanelKeys); a chord also runs the action.
    std::optional<QKeyCombination> shortcut;
    // Symbol name shown beside the title.
    QString icon;
    bool isDestructive = false;
    // Runs on the GUI thread.
    std::function<ActionOutcome()> perform;
};
