#pragma once

#include "Platform/System/SystemActionError.h"

#include <QString>
#include <QStringList>

#include <expected>

// Empties the freedesktop.org trash cans of the user: the home trash and the per-user trash
// folders at the top of other mounted volumes.
class TrashCan {
public:
    // How much one emptying removed.
    struct Report {
        int itemsRemoved = 0;
    };

    // The trash folders of this user on the mounted volumes other than the home volume:
    // "$topdir/.Trash/$uid" (only when ".Trash" is a real sticky folder) and "$topdir/.Trash-$uid".
    static QStringList volumeTrashes();

    // Removes everything in "files" and "info" of each trash folder, and its "directorysizes"
    // cache. Links inside are removed, never followed; read-only folders inside are opened up so
    // they can go. Fails, after removing all it can, when any item stayed.
    static std::expected<Report, SystemActionError> empty(const QStringList& trashFolders);
};
