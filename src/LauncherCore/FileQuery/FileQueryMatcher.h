#pragma once

#include "LauncherCore/FileQuery/FileQuery.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>

// Decides per file whether it answers a FileQuery, for a search that walks the file system itself:
// name terms as case- and diacritic-insensitive substrings, kind by MIME type (from the name),
// size, and modification date. An empty query matches nothing. Use one matcher per thread.
class FileQueryMatcher {
public:
    // What the matcher needs to know of one file.
    struct Facts {
        QString path;
        bool isDirectory = false;
        qint64 size = 0; // not looked at for folders, which have no size here
        QDateTime modified;

        static Facts of(const QFileInfo& info);
    };

    explicit FileQueryMatcher(const FileQuery& query);

    bool matches(const Facts& file) const;
    bool matches(const QFileInfo& info) const { return matches(Facts::of(info)); }
    // Whether the name alone can still match, so a walk can skip reading the rest.
    bool matchesName(const QString& fileName) const;
    bool matchesKind(const QString& path, bool isDirectory) const;

    // Lower-cased (folded) with diacritics removed: "Résumé" -> "resume".
    static QString folded(const QString& text);

    // The kinds a file of this MIME type is, one bit per kind (`1 << int(kind)`); folders, and the
    // name rule of screenshots, are left to `matchesKind` (a screenshot counts as an image here).
    static quint16 kindsOf(const QMimeType& mime);

private:
    static bool mimeMatches(FileQuery::Kind kind, const QMimeType& mime);

    FileQuery m_query;
    QStringList m_terms;
    bool m_matchesNothing = false;
    QMimeDatabase m_mimeDatabase;
    mutable QHash<QString, bool> m_mimeVerdicts;
};
