/*
 * Converts clipboard rows' kinds to and from their text names, checks image file names before
 * building a path from them, and hashes whole rows. Reading a kind goes through the same names
 * that writing uses, so the two directions agree.
 */
#include "LauncherCore/Clipboard/ClipboardItem.h"

#include "LauncherCore/Storage/LauncherPaths.h"

#include <QHashFunctions>

std::optional<QString> ClipboardItem::imageURL() const
{
    // A valid name holds no slash, so the joined path stays directly inside the images folder.
    if (!imagePath || !isImageFileName(*imagePath))
        return std::nullopt;
    return LauncherPaths::clipboardImages() + QLatin1Char('/') + *imagePath;
}

QString ClipboardItem::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::text:
        return QStringLiteral("text");
    case Kind::link:
        return QStringLiteral("link");
    case Kind::image:
        return QStringLiteral("image");
    case Kind::file:
        return QStringLiteral("file");
    case Kind::color:
        return QStringLiteral("color");
    }
    return QStringLiteral("text");
}

ClipboardItem::Kind ClipboardItem::kindFromRawValue(const std::optional<QString>& raw)
{
    if (!raw)
        return Kind::text;
    // A new kind must be added to this list too, or its name would read back as text.
    for (Kind kind : { Kind::text, Kind::link, Kind::image, Kind::file, Kind::color }) {
        if (*raw == rawValue(kind))
            return kind;
    }
    return Kind::text;
}

bool ClipboardItem::isImageFileName(const QString& name)
{
    constexpr qsizetype hashLength = 64;
    const QLatin1StringView suffix(".png");
    // Requires exactly 64 + 4 = 68 characters, which also keeps the indexing below in range.
    if (name.size() != hashLength + suffix.size() || !name.endsWith(suffix))
        return false;
    for (qsizetype index = 0; index < hashLength; ++index) {
        const QChar c = name[index];
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        if (!hex)
            return false;
    }
    return true;
}

size_t qHash(const ClipboardItem& item, size_t seed)
{
    // Each optional adds whether it is set, so a missing value and an empty one, which compare
    // unequal, also hash differently.
    return qHashMulti(seed, item.id, static_cast<int>(item.kind), item.text, item.imagePath.value_or(QString()),
                      item.imagePath.has_value(), item.sourceApp.value_or(QString()), item.sourceApp.has_value(),
                      item.sourceBundleID.value_or(QString()), item.sourceBundleID.has_value(),
                      item.copiedAt.toMSecsSinceEpoch(), item.isPinned, item.isTextCut);
}
