#pragma once

#include "LauncherCore/Clipboard/ClipboardRecorder.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class ClipboardStore;
class X11ClipboardReader;

// Records every new copy of the system clipboard in the history: polls the change count every
// 0.4 s and prunes by the retention setting at start and every hour. The program's own writes
// carry `ownWriteType` and are left out. It never writes to the clipboard.
//
// On X11 the clipboard is read on a thread of its own (X11ClipboardReader), so another program
// that is slow to hand over its copy never holds up the GUI thread: a poll that needs content not
// read yet is run again as soon as it has arrived. Elsewhere QClipboard reads it; the session's
// backend chooses.
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString ownWriteType = ClipboardRecorder::ownWriteType;

    // Reads the clipboard through `reader`; `settings` and `frontmost` are read on every poll; what
    // is on the clipboard now is never recorded.
    ClipboardMonitor(ClipboardStore& store, ClipboardRecorder::SettingsProvider settings,
                     ClipboardRecorder::SourceProvider frontmost, std::unique_ptr<ClipboardReader> reader,
                     QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    // Starts polling, prunes once, then prunes every hour.
    void start();

    ClipboardStore& store() const { return m_store; }

    // Run after each recorded copy, on the GUI thread.
    std::function<void()> onChange;

signals:
    // Every clipboard change that a poll looked at, with what became of it; a recorded copy once
    // the store has written it (or refused it).
    void changeHandled(ClipboardRecorder::Outcome outcome);

private:
    void poll();

    ClipboardStore& m_store;
    std::unique_ptr<ClipboardReader> m_reader;
    X11ClipboardReader* m_x11Reader = nullptr;
    ClipboardRecorder m_recorder;
    QTimer m_pollTimer;
    QTimer m_pruneTimer;
};
