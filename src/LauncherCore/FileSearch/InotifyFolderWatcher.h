#pragma once

#include "LauncherCore/FileSearch/FolderWatcher.h"

#include <QSet>

#include <memory>
#include <mutex>

class QSocketNotifier;

// Folder watches through inotify. `watchLimit` caps the watches below the system's own limit
// (fs.inotify.max_user_watches); 0 leaves only the system's.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    explicit InotifyFolderWatcher(int watchLimit = 0);
    ~InotifyFolderWatcher() override;

    std::expected<int, WatchError> watch(const QByteArray& folder) override;
    void unwatch(int watch) override;

    bool isValid() const { return m_fd >= 0; }

private:
    void readEvents();

    int m_fd = -1;
    int m_watchLimit = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::mutex m_mutex;
    QSet<int> m_watches;
};
