#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What a scan covers: a folder or the whole disk ("/").
struct ScanScope {
    // `root` is stored standardized ("." and ".." resolved, no doubled or trailing slash).
    explicit ScanScope(const QString& root = QStringLiteral("/"),
        std::optional<QString> displayName = std::nullopt,
        std::optional<QString> volumeIdentifier = std::nullopt);

    QString root;
    QString displayName;
    QString volumeIdentifier;

    QUrl rootUrl() const { return QUrl::fromLocalFile(root); }

    // Shown when the root has no last component.
    static QString computerName() { return QStringLiteral("Computer"); }

    friend bool operator==(const ScanScope&, const ScanScope&) = default;
};

size_t qHash(const ScanScope& scope, size_t seed = 0);
