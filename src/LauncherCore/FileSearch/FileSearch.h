#pragma once

#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/FileSearch/FileIndex.h"
#include "LauncherCore/FileSearch/FileSearchRunner.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// Finds files for the launcher in an index of the home folder (FileIndex) once it is ready, and
// until then by walking the folder on worker threads and testing each file against the parsed
// query; folders the index cannot watch are walked as well. Hidden entries, dependency and build
// folders, cache folders (those holding a CACHEDIR.TAG), folders on other file systems and linked
// folders are not entered. The best matches in the query's order (newest, or largest) come back
// once per run on the thread that owns the search; a newer search cancels the run before it,
// whose results are then never reported.
class FileSearch : public QObject, public FileSearchRunner {
    Q_OBJECT
public:
    struct Options {
        QString root = QDir::homePath();
        int resultLimit = 60;
        // A walk that takes longer, or sees more entries, reports what it found so far.
        std::chrono::milliseconds timeBudget { 5000 };
        qint64 entryBudget = 2'000'000;
        // Walking threads; 0 picks from the processor count.
        int threads = 0;
        // Keeps an index of the folder, in `indexFile` between runs (empty: kept in memory only).
        bool useIndex = true;
        QString indexFile = FileIndex::defaultFile();
        // Folders watched for changes at most; 0 leaves the system's limit. The rest are walked.
        int watchLimit = 0;
    };

    explicit FileSearch(QObject* parent = nullptr);
    explicit FileSearch(Options options, QObject* parent = nullptr);
    ~FileSearch() override;

    void search(const FileQuery& query) override;
    bool isSearching() const override { return m_isSearching; }
    const std::optional<FileQuery>& current() const { return m_current; }
    // The index, when the options ask for one.
    FileIndex* index() const { return m_index.get(); }

    // Folder names that are never entered, wherever they are.
    static bool isSkippedFolderName(QStringView name);

    struct Run;

private:
    void setSearching(bool searching);
    void finish(quint64 generation, QList<QUrl> files);

    Options m_options;
    std::unique_ptr<FileIndex> m_index;
    QThreadPool m_pool;
    std::optional<FileQuery> m_current;
    bool m_isSearching = false;
    quint64 m_generation = 0;
    std::shared_ptr<Run> m_run;
};
