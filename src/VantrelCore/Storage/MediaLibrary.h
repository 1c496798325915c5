/*
 * Declares the gallery index of a scan: an indexer without state of its own turns a snapshot into
 * two lists of assets, each pairing a file record with its kind.
 */
#pragma once

#include "VantrelCore/Storage/FileRecord.h"
#include "VantrelCore/Storage/ScanSnapshot.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

enum class MediaAssetKind { image, video };

QString toString(MediaAssetKind kind);

struct MediaAsset {
    // Held by value, so an index stays usable after the snapshot it was made from is gone.
    FileRecord record;
    MediaAssetKind kind;

    const QUuid& id() const { return record.id; }
    friend bool operator==(const MediaAsset&, const MediaAsset&) = default;
};

struct MediaLibraryIndex {
    QList<MediaAsset> images; // newest first
    QList<MediaAsset> videos; // newest first

    qint64 imageBytes() const;
    qint64 videoBytes() const;
    // Walks both lists on each call; keep the result when it is needed repeatedly.
    qint64 totalBytes() const { return imageBytes() + videoBytes(); }
    static MediaLibraryIndex empty() { return {}; }
    friend bool operator==(const MediaLibraryIndex&, const MediaLibraryIndex&) = default;
};

// The user's images and videos of a scan, outside program data, build folders and the Trash.
class MediaLibraryIndexer {
public:
    static MediaLibraryIndex makeIndex(const ScanSnapshot& snapshot, const QString& homePath);
    static std::optional<MediaAssetKind> kind(QStringView fileExtension);
    static const QSet<QString>& imageExtensions();
    static const QSet<QString>& videoExtensions();
    // Judges the path alone; makeIndex checks file type, size and extension separately.
    static bool isGalleryPath(QStringView path, QStringView scanRoot, QStringView homePath);
};
