/*
 * Predicates that decide whether a scanned file belongs in a list, and the comparator that sorts
 * the list afterwards.
 */
#include "VantrelCore/Storage/LibraryPathRules.h"

#include "VantrelCore/Storage/StoragePath.h"

namespace LibraryPathRules {

bool isListableFile(const FileRecord& record)
{
    return record.kind == FileKind::file && record.allocatedBytes >= 1 && !record.isHardLinkDuplicate;
}

bool isInScope(QStringView path, QStringView scanRoot, QStringView homePath)
{
    if (scanRoot == u"/")
        return StoragePath::isBelow(path, homePath) && homePath != u"/";
    return StoragePath::isSameOrBelow(path, scanRoot);
}

bool isInHiddenFolder(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // Nothing after the last slash is searched: "/home/a/.x/b.txt" is hidden by ".x", while
    // "/home/a/.b.txt" is not.
    if (slash <= 0)
        return false;
    for (const QStringView part : path.first(slash).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (part.startsWith(u'.'))
            return true;
    }
    return false;
}

bool containsAny(QStringView path, std::initializer_list<QStringView> fragments)
{
    for (const QStringView fragment : fragments) {
        if (path.contains(fragment))
            return true;
    }
    return false;
}

bool NewestFirst::operator()(const FileRecord& a, const FileRecord& b) const
{
    // If just one side has a date, it goes first. Two undated records fall through to the name, so
    // the order stays consistent, as sorting requires.
    if (a.modifiedAt.has_value() != b.modifiedAt.has_value())
        return a.modifiedAt.has_value();
    if (a.modifiedAt && *a.modifiedAt != *b.modifiedAt)
        return *a.modifiedAt > *b.modifiedAt;
    return m_byName(a.name, b.name);
}

} // namespace LibraryPathRules
