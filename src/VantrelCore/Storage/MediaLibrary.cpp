/*
 * Builds the image and video lists from a finished scan. makeIndex passes each record through the
 * shared file rules and the gallery path rules, sorts it into a list by its extension, and orders
 * both lists once they are complete. The byte totals are summed from the lists on each call, not
 * cached.
 */
#include "VantrelCore/Storage/MediaLibrary.h"

#include "VantrelCore/Storage/LibraryPathRules.h"

#include <algorithm>

namespace {

qint64 sumOfDisplayBytes(const QList<MediaAsset>& assets)
{
    qint64 total = 0;
    for (const MediaAsset& asset : assets)
        total += asset.record.displayBytes();
    return total;
}

} // namespace

QString toString(MediaAssetKind kind)
{
    return kind == MediaAssetKind::image ? QStringLiteral("image") : QStringLiteral("video");
}

qint64 MediaLibraryIndex::imageBytes() const
{
    return sumOfDisplayBytes(images);
}

qint64 MediaLibraryIndex::videoBytes() const
{
    return sumOfDisplayBytes(videos);
}

const QSet<QString>& MediaLibraryIndexer::imageExtensions()
{
    static const QSet<QString> extensions = { "avif", "bmp", "dng", "gif", "heic", "heif", "ico", "jpeg", "jpg", "jxl",
        "png", "psd", "raw", "svg", "tif", "tiff", "webp" };
    return extensions;
}

const QSet<QString>& MediaLibraryIndexer::videoExtensions()
{
    static const QSet<QString> extensions = { "3g2", "3gp", "avi", "flv", "m2ts", "m4v", "mkv", "mov", "mp4", "mpeg",
        "mpg", "mts", "ogv", "ts", "vob", "webm", "wmv" };
    return extensions;
}

std::optional<MediaAssetKind> MediaLibraryIndexer::kind(QStringView fileExtension)
{
    // The extension sets are lower case, so "JPG" has to become "jpg" before the lookup.
    const QString lower = fileExtension.toString().toLower();
    if (imageExtensions().contains(lower))
        return MediaAssetKind::image;
    if (videoExtensions().contains(lower))
        return MediaAssetKind::video;
    return std::nullopt;
}

bool MediaLibraryIndexer::isGalleryPath(QStringView path, QStringView scanRoot, QStringView homePath)
{
    using namespace LibraryPathRules;
    // The slashes on both sides make a fragment match a whole folder name: "/home/a/Library/x.png"
    // is left out, "/home/a/MyLibrary/x.png" is not.
    return isInScope(path, scanRoot, homePath) && !isInHiddenFolder(path)
        && !containsAny(path, { u"/Library/", u"/.Trash/", u"/node_modules/", u"/Pods/", u"/DerivedData/", u"/.build/", u"/.git/" });
}

MediaLibraryIndex MediaLibraryIndexer::makeIndex(const ScanSnapshot& snapshot, const QString& homePath)
{
    const QString& scanRoot = snapshot.scope().root;
    MediaLibraryIndex index;
    for (const FileRecord& record : snapshot.records()) {
        if (!LibraryPathRules::isListableFile(record) || !isGalleryPath(record.path, scanRoot, homePath))
            continue;
        const std::optional<MediaAssetKind> found = kind(record.fileExtension);
        // A record whose extension is in neither set is dropped here.
        if (found == MediaAssetKind::image)
            index.images.append({ record, *found });
        else if (found == MediaAssetKind::video)
            index.videos.append({ record, *found });
    }
    const LibraryPathRules::NewestFirst newestFirst;
    const auto order = [&](const MediaAsset& a, const MediaAsset& b) { return newestFirst(a.record, b.record); };
    // Files with equal dates and equally ranked names keep their order from the snapshot, so
    // indexing the same snapshot again gives the same lists.
    std::stable_sort(index.images.begin(), index.images.end(), order);
    std::stable_sort(index.videos.begin(), index.videos.end(), order);
    return index;
}
