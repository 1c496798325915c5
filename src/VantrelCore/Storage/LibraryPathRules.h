#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Text/NameOrder.h"

#include <QString>
#include <QStringView>

// The rules the document and media indexes share.
namespace LibraryPathRules {

// Whether a record is an ordinary file the indexes may list at all: a file with allocated
// bytes, met through its first link.
bool isListableFile(const FileRecord& record);

// A whole-disk scan lists only the home folder; any other scan lists what lies in its root.
bool isInScope(QStringView path, QStringView scanRoot, QStringView homePath);

// Whether any folder on the way to the item is hidden (the item's own name is not looked at).
bool isInHiddenFolder(QStringView path);

bool containsAny(QStringView path, std::initializer_list<QStringView> fragments);

// Newest first; equal dates by name in the file browser's order (case-insensitive, digit runs
// by value); no date after every date.
class NewestFirst {
public:
    bool operator()(const FileRecord& a, const FileRecord& b) const;

private:
    NameOrder m_byName;
};

} // namespace LibraryPathRules
