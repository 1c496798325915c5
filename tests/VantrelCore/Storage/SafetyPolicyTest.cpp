/*
 * Checks the rules that decide whether an item may be touched: path cleaning, blocked places, risk
 * levels, and the validation of a record against the file system. The first tests compare paths
 * with expected answers; the later ones build a real tree, record the identity of its items,
 * change the tree and validate the old records again. A record thus stands for what was seen
 * earlier, and validation must notice when the disk no longer agrees. The mount test needs rights
 * to mount and skips itself otherwise.
 */
#include "VantrelCore/Storage/SafetyPolicy.h"

#include "StorageTestTree.h"

#include <QDir>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

// Records device and inode as a scan would have seen them. lstat does not follow a link in the
// last component, so a link gets its own identity. A path that does not exist leaves the identity
// unset.
FileRecord recordOf(const QString& path)
{
    FileRecord r;
    r.path = path;
    struct stat status {};
    if (::lstat(StoragePath::toBytes(path).constData(), &status) == 0)
        r.identity = FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };
    return r;
}

// Returns nullopt when the record is accepted, otherwise the text of the refusal, so one
// comparison covers both outcomes.
std::optional<QString> validationMessage(const FileRecord& record)
{
    const auto result = SafetyPolicy::validate(record);
    return result ? std::nullopt : std::optional(result.error().description());
}

} // namespace

TEST(SafetyPolicyTest, CanonicalPaths)
{
    // "/a/./b/../c" loses the dot and then "b" with its "..", leaving "/a/c". A ".." at the root
    // stays at the root, and a path that does not start with a slash has no canonical form.
    const struct {
        const char* given;
        std::optional<QString> canonical;
    } cases[] = {
        { "/home/a//b", "/home/a/b" },
        { "///usr", "/usr" },
        { "/usr/", "/usr" },
        { "/a/./b/../c", "/a/c" },
        { "/../..", "/" },
        { "relative/path", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafetyPolicy::canonicalPath(c.given), c.canonical) << c.given;
}

TEST(SafetyPolicyTest, BlockedPathsAndRisk)
{
    // Home and messages are taken from the policy at run time, so the table holds for whichever
    // account runs it.
    const QString home = SafetyPolicy::homePath();
    const QString root = SafetyPolicy::blockedRootMessage();
    const QString system = SafetyPolicy::systemFolderMessage();
    const QString trash = SafetyPolicy::protectedContentMessage();
    // A missing reason does not mean a harmless item: .ssh keys or .zshrc are not blocked but
    // carry high risk. Paths are cleaned before they are judged, so home + "/x/.." is blocked as
    // home itself. System folders match whole components, hence /usrx and /libx are not blocked.
    // The .app suffix is case sensitive, as Tool.APP is normal.
    const struct {
        QString path;
        std::optional<QString> reason;
        RiskLevel risk;
    } cases[] = {
        { "/", root, RiskLevel::blocked },
        { "///", root, RiskLevel::blocked },
        { "/home", root, RiskLevel::blocked },
        { "/media", root, RiskLevel::blocked },
        { "/mnt/", root, RiskLevel::blocked },
        { "/tmp", root, RiskLevel::blocked },
        { home, root, RiskLevel::blocked },
        { home + "/", root, RiskLevel::blocked },
        { home + "/x/..", root, RiskLevel::blocked },
        { SafetyPolicy::resolvedHomePath(), root, RiskLevel::blocked },
        { "/proc", root, RiskLevel::blocked }, // a mount point
        { "///usr", system, RiskLevel::blocked },
        { "/usr/local/bin/tool", system, RiskLevel::blocked },
        { "/etc/passwd", system, RiskLevel::blocked },
        { "/var/tmp/file", system, RiskLevel::blocked },
        { "/lib64", system, RiskLevel::blocked },
        { "/libx", std::nullopt, RiskLevel::normal },
        { "/usrx/file", std::nullopt, RiskLevel::normal },
        { SafetyPolicy::homeTrashPath(), trash, RiskLevel::blocked },
        { SafetyPolicy::homeTrashPath() + "/files/a.txt", trash, RiskLevel::blocked },
        { "/media/ann/Disk/.Trash-1000/files/a", trash, RiskLevel::blocked },
        { "/data/.Trash/1000", trash, RiskLevel::blocked },
        { "/data/.snapshots/12/snapshot", trash, RiskLevel::blocked },
        { "/data/timeshift/snapshots/x", trash, RiskLevel::blocked },
        { SafetyPolicy::programPath(), SafetyPolicy::ownProgramMessage(), RiskLevel::blocked },
        { home + "/.ssh/id_ed25519", std::nullopt, RiskLevel::high },
        { home + "/.local/share/keyrings", std::nullopt, RiskLevel::high },
        { home + "/.zshrc", std::nullopt, RiskLevel::high },
        { "/data/x/.hidden", std::nullopt, RiskLevel::high },
        { "/data/Tool.app", std::nullopt, RiskLevel::high },
        { "/data/Tool.APP", std::nullopt, RiskLevel::normal },
        { home + "/Applications/Tool.AppImage", std::nullopt, RiskLevel::caution },
        { home + "/Documents/report.pdf", std::nullopt, RiskLevel::normal },
        { "/media/ann/Disk/photo.jpg", std::nullopt, RiskLevel::normal },
    };
    for (const auto& c : cases) {
        // Reason and risk are asked for separately, and both must agree on what is blocked.
        EXPECT_EQ(SafetyPolicy::blockedReason(c.path), c.reason) << c.path.toStdString();
        EXPECT_EQ(SafetyPolicy::risk(c.path), c.risk) << c.path.toStdString();
    }
}

TEST(SafetyPolicyTest, ValidationRefusesLinkedVanishedAndReplacedItems)
{
    StorageTestTree tree;
    tree.file("real/file.txt", 10);
    tree.file("real/replaced.txt", 10);
    tree.symlink("linked", tree.path("real"));
    tree.symlink("real/link.txt", tree.path("real/file.txt"));
    // The link is in the middle of the path, so lstat passes through it and records the identity
    // of the real file. Identity alone would match, and it is the link check that has to refuse.
    const FileRecord through = recordOf(tree.path("linked/file.txt"));
    const FileRecord link = recordOf(tree.path("real/link.txt"));
    FileRecord noIdentity = recordOf(tree.path("real/file.txt"));
    noIdentity.identity.reset();
    // Has to be recorded before the rename below, so that it keeps the inode of the old file.
    const FileRecord replaced = recordOf(tree.path("real/replaced.txt"));
    // The replacement exists next to the old file before it is renamed over it, so the two are
    // sure to have different inodes. Deleting and recreating the file could reuse the same number.
    tree.file("real/replacement.txt", 10);
    ::rename(tree.bytes("real/replacement.txt").constData(), tree.bytes("real/replaced.txt").constData());
    const FileRecord vanished = recordOf(tree.path("real/gone.txt"));
    // Carries a real identity but points to a missing path, which shows that a vanished item is
    // reported as such with or without an identity.
    FileRecord vanishedWithIdentity = recordOf(tree.path("real/file.txt"));
    vanishedWithIdentity.path = tree.path("real/gone.txt");

    EXPECT_EQ(validationMessage(recordOf(tree.path("real/file.txt"))), std::nullopt);
    // An untidy spelling of an existing path is accepted just like the clean one.
    EXPECT_EQ(validationMessage(recordOf(tree.path("real//./file.txt"))), std::nullopt);
    EXPECT_EQ(validationMessage(through), SafetyPolicy::symbolicLinkMessage());
    EXPECT_EQ(validationMessage(link), SafetyPolicy::symbolicLinkMessage());
    // Without an identity nothing proves that this is still the scanned item, so it is refused as
    // changed.
    EXPECT_EQ(validationMessage(noIdentity), SafetyPolicy::changedMessage());
    EXPECT_EQ(validationMessage(replaced), SafetyPolicy::changedMessage());
    EXPECT_EQ(validationMessage(vanished), SafetyPolicy::vanishedMessage());
    EXPECT_EQ(validationMessage(vanishedWithIdentity), SafetyPolicy::vanishedMessage());
    // The kinds differ too: a link breaks a safety rule, whereas a replaced file is merely out of
    // date.
    EXPECT_EQ(SafetyPolicy::validate(link).error().kind, VantrelError::Kind::safetyViolation);
    EXPECT_EQ(SafetyPolicy::validate(replaced).error().kind, VantrelError::Kind::staleItem);
    EXPECT_EQ(validationMessage(recordOf(QStringLiteral("/usr/bin"))), SafetyPolicy::systemFolderMessage());
    EXPECT_TRUE(SafetyPolicy::containsSymbolicLink(tree.path("linked/file.txt")));
    // The missing tail must not end the search early, since the link sits above it.
    EXPECT_TRUE(SafetyPolicy::containsSymbolicLink(tree.path("linked/missing/deeper")));
    EXPECT_FALSE(SafetyPolicy::containsSymbolicLink(tree.path("real/missing/deeper")));
}

TEST(SafetyPolicyTest, EveryMountPointIsBlocked)
{
    StorageTestTree tree;
    tree.folder("mounted");
    tree.file("mounted/file.txt", 10);
    // Mounts a small memory file system over the folder, which hides the file created there
    // before.
    if (::mount("vantrel-test", tree.bytes("mounted").constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting needs root and a mount namespace that allows it";
    // Declared after the tree, so the unmount runs before the tree is destroyed. MNT_DETACH lets
    // it succeed even if something still uses the mount.
    const auto unmount = qScopeGuard([&] { ::umount2(tree.bytes("mounted").constData(), MNT_DETACH); });
    // The mount table is read at most a second ago.
    QThread::msleep(1100);
    // A folder with an ordinary name is blocked purely because it is a mount point, also when
    // written with a trailing slash.
    EXPECT_EQ(SafetyPolicy::blockedReason(tree.path("mounted")), SafetyPolicy::blockedRootMessage());
    EXPECT_EQ(SafetyPolicy::blockedReason(tree.path("mounted/")), SafetyPolicy::blockedRootMessage());
    EXPECT_EQ(validationMessage(recordOf(tree.path("mounted"))), SafetyPolicy::blockedRootMessage());
    tree.file("mounted/inside.txt", 10);
    // The block covers the mount point itself, not what lies on the mounted volume.
    EXPECT_EQ(validationMessage(recordOf(tree.path("mounted/inside.txt"))), std::nullopt);
}
