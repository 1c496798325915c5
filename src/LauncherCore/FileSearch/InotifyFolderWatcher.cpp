/*
 * Turns inotify events for watched folders into batches of changes. watch() and unwatch() keep
 * m_watches, the descriptors in force, in step with the kernel under m_mutex. The socket notifier
 * wakes readEvents(), which drains the descriptor, handles events in the order read, and hands
 * them to onChanges in one call, followed by onLost if the kernel's queue overflowed. The
 * callbacks run without the mutex held, so they may call watch() or unwatch().
 */
#include "LauncherCore/FileSearch/InotifyFolderWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Creations, deletions, renames and writes inside the folder; the folder's own end is reported
// by IN_IGNORED, which comes unasked.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY
                               | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// With the 64 KiB buffer this bounds one turn to 1 MiB of events.
constexpr int maxReadsPerTurn = 16;

} // namespace

InotifyFolderWatcher::InotifyFolderWatcher(int watchLimit)
    : m_watchLimit(watchLimit)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    // Made only with a valid descriptor; after a failed init there is no notifier and watch()
    // answers `failed`.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

InotifyFolderWatcher::~InotifyFolderWatcher()
{
    // The notifier goes first, so it never listens on a closed descriptor number that the system
    // may hand out again.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<int, FolderWatcher::WatchError> InotifyFolderWatcher::watch(const QByteArray& folder)
{
    if (m_fd < 0)
        return std::unexpected(WatchError::failed);
    std::lock_guard lock(m_mutex);
    const int watch = ::inotify_add_watch(m_fd, folder.constData(), watchMask);
    if (watch < 0)
        return std::unexpected(errno == ENOSPC ? WatchError::limitReached : WatchError::failed);
    // inotify returns the same descriptor for a folder already watched, so watching it again
    // neither counts against the cap nor fails at it.
    if (!m_watches.contains(watch)) {
        if (m_watchLimit > 0 && m_watches.size() >= m_watchLimit) {
            ::inotify_rm_watch(m_fd, watch);
            return std::unexpected(WatchError::limitReached);
        }
        m_watches.insert(watch);
    }
    return watch;
}

void InotifyFolderWatcher::unwatch(int watch)
{
    std::lock_guard lock(m_mutex);
    // A descriptor already dropped by IN_IGNORED is no longer in the set, so the kernel is not
    // asked to remove it twice.
    if (m_watches.remove(watch))
        ::inotify_rm_watch(m_fd, watch);
}

void InotifyFolderWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    QList<Change> changes;
    bool lost = false;
    // A flood is read in turns, so the thread's other work is not held up; the rest wakes it again.
    for (int reads = 0; reads < maxReadsPerTurn; ++reads) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            // Events vary in length: the header plus `len` bytes of name. The offset moves on
            // before any `continue`, or the loop would stay on the same event.
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                lost = true;
                continue;
            }
            Change change;
            change.watch = event->wd;
            change.cookie = event->cookie;
            if (event->mask & IN_IGNORED) {
                std::lock_guard lock(m_mutex);
                m_watches.remove(event->wd);
                change.type = Change::Type::folderGone;
            } else if (event->len == 0) {
                continue; // the folder itself changed: its entries say more
            } else {
                // `len` counts the null padding after the name, so the name's end is found by
                // strlen.
                change.name = QByteArray(event->name, qsizetype(std::strlen(event->name)));
                if (event->mask & IN_MOVED_FROM)
                    change.type = Change::Type::movedFrom;
                else if (event->mask & IN_MOVED_TO)
                    change.type = Change::Type::movedTo;
                else if (event->mask & IN_DELETE)
                    change.type = Change::Type::removed;
            }
            // Writes come many to a file; one look at it is enough.
            if (change.type == Change::Type::changed && !changes.isEmpty()) {
                // Only neighbours are merged: writes to a, a, b, a are reported as a, b, a, which
                // keeps their order among other changes.
                const Change& last = changes.constLast();
                if (last.type == Change::Type::changed && last.watch == change.watch && last.name == change.name)
                    continue;
            }
            changes.append(std::move(change));
        }
    }
    if (!changes.isEmpty() && onChanges)
        onChanges(changes);
    if (lost && onLost)
        onLost();
}
