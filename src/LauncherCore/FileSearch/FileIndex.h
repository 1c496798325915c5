#pragma once

#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/FileSearch/FolderWatcher.h"
#include "LauncherCore/FileSearch/FoundFile.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

// The paths of the home folder, with each file's size, change time and kinds, held in memory so
// a file search need not walk the folder. It leaves out what the walk leaves out. It is read from
// its file (or from the folder, the first time) on a thread of its own, kept fresh by watching
// every folder, and read again wherever changes were lost. Folders beyond the system's watch
// limit are not held: a search walks them. Every answer is read again from disk before it is
// given, so a file gone since is never shown.
class FileIndex : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString root;
        // Where the index is kept between runs; empty keeps nothing.
        QString file;
        // Threads reading folders and searching; 0 picks from the processor count.
        int threads = 0;
        // Makes the watcher, on the index's own thread.
        std::function<std::unique_ptr<FolderWatcher>()> makeWatcher;
    };

    explicit FileIndex(Options options, QObject* parent = nullptr);
    ~FileIndex() override;

    // `asked` when above 0, otherwise a count from the processor's: reading folders waits on the
    // kernel's directory reads, which scale with cores up to a point.
    static int threadCount(int asked);

    // Loads the kept index, or reads the folder, on the index's own thread; `ready` follows.
    void start();
    bool isReady() const { return m_ready.load(); }

    struct Answer {
        std::vector<FoundFile> found;               // at most `limit`, best first
        std::vector<std::string> unwatchedFolders;  // to be walked by the caller
    };
    // The best `limit` files for the query, in the walk's order. Any thread.
    Answer search(const FileQuery& query, int limit, const std::atomic<bool>* cancelled = nullptr) const;

    qint64 pathCount() const;
    qint64 memoryBytes() const;
    bool contains(const QByteArray& path) const;
    int unwatchedFolderCount() const;

    // "~/.cache/Vantrel Launcher/file-index".
    static QString defaultFile();

    struct Data;
    class Keeper;

signals:
    void ready();
    // Changes of the folder have been taken in.
    void changed();

private:
    friend class Keeper;

    Options m_options;
    mutable std::shared_mutex m_mutex;
    std::unique_ptr<Data> m_data;
    std::atomic<bool> m_ready { false };
    mutable QThreadPool m_searchPool;
    QThread m_thread;
    Keeper* m_keeper = nullptr;
};
