#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/VantrelError.h"

#include <QSet>
#include <QString>

#include <expected>
#include <optional>

// The rules that keep the cleanup library from removing what must not go: blocked paths with
// their reason, the removal risk of every path, and the check made just before a removal that
// the item is still the one that was scanned. All rules compare canonical paths exactly.
class SafetyPolicy {
public:
    // The absolute path with runs of slashes collapsed, "." removed, ".." resolved without
    // following links and no trailing slash; none for a relative path.
    static std::optional<QString> canonicalPath(const QString& path);

    static std::optional<QString> blockedReason(const QString& path);
    static std::optional<QString> blockedReasonForCanonicalPath(const QString& canonicalPath);

    static RiskLevel risk(const QString& path);
    // The scanner's form: values it already has, the extension as given (not lower-cased here).
    static RiskLevel risk(const QString& canonicalPath, const QString& name, const QString& pathExtension);
    // The same with the mount points read once by the caller, for a walk that rates every item.
    static RiskLevel risk(const QString& canonicalPath, const QString& name, const QString& pathExtension,
        const QSet<QString>& mountPoints);

    // Whether the path runs through or ends at a symbolic link; unreadable prefixes are passed.
    static bool containsSymbolicLink(const QString& path);

    // Refuses a blocked, linked, vanished or replaced item; the risk level is not looked at.
    static std::expected<void, VantrelError> validate(const FileRecord& record);

    // Read once, on first use.
    static QString homePath();
    static QString resolvedHomePath();
    static QString homeTrashPath();
    static QString programPath();
    // Read from the mount table, at most a second old.
    static QSet<QString> mountPoints();

    static QString blockedRootMessage();
    static QString systemFolderMessage();
    static QString protectedContentMessage();
    static QString ownProgramMessage();
    static QString symbolicLinkMessage();
    static QString vanishedMessage();
    static QString changedMessage();

private:
    static std::optional<QString> blockedReason(const QString& canonicalPath, const QSet<QString>& mountPoints);
};
