#pragma once

#include "LauncherCore/FileQuery/FileQuery.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class FileSearchRunner;
class LauncherContext;

// The launcher's file search: a search starts once typing has paused, each new text drops the
// results of the one before, and results arrive only while the typed text still asks for them.
class FileSearchScheduler : public QObject {
    Q_OBJECT
public:
    FileSearchScheduler(LauncherContext& context, std::unique_ptr<FileSearchRunner> runner, QObject* parent = nullptr);
    ~FileSearchScheduler() override;

    // Asks for a search of `query` after the pause; asking again for the same query changes
    // nothing, so a rebuild keeps the search it started.
    void schedule(const FileQuery& query);
    // At most LauncherLimits::fileSearchResultLimit files, for the last query whose search finished.
    const QList<QUrl>& results() const { return m_results; }
    // A file that is gone leaves the results at once.
    void remove(const QUrl& file) { m_results.removeAll(file); }
    // A search is waiting for the pause or running.
    bool isSearching() const;

signals:
    void resultsChanged();
    void searchingChanged();

private:
    void finished(const FileQuery& query, const QList<QUrl>& files);

    LauncherContext& m_context;
    std::unique_ptr<FileSearchRunner> m_runner;
    QList<QUrl> m_results;
    std::optional<FileQuery> m_scheduled;
    // Each schedule moves the generation on, which drops the pause of the one before.
    quint64 m_generation = 0;
    bool m_pending = false;
};
