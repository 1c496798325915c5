#pragma once

#include "LauncherCore/Results/ItemAction.h"
#include "LauncherCore/Results/ItemIcon.h"
#include "LauncherCore/Results/ResultDetail.h"

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One row of the results list. `id` is stable across rebuilds: usage is recorded under it and the
// selection follows it. The first action runs on Return, the second on Command-Return.
struct ResultItem {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    ItemIcon icon = ItemIcon::symbol(QString(), QString());
    QString kind;
    std::optional<QString> accessory;
    // A global shortcut the row stands for, drawn as key caps in place of `accessory`.
    struct AccessoryKeys {
        QKeyCombination keys;
        bool isAvailable = true; // false while another program holds it
    };
    std::optional<AccessoryKeys> accessoryKeys;
    QStringList keywords;
    QList<ItemAction> actions;
    std::optional<ResultDetail> detail;
    // False for a row this desktop cannot perform: it keeps its place, ranks below the rows that
    // can work, and its action only says what is missing.
    bool isAvailable = true;
};
