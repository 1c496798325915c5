#pragma once

#include "VantrelCore/Storage/ScanIssue.h"
#include "VantrelCore/Storage/ScanScope.h"
#include "VantrelCore/Storage/ScanSnapshot.h"

#include <QString>

#include <variant>

struct ScanProgress {
    qint64 filesSeen = 0;          // items passed, the root excluded
    qint64 allocatedBytesSeen = 0; // their allocation, hard-link duplicates excluded
    QString currentPath;

    friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

// One event of a running scan: started (the scope), progress, issue, completed (the snapshot).
struct ScanEvent {
    std::variant<ScanScope, ScanProgress, ScanIssue, ScanSnapshot> value;

    static ScanEvent started(ScanScope scope) { return { std::move(scope) }; }
    static ScanEvent progress(ScanProgress progress) { return { std::move(progress) }; }
    static ScanEvent issue(ScanIssue issue) { return { std::move(issue) }; }
    static ScanEvent completed(ScanSnapshot snapshot) { return { std::move(snapshot) }; }

    const ScanScope* startedScope() const { return std::get_if<ScanScope>(&value); }
    const ScanProgress* progressValue() const { return std::get_if<ScanProgress>(&value); }
    const ScanIssue* issueValue() const { return std::get_if<ScanIssue>(&value); }
    const ScanSnapshot* completedSnapshot() const { return std::get_if<ScanSnapshot>(&value); }
};
