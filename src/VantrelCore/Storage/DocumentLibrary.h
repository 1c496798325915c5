#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Storage/ScanSnapshot.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

enum class DocumentAssetKind { pdf, document, spreadsheet, presentation, text, ebook };

QString toString(DocumentAssetKind kind);
std::optional<DocumentAssetKind> documentAssetKindFromString(QStringView raw);
inline constexpr std::array allDocumentAssetKinds = { DocumentAssetKind::pdf, DocumentAssetKind::document,
    DocumentAssetKind::spreadsheet, DocumentAssetKind::presentation, DocumentAssetKind::text, DocumentAssetKind::ebook };

struct DocumentAsset {
    FileRecord record;
    DocumentAssetKind kind;

    const QUuid& id() const { return record.id; }
    friend bool operator==(const DocumentAsset&, const DocumentAsset&) = default;
};

struct DocumentLibraryIndex {
    QList<DocumentAsset> documents; // newest first

    qint64 totalBytes() const;
    static DocumentLibraryIndex empty() { return {}; }
    friend bool operator==(const DocumentLibraryIndex&, const DocumentLibraryIndex&) = default;
};

// The user's documents of a scan: ordinary files in the user's own space, outside program
// data, build folders, caches and the Trash.
class DocumentLibraryIndexer {
public:
    // `homePath` is absolute, without a trailing slash.
    static DocumentLibraryIndex makeIndex(const ScanSnapshot& snapshot, const QString& homePath);
    static std::optional<DocumentAssetKind> kind(QStringView fileExtension);
    static QSet<QString> supportedExtensions();
    static bool isDocumentPath(QStringView path, QStringView scanRoot, QStringView homePath);
};
