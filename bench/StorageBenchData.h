/*
 * Builds a synthetic storage snapshot in memory, so that storage code can be timed on a large set
 * of records without a disk scan. The root record comes first, then runs of one folder followed by
 * its 19 files, each file taking its path from the folder made just before it. Paths and sizes
 * come from a random generator with a fixed seed, while ids and times differ from run to run.
 */
#pragma once

#include "VantrelCore/Storage/ScanSnapshot.h"
#include "VantrelCore/Storage/StoragePath.h"

#include <QRandomGenerator>
#include <QStringList>

namespace StorageBenchData {

// Records shaped like a home folder: nested project, photo and mail folders, a few of them large.
inline ScanSnapshot homeSnapshot(int recordCount)
{
    static const QStringList tops = { "Documents", "Pictures", "Music", "Videos", "Downloads", "src", "Projects", ".cache", ".local/share", "Mail" };
    static const QStringList extensions = { "txt", "jpg", "png", "pdf", "cpp", "h", "mp3", "json", "md", "", "docx", "mkv" };
    static const QStringList words = { "Report", "invoice", "Holiday", "budget", "notes", "photo", "draft", "summary",
        "meeting", "résumé", "backup", "export", "scan", "letter", "Project", "index", "main", "README", "Screenshot", "song" };
    static const QStringList folders = { "project-%1/module_%2", "project-%1/node_modules/pkg_%2", "Trip %1/Day %2",
        "Archive %1/Box %2" };
    const qint64 nowMsecs = QDateTime::currentMSecsSinceEpoch();
    // The fixed seed repeats the same draws on every run, which keeps timings comparable.
    QRandomGenerator random(7);
    QList<FileRecord> records;
    records.reserve(recordCount);
    const QString home = QStringLiteral("/home/ann");
    FileRecord root;
    root.id = QUuid::createUuid();
    root.identity = FileIdentity { 2049, 2 };
    root.path = home;
    root.name = QStringLiteral("ann");
    root.kind = FileKind::directory;
    records.append(root);
    QString folder;
    QString folderPath;
    for (int i = 1; i < recordCount; ++i) {
        FileRecord r;
        r.id = QUuid::createUuid();
        r.identity = FileIdentity { 2049, quint64(1000 + i) };
        // Index 1 is a folder, so folderPath is set before the first file needs it. Index 21 fills
        // the pattern with 21 / 2000 = 0 and 21 / 20 = 1, as in "project-0/module_1"; the second
        // number differs for every folder, which keeps the paths unique.
        if (i % 20 == 1) {
            folderPath = home + u'/' + tops[random.bounded(tops.size())] + u'/'
                + folders[random.bounded(folders.size())].arg(i / 2000).arg(i / 20);
            r.path = folderPath;
            r.kind = FileKind::directory;
        } else {
            const QString& extension = extensions[random.bounded(extensions.size())];
            // The index in the name keeps two files apart when the same words are drawn.
            r.path = folderPath + u'/' + words[random.bounded(words.size())] + u' ' + words[random.bounded(words.size())]
                + QStringLiteral(" %1").arg(i) + (extension.isEmpty() ? QString() : u'.' + extension);
            r.fileExtension = extension;
            r.kind = FileKind::file;
        }
        r.parentPath = StoragePath::parent(r.path);
        r.name = StoragePath::lastComponent(r.path);
        // One item in a thousand is a large video or disk image.
        r.logicalBytes = random.bounded(1000) == 0 ? qint64(random.bounded(3000)) * 1'000'000 : random.bounded(1 << 20);
        // Rounds up to whole 4096-byte blocks: 1 byte gives 4096, 4097 give 8192, and 0 stays 0.
        r.allocatedBytes = r.aggregateAllocatedBytes = (r.logicalBytes + 4095) / 4096 * 4096;
        // Modified within the last three years.
        r.modifiedAt = QDateTime::fromMSecsSinceEpoch(nowMsecs - qint64(random.bounded(94'000'000)) * 1000, Qt::UTC);
        records.append(std::move(r));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ScanSnapshot(QUuid::createUuid(), ScanScope(home), now, now, std::move(records), {});
}

} // namespace StorageBenchData
