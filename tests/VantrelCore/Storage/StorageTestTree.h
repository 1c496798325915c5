#pragma once

#include "VantrelCore/Storage/DiskScanner.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// A folder tree on disk for the storage tests; paths are given relative to its root.
class StorageTestTree {
    Q_DISABLE_COPY(StorageTestTree)
public:
    StorageTestTree() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755); }
    // Folders made unreadable are opened again, so the tree can be removed.
    ~StorageTestTree()
    {
        for (const QString& relative : m_closed)
            ::chmod(bytes(relative).constData(), 0755);
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    QByteArray bytes(const QString& relative) const { return StoragePath::toBytes(path(relative)); }

    void folder(const QString& relative, mode_t mode = 0755) const
    {
        const QStringList parts = relative.split(u'/');
        QString current;
        for (const QString& part : parts) {
            current += current.isEmpty() ? part : u'/' + part;
            ::mkdir(bytes(current).constData(), 0755);
        }
        ::chmod(bytes(relative).constData(), mode);
        if ((mode & 0500) != 0500)
            m_closed.append(relative);
    }

    // Writes `size` bytes of non-zero data, so every block is allocated.
    void file(const QString& relative, qint64 size = 1) const
    {
        const qsizetype slash = relative.lastIndexOf(u'/');
        if (slash > 0)
            folder(relative.first(slash));
        const int fd = ::open(bytes(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray chunk(64 * 1024, 'x');
        for (qint64 left = size; left > 0; left -= chunk.size())
            (void)::write(fd, chunk.constData(), size_t(std::min<qint64>(left, chunk.size())));
        ::close(fd);
    }

    void symlink(const QString& relative, const QString& target) const
    {
        (void)::symlink(StoragePath::toBytes(target).constData(), bytes(relative).constData());
    }

    void hardLink(const QString& relative, const QString& existing) const
    {
        (void)::link(bytes(existing).constData(), bytes(relative).constData());
    }

private:
    QTemporaryDir m_dir;
    mutable QStringList m_closed;
};

struct ScanRun {
    QList<ScanEvent> events;
    std::optional<VantrelError> error;
    bool cancelled = false;

    const ScanSnapshot* snapshot() const
    {
        return events.isEmpty() ? nullptr : events.last().completedSnapshot();
    }
    QList<ScanProgress> progress() const
    {
        QList<ScanProgress> result;
        for (const ScanEvent& event : events) {
            if (const ScanProgress* p = event.progressValue())
                result.append(*p);
        }
        return result;
    }
    qsizetype issueEvents() const
    {
        return std::count_if(events.cbegin(), events.cend(), [](const ScanEvent& e) { return e.issueValue(); });
    }
};

// The walk on this thread, as the stream's worker runs it.
inline ScanRun scanNow(const QString& root)
{
    ScanRun run;
    const auto result = DiskScanner::performScan(ScanScope(root),
        [&run](ScanEvent event) { run.events.append(std::move(event)); }, [] { return false; });
    if (!result)
        run.error = result.error();
    else
        run.cancelled = *result == DiskScanner::Outcome::cancelled;
    return run;
}

inline void dropToNobody()
{
    constexpr gid_t nobodyGroup = 65534;
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0) {
        std::fprintf(stderr, "could not drop privileges\n");
        std::_Exit(2);
    }
}

// Runs `check` as an ordinary user: when the tests run as root, in a child process that drops to
// "nobody" first (the child runs the test from its start, so it builds its own tree), so that
// unreadable folders really are unreadable. `check` returns "" or what went wrong.
inline void expectAsOrdinaryUser(const std::function<std::string()>& check)
{
    if (::geteuid() != 0) {
        EXPECT_EQ(check(), "");
        return;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto dropAndCheck = [&] {
        dropToNobody();
        const std::string failure = check();
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::_Exit(failure.empty() ? 0 : 1);
    };
    EXPECT_EXIT(dropAndCheck(), ::testing::ExitedWithCode(0), "");
}
