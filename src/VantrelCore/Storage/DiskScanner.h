#pragma once

#include "VantrelCore/Storage/ScanEvent.h"
#include "VantrelCore/Storage/ScanStream.h"
#include "VantrelCore/VantrelError.h"

#include <QSet>
#include <QString>

#include <expected>
#include <functional>

// Measures what occupies a folder or the whole disk: one walk that never follows a symbolic
// link and never enters another file system, a record per item with sizes added up the tree.
// A whole-disk scan ("/") skips the system's own folders and folds small ordinary files into
// their folder's size.
class DiskScanner {
public:
    // Starts the scan on a worker thread at once; the events arrive in the returned stream:
    // started, progress for item 1 and every 2048th, a final progress, up to 100 issues,
    // completed.
    ScanStream scan(const ScanScope& scope) const;

    enum class Outcome { completed, cancelled };
    // The walk itself, on the caller's thread; `sink` gets the events in order, `isCancelled`
    // is asked before each entry.
    static std::expected<Outcome, VantrelError> performScan(const ScanScope& scope,
        const std::function<void(ScanEvent)>& sink, const std::function<bool()>& isCancelled);

    static const QSet<QString>& packageExtensions();
    static const QSet<QString>& systemSkipList();

    static constexpr qint64 foldLimitBytes = 1024 * 1024;
    static constexpr qint64 progressInterval = 2048;
    static constexpr qsizetype heldIssueLimit = 1000;
    static constexpr qsizetype emittedIssueLimit = 100;

    static QString accessDeniedMessage(const QString& rootPath);
    static QString unavailableMessage();
    static QString uninspectableMessage();
};
