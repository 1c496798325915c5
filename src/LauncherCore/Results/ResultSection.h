#pragma once

#include "LauncherCore/Results/ResultItem.h"

#include <QList>
#include <QString>

#include <optional>

// A group of rows under one heading (no heading when `title` is absent).
struct ResultSection {
    QString id;
    std::optional<QString> title;
    QList<ResultItem> items;
};
