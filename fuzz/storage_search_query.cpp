/*
 * Turns fuzz bytes into a typed storage query, plans it, searches a small fixed snapshot with it
 * and traps as soon as a rule is broken. The snapshot is built from hand-written records on first
 * use and then shared by later inputs, so it has to stay unchanged between them. The plan is
 * checked on its own first, and then against what the search returns.
 */
#include "FuzzInput.h"

#include "VantrelCore/Storage/ScanSnapshot.h"
#include "VantrelCore/Storage/StorageSearchPlan.h"

namespace {

// Traps in every build, whereas assert() would vanish under NDEBUG.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

FileRecord record(const QString& path, FileKind kind, qint64 bytes, qint64 modifiedSeconds)
{
    FileRecord r;
    r.id = QUuid::createUuid();
    r.path = path;
    // The path needs a slash. "/h/Downloads" has its last one at 2, giving parent "/h" and name
    // "Downloads"; a slash at 0 also gives "/h".
    const qsizetype slash = path.lastIndexOf(u'/');
    r.parentPath = slash == 0 ? QStringLiteral("/h") : path.first(slash);
    r.name = path.mid(slash + 1);
    r.kind = kind;
    r.logicalBytes = r.allocatedBytes = r.aggregateAllocatedBytes = bytes;
    r.modifiedAt = FileTime(modifiedSeconds, 0);
    // A dot at 0 starts a hidden name and gives no extension; "Tool.app" gives "app" and "JPG" is
    // lowered to "jpg".
    const qsizetype dot = r.name.lastIndexOf(u'.');
    r.fileExtension = dot > 0 ? r.name.mid(dot + 1).toLower() : QString();
    r.isHidden = r.name.startsWith(u'.');
    return r;
}

const ScanSnapshot& snapshot()
{
    static const ScanSnapshot snapshot = [] {
        FileRecord root = record(QStringLiteral("/h"), FileKind::directory, 4096, 1'700'000'000);
        // record() gives "/h" itself as its parent, so the root's parent is cleared here.
        root.parentPath.reset();
        root.name = QStringLiteral("h");
        // The records include a size beyond signed 32 bits, names outside ASCII and a time one day
        // before 1970.
        return ScanSnapshot(QUuid::createUuid(), ScanScope(QStringLiteral("/h")), {}, {},
            { root, record(QStringLiteral("/h/Downloads"), FileKind::directory, 3'000'000'000, 1'600'000'000),
                record(QStringLiteral("/h/Downloads/annual report 2023.pdf"), FileKind::file, 2'000'000, 1'699'000'000),
                record(QStringLiteral("/h/Pictures/R\u00e9sum\u00e9 photo.JPG"), FileKind::file, 6'000'000, 1'500'000'000),
                record(QStringLiteral("/h/.cache/pip/wheel.whl"), FileKind::file, 700'000'000, 1'650'000'000),
                record(QStringLiteral("/h/Apps/Tool.app"), FileKind::package, 90'000'000, 1'690'000'000),
                record(QStringLiteral("/h/link"), FileKind::symbolicLink, 0, 0),
                record(QStringLiteral("/h/\u65e5\u672c\u8a9e.txt"), FileKind::file, 4096, -86'400) },
            {});
    }();
    return snapshot;
}

} // namespace

// Any typed text parses to a plan with sane bounds, the same each time, and a search with it
// returns at most the limit, and only records the plan scores.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fixed instant keeps the two plans below comparable and a failing input repeatable.
    static const QDateTime now(QDate(2025, 3, 10), QTime(15, 30), Qt::UTC);
    const QString text = fuzzText(data, size);
    const SearchQuery query(text);
    const StorageSearchPlan plan(query, now);
    const StorageSearchPlan again(query, now);
    check(plan.terms == again.terms && plan.extensions == again.extensions && plan.pathTerms == again.pathTerms
        && plan.minimumBytes == again.minimumBytes && plan.maximumBytes == again.maximumBytes);
    check(plan.minimumBytes >= 0);
    check(!plan.maximumBytes || *plan.maximumBytes >= 0);
    for (const QString& term : plan.terms)
        check(!term.isEmpty());
    for (const QString& token : StorageSearchPlan::tokenize(text))
        check(!token.isEmpty());

    // Smaller than the eight records, so broad queries can reach the limit.
    constexpr qsizetype limit = 4;
    const QList<FileRecord> found = snapshot().search(query, limit);
    check(found.size() <= limit);
    for (const FileRecord& r : found)
        check(StorageSearchPlan(query).score(r).has_value()); // the search plans at this moment too
    return 0;
}
