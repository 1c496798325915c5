#pragma once

#include "LauncherCore/FileQuery/FileQuery.h"

#include <QList>
#include <QUrl>

#include <functional>

// Runs one file search at a time for the launcher model: each `search` replaces the run before
// it, and every finished run is reported once through `onResults` on the GUI thread with the
// query it was started for (an empty query reports no files at once).
class FileSearchRunner {
public:
    virtual ~FileSearchRunner() = default;

    virtual void search(const FileQuery& query) = 0;
    virtual bool isSearching() const = 0;

    std::function<void(const FileQuery& query, const QList<QUrl>& files)> onResults;
    // Called whenever isSearching() changes.
    std::function<void()> onSearchingChanged;
};
