/*
 * Delays file searches until typing pauses, passes them to the runner and keeps the files that
 * still fit the typed text. schedule() empties the old results and starts the pause, after which
 * the runner searches; its onResults callback leads to finished(), which stores the list and emits
 * resultsChanged().
 */
#include "LauncherCore/Launcher/FileSearchScheduler.h"

#include "LauncherCore/FileSearch/FileSearchRunner.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherLimits.h"

#include <QPointer>

FileSearchScheduler::FileSearchScheduler(LauncherContext& context, std::unique_ptr<FileSearchRunner> runner,
                                         QObject* parent)
    : QObject(parent), m_context(context), m_runner(std::move(runner))
{
    // The runner's callbacks hold a guarded pointer, so one that fires after this object is gone
    // does nothing.
    const QPointer<FileSearchScheduler> self(this);
    m_runner->onResults = [self](const FileQuery& query, const QList<QUrl>& files) {
        if (self)
            self->finished(query, files);
    };
    m_runner->onSearchingChanged = [self] {
        if (self)
            emit self->searchingChanged();
    };
}

FileSearchScheduler::~FileSearchScheduler() = default;

bool FileSearchScheduler::isSearching() const
{
    return m_pending || m_runner->isSearching();
}

void FileSearchScheduler::schedule(const FileQuery& query)
{
    if (m_scheduled && *m_scheduled == query)
        return;
    m_scheduled = query;
    m_results.clear();
    const quint64 generation = ++m_generation;
    // Read before m_pending is set, or isSearching() would already be true and the start would go
    // unannounced.
    const bool wasSearching = isSearching();
    m_pending = true;
    if (!wasSearching)
        emit searchingChanged();
    m_context.clock().schedule(LauncherLimits::fileSearchDebounce, this, [this, generation, query] {
        if (generation != m_generation)
            return;
        // The pause ends before the search starts; from here isSearching() depends on the runner
        // alone.
        m_pending = false;
        m_runner->search(query);
        emit searchingChanged();
    });
}

void FileSearchScheduler::finished(const FileQuery& query, const QList<QUrl>& files)
{
    // Results of a text that has moved on are dropped.
    if (FileQuery::parse(m_context.query(), m_context.clock().now()) != query)
        return;
    m_results = files.mid(0, LauncherLimits::fileSearchResultLimit);
    emit resultsChanged();
}
