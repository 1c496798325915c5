/*
 * Checks what ScanSnapshot::removing() leaves behind when items are taken out of a snapshot: the
 * remaining records, the sizes of the folders above the removed items, and the issues. A small
 * disk tree with sizes that add up serves as the source, and each case compares the result with a
 * full map from path to size. Further tests cover a request that matches nothing and sizes that do
 * not add up or would overflow.
 */
#include "VantrelCore/Storage/ScanSnapshot.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QMap>

#include <limits>

#include <gtest/gtest.h>

namespace {

// A hard-link duplicate is passed with its allocated size but an aggregate of 0, since its bytes
// are already counted at the other name.
FileRecord record(const QString& path, FileKind kind, qint64 allocated, qint64 aggregate, bool duplicate = false)
{
    FileRecord r;
    r.id = QUuid::createUuid();
    r.path = path;
    // The disk root has no folder above it, so its parent stays unset, and the whole path serves
    // as its name.
    if (path != u"/")
        r.parentPath = StoragePath::parent(path);
    r.name = path == u"/" ? path : StoragePath::lastComponent(path);
    r.kind = kind;
    r.allocatedBytes = allocated;
    r.aggregateAllocatedBytes = aggregate;
    r.isHardLinkDuplicate = duplicate;
    return r;
}

// A whole-disk snapshot as the scanner would leave it:
//   /            4 + 1000 + 26 = 1030 (own 4)
//   /a           1000 (own 4): /a/b (300: own 4, /a/b/f 296), /a/bc 200, /a/dup (dup of /a/bc), /a/c (496)
//   /a/c         own 4 + /a/c/x 492
//   /z           26 (own 4 + /z/f 22)
ScanSnapshot diskSnapshot()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Issues need no record of their own: /a/bcd and /z/q have none. /a/bcd starts with the same
    // letters as /a/b without lying inside it, so matching paths by plain prefix would lose it.
    return ScanSnapshot(QUuid::createUuid(), ScanScope("/"), now, now,
        {
            record("/", FileKind::directory, 4, 1030),
            record("/a", FileKind::directory, 4, 1000),
            record("/a/b", FileKind::directory, 4, 300),
            record("/a/b/f", FileKind::file, 296, 296),
            record("/a/bc", FileKind::file, 200, 200),
            record("/a/c", FileKind::directory, 4, 496),
            record("/a/c/x", FileKind::file, 492, 492),
            record("/a/dup", FileKind::file, 200, 0, true),
            record("/z", FileKind::directory, 4, 26),
            record("/z/f", FileKind::file, 22, 22),
        },
        { { "/a/b/f", "unreadable" }, { "/a/bcd", "unreadable" }, { "/z/q", "unreadable" } });
}

// One comparison of these maps shows both which records are left and what size each has.
QMap<QString, qint64> sizes(const ScanSnapshot& snapshot)
{
    QMap<QString, qint64> result;
    for (const FileRecord& r : snapshot.records())
        result.insert(r.path, r.aggregateAllocatedBytes);
    return result;
}

} // namespace

TEST(SnapshotPruningTest, RemovedItemsLeaveWithTheirSizesAndIssues)
{
    // Removing /a/b takes its 300 bytes from /a and from the root: 1000 becomes 700 and 1030
    // becomes 730. If /a/b/f counted again, /a would end at 404. In the case of two folders, 492
    // bytes leave /a/c, /a and the root, and 22 leave /z and the root: 1030 - 492 - 22 = 516. The
    // path without a record changes nothing.
    const struct {
        const char* what;
        QSet<QString> remove;
        QMap<QString, qint64> expected;
        QStringList issues;
    } cases[] = {
        { "a folder and a file inside it count once",
            { "/a/b", "/a/b/f" },
            { { "/", 730 }, { "/a", 700 }, { "/a/bc", 200 }, { "/a/c", 496 }, { "/a/c/x", 492 }, { "/a/dup", 0 }, { "/z", 26 }, { "/z/f", 22 } },
            { "/a/bcd", "/z/q" } },
        { "a sibling whose name starts alike stays",
            { "/a/b" },
            { { "/", 730 }, { "/a", 700 }, { "/a/bc", 200 }, { "/a/c", 496 }, { "/a/c/x", 492 }, { "/a/dup", 0 }, { "/z", 26 }, { "/z/f", 22 } },
            { "/a/bcd", "/z/q" } },
        { "a hard-link duplicate frees nothing",
            { "/a/dup" },
            { { "/", 1030 }, { "/a", 1000 }, { "/a/b", 300 }, { "/a/b/f", 296 }, { "/a/bc", 200 }, { "/a/c", 496 }, { "/a/c/x", 492 }, { "/z", 26 }, { "/z/f", 22 } },
            { "/a/b/f", "/a/bcd", "/z/q" } },
        { "files in two folders",
            { "/a/c/x", "/z/f", "/not/there" },
            { { "/", 516 }, { "/a", 508 }, { "/a/b", 300 }, { "/a/b/f", 296 }, { "/a/bc", 200 }, { "/a/c", 4 }, { "/a/dup", 0 }, { "/z", 4 } },
            { "/a/b/f", "/a/bcd", "/z/q" } },
        { "the disk root", { "/" }, {}, {} },
    };
    const ScanSnapshot source = diskSnapshot();
    for (const auto& c : cases) {
        const ScanSnapshot pruned = source.removing(c.remove);
        EXPECT_NE(pruned, source) << c.what;
        EXPECT_EQ(sizes(pruned), c.expected) << c.what;
        QStringList issues;
        for (const ScanIssue& issue : pruned.issues())
            issues.append(issue.path);
        EXPECT_EQ(issues, c.issues) << c.what;
    }
    // The cases share one source, so removing() must leave it as it was.
    EXPECT_EQ(sizes(source).value("/"), 1030);
}

TEST(SnapshotPruningTest, NothingRecordedGivesTheSameSnapshot)
{
    const ScanSnapshot source = diskSnapshot();
    // An equal id shows that the same snapshot came back rather than a new one. The path
    // /a/b/nothing lies in a recorded folder but has no record itself, which is not enough to
    // count as a removal.
    EXPECT_EQ(source.removing({ "/missing", "/a/b/nothing" }).id(), source.id());
    EXPECT_EQ(source.removing({}).id(), source.id());
}

TEST(SnapshotPruningTest, ContainerNeverShrinksBelowItsOwnAllocation)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A hand-made snapshot whose folder claims less than its children.
    const ScanSnapshot source(QUuid::createUuid(), ScanScope("/d"), now, now,
        { record("/d", FileKind::directory, 8, 50), record("/d/big", FileKind::file, 400, 400) }, {});
    // Plain subtraction would give 50 - 400 = -350. The folder still occupies its own 8 bytes, so
    // that is the lowest its total can go.
    const ScanSnapshot pruned = source.removing({ "/d/big" });
    EXPECT_EQ(pruned.record("/d")->aggregateAllocatedBytes, 8);
    EXPECT_EQ(pruned.children(QStringLiteral("/d")).size(), 0);

    // Removed sizes that add up beyond the largest size do not wrap around to a small sum.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // In 64 bits the two largest sizes add up to -2, and the 12 bytes of the third file turn that
    // into 10. Subtracting such a wrapped sum would leave the folder at almost its full size
    // instead of 8, which is why the third file is there.
    const ScanSnapshot vast(QUuid::createUuid(), ScanScope("/d"), now, now,
        { record("/d", FileKind::directory, 8, most), record("/d/one", FileKind::file, most, most),
            record("/d/two", FileKind::file, most, most), record("/d/three", FileKind::file, 12, 12) },
        {});
    EXPECT_EQ(vast.removing({ "/d/one", "/d/two", "/d/three" }).record("/d")->aggregateAllocatedBytes, 8);
}
