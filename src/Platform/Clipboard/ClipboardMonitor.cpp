#include "Platform/Clipboard/ClipboardMonitor.h"

ClipboardMonitor::ClipboardMonitor(ClipboardStore& store, ClipboardRecorder::SettingsProvider settings,
                                   ClipboardRecorder::SourceProvider frontmost, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_recorder(store, m_reader, std::move(settings), std::move(frontmost))
{
    m_recorder.onChange = [this] {
        if (onChange)
            onChange();
    };
    m_pollTimer.setInterval(ClipboardRecorder::pollInterval);
    m_pruneTimer.setInterval(ClipboardRecorder::pruneInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &ClipboardMonitor::poll);
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] { m_recorder.prune(); });
}

void ClipboardMonitor::start()
{
    m_pollTimer.start();
    m_recorder.prune();
    m_pruneTimer.start();
}

void ClipboardMonitor::poll()
{
    const ClipboardRecorder::Outcome outcome = m_recorder.poll();
    if (outcome != ClipboardRecorder::Outcome::unchanged)
        emit changeHandled(outcome);
}
