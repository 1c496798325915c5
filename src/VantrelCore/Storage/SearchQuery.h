#pragma once

#include "VantrelCore/Storage/FileRecord.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// What a caller searches a snapshot for: free text in the small query language (words, quoted
// phrases, ">1gb", "ext:pdf", "type:folder", "in:Projects", "recent", "dev"...) plus bounds.
struct SearchQuery {
    SearchQuery(QString text = {}, qint64 minimumBytes = 0, QSet<FileKind> kinds = {},
        std::optional<QDateTime> modifiedAfter = std::nullopt)
        : text(std::move(text)), minimumBytes(minimumBytes), kinds(std::move(kinds)), modifiedAfter(std::move(modifiedAfter))
    {
    }

    QString text;
    qint64 minimumBytes = 0;      // on the displayed size, inclusive
    QSet<FileKind> kinds;         // empty: every kind
    std::optional<QDateTime> modifiedAfter;

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

size_t qHash(const SearchQuery& query, size_t seed = 0);
