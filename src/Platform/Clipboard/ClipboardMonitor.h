#pragma once

#include "LauncherCore/Clipboard/ClipboardRecorder.h"
#include "Platform/Clipboard/QClipboardReader.h"

#include <QObject>
#include <QTimer>

#include <functional>

class ClipboardStore;

// Records every new copy of the system clipboard in the history: polls the change count every
// 0.4 s and prunes by the retention setting at start and every hour. The program's own writes
// carry `ownWriteType` and are left out. It never writes to the clipboard.
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString ownWriteType = ClipboardRecorder::ownWriteType;

    // `settings` and `frontmost` are read on every poll; what is on the clipboard now is never recorded.
    ClipboardMonitor(ClipboardStore& store, ClipboardRecorder::SettingsProvider settings,
                     ClipboardRecorder::SourceProvider frontmost, QObject* parent = nullptr);

    // Starts polling, prunes once, then prunes every hour.
    void start();

    ClipboardStore& store() const { return m_store; }

    // Run after each recorded copy, on the GUI thread.
    std::function<void()> onChange;

signals:
    // Every clipboard change that a poll looked at, with what became of it.
    void changeHandled(ClipboardRecorder::Outcome outcome);

private:
    void poll();

    ClipboardStore& m_store;
    QClipboardReader m_reader;
    ClipboardRecorder m_recorder;
    QTimer m_pollTimer;
    QTimer m_pruneTimer;
};
