#include "LauncherCore/Storage/JSONFileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace JSONFileStoreDetail {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void keepBrokenCopy(const QString& path, const QByteArray& contents)
{
    // One copy per distinct broken content: "x.json.broken", then "x.json.broken.1", ...
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = path + QStringLiteral(".broken") + (attempt ? QStringLiteral(".%1").arg(attempt) : QString());
        QFile existing(candidate);
        if (existing.exists()) {
            if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents)
                return;
            continue;
        }
        QFile::copy(path, candidate);
        return;
    }
}

namespace {

// Makes saved files survive a power cut off the calling thread: a save returns once the new file
// is in place for every reader, and its data and its folder entry reach the disk a moment later.
// Waiting for the disk on every keystroke of a settings field would stall the window.
class DiskFlusher {
public:
    static DiskFlusher& shared()
    {
        static DiskFlusher flusher;
        return flusher;
    }

    void flushLater(const QString& path)
    {
        const std::lock_guard lock(m_mutex);
        m_pending.insert(QFile::encodeName(path).toStdString());
        m_wake.notify_one();
    }

    void flushNow()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_pending.empty() && !m_busy; });
    }

    ~DiskFlusher()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_wake.notify_one();
        }
        m_thread.join();
    }

private:
    DiskFlusher() : m_thread([this] { run(); }) {}

    static void sync(const std::string& path, int flags)
    {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        if (fd < 0)
            return; // gone or replaced since: its successor is queued too
        if (::fdatasync(fd) != 0)
            qWarning("Vantrel: couldn't flush %s to the disk: %s", path.c_str(), std::strerror(errno));
        ::close(fd);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
            if (m_pending.empty() && m_stop)
                return;
            const std::set<std::string> files = std::exchange(m_pending, {});
            m_busy = true;
            lock.unlock();
            std::set<std::string> folders;
            for (const std::string& file : files) {
                sync(file, O_RDONLY);
                folders.insert(std::filesystem::path(file).parent_path().string());
            }
            for (const std::string& folder : folders)
                sync(folder, O_RDONLY | O_DIRECTORY);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::set<std::string> m_pending;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& contents)
{
    const QString name = QFileInfo(path).fileName();
    const auto failed = [&](const QString& reason) {
        return std::unexpected(QStringLiteral("Couldn't save %1: %2").arg(name, reason));
    };
    // A symbolic link keeps pointing at the file it names, which is replaced.
    QString target = path;
    if (const QFileInfo link(path); link.isSymLink())
        target = link.symLinkTarget();
    const QFileInfo existing(target);
    if (existing.isDir())
        return failed(QStringLiteral("Filename refers to a directory"));

    // Written beside the file and renamed over it, so a reader sees the old or the new whole.
    QTemporaryFile file(existing.absolutePath() + QStringLiteral("/.") + existing.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return failed(file.errorString());
    if (existing.exists())
        file.setPermissions(existing.permissions());
    if (file.write(contents) != contents.size() || !file.flush())
        return failed(file.errorString());
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
    DiskFlusher::shared().flushLater(target);
    return {};
}

void flushToDisk()
{
    DiskFlusher::shared().flushNow();
}

} // namespace JSONFileStoreDetail
