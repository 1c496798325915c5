#pragma once

#include <QByteArray>
#include <QList>

#include <expected>
#include <functional>

// Tells which entries of watched folders to look at again. A change is a hint, never a fact: the
// entry it names is read from disk when the change is handled. Watches may be added from any
// thread; changes are reported on the thread that made the watcher.
class FolderWatcher {
public:
    enum class WatchError {
        limitReached, // the system allows no more watches: the folder has to be walked instead
        failed,
    };

    struct Change {
        enum class Type { changed, removed, movedFrom, movedTo, folderGone };
        int watch = -1;
        Type type = Type::changed;
        quint32 cookie = 0; // the same for the two halves of one rename
        QByteArray name;    // empty for folderGone
    };

    virtual ~FolderWatcher() = default;

    // Watches one folder (not what is below it); watching a folder again gives the same watch.
    virtual std::expected<int, WatchError> watch(const QByteArray& folder) = 0;
    virtual void unwatch(int watch) = 0;

    std::function<void(const QList<Change>& changes)> onChanges;
    // Changes were lost: whatever was watched has to be read again.
    std::function<void()> onLost;
};
