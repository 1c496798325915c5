#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// One row of the clipboard history.
struct ClipboardItem {
    enum class Kind { text, link, image, file, color };

    std::int64_t id = 0;
    Kind kind = Kind::text;
    // The copied text as given; a file's path; an image's label such as "Image 640×480".
    QString text;
    // Image rows only: the PNG's file name inside the "Clipboard Images" folder.
    std::optional<QString> imagePath;
    std::optional<QString> sourceApp;
    std::optional<QString> sourceBundleID;
    QDateTime copiedAt;
    bool isPinned = false;
    // Listings hold only the start of a long text; ClipboardStore::text(id) reads all of it.
    bool isTextCut = false;

    bool operator==(const ClipboardItem&) const = default;

    // The PNG's full path, when the row names one of the expected form; the file need not exist.
    std::optional<QString> imageURL() const;

    static QString rawValue(Kind kind);
    // Any unknown or missing value reads as text.
    static Kind kindFromRawValue(const std::optional<QString>& raw);
    // True for "<64 lower-case hex digits>.png", the only names the store ever writes.
    static bool isImageFileName(const QString& name);
};

size_t qHash(const ClipboardItem& item, size_t seed = 0);
