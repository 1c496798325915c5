#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

enum class ResidueConfidence { high, uncertain };

QString toString(ResidueConfidence confidence);

// A file or folder an application leaves in the home folder under its id.
struct ResidueCandidate {
    QUuid id;
    QString path;
    qint64 allocatedBytes = 0;
    ResidueConfidence confidence = ResidueConfidence::high;
    QString evidence;

    bool selectedByDefault() const { return confidence == ResidueConfidence::high; }
    friend bool operator==(const ResidueCandidate&, const ResidueCandidate&) = default;
};

// An installed application: a desktop entry of the user or the system (Flatpak and Snap exports
// included) or an AppImage in ~/Applications.
struct ApplicationRecord {
    QUuid id;
    QString path; // the desktop entry or the AppImage
    QString displayName;
    std::optional<QString> bundleIdentifier; // the desktop-file id without ".desktop"
    std::optional<QString> version;
    QList<ResidueCandidate> residues;

    qint64 estimatedBytes() const;
    friend bool operator==(const ApplicationRecord&, const ApplicationRecord&) = default;
};

// Lists installed applications with the folders they leave in the home folder, found only by
// their exact id.
class ApplicationInspector {
public:
    // Ordered by display name (case-insensitive, digit runs by value).
    QList<ApplicationRecord> installedApplications() const;

    static QList<ApplicationRecord> pruning(const QList<ApplicationRecord>& applications, const QSet<QString>& deletedPaths);

    // The folders holding desktop entries, most personal first.
    static QStringList applicationFolders();
    static QList<ApplicationRecord> applications(const QString& folder, QSet<QString>& seenIds);
    static QList<ApplicationRecord> appImages(const QString& folder);
    static QList<ResidueCandidate> residueCandidates(const std::optional<QString>& identifier);
    // An id is used in a path only when it names exactly one entry of a folder.
    static bool isSafeIdentifier(const QString& identifier);
    // Allocated bytes of everything at and below `path`, following no link and staying on its
    // file system.
    static qint64 allocatedSize(const QString& path);

    static QString evidence(const QString& identifier);
};
