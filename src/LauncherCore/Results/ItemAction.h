#pragma once

#include "LauncherCore/Results/ActionOutcome.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One thing a result row can do. Each action built gets a fresh id; copies share it.
struct ItemAction {
    ItemAction(QString title, std::optional<QString> shortcut, QString icon, std::function<ActionOutcome()> perform,
               bool isDestructive = false)
        : title(std::move(title)), shortcut(std::move(shortcut)), icon(std::move(icon)),
          isDestructive(isDestructive), perform(std::move(perform))
    {
    }

    QUuid id = QUuid::createUuid();
    QString title;
    // A key label ("↩", "⌘↩", "⌘⇧C"); a Command or Control chord also runs the action.
    std::optional<QString> shortcut;
    // Symbol name shown beside the title.
    QString icon;
    bool isDestructive = false;
    // Runs on the GUI thread.
    std::function<ActionOutcome()> perform;
};
