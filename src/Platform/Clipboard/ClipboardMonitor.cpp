#include "Platform/Clipboard/ClipboardMonitor.h"

#include "Platform/Clipboard/X11ClipboardReader.h"

ClipboardMonitor::ClipboardMonitor(ClipboardStore& store, ClipboardRecorder::SettingsProvider settings,
                                   ClipboardRecorder::SourceProvider frontmost,
                                   std::unique_ptr<ClipboardReader> reader, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_reader(std::move(reader))
    , m_x11Reader(dynamic_cast<X11ClipboardReader*>(m_reader.get()))
    , m_recorder(store, *m_reader, std::move(settings), std::move(frontmost))
{
    // The reads a poll was waiting for have arrived: finish that poll now rather than a tick later.
    if (m_x11Reader)
        connect(m_x11Reader, &X11ClipboardReader::contentArrived, this, &ClipboardMonitor::poll);
    m_recorder.onChange = [this] {
        if (onChange)
            onChange();
    };
    // A huge copy takes the store a while to write; the GUI thread never waits for it.
    m_recorder.saveInBackground(this);
    m_recorder.onSaved = [this](ClipboardRecorder::Outcome outcome) { emit changeHandled(outcome); };
    m_pollTimer.setInterval(ClipboardRecorder::pollInterval);
    m_pruneTimer.setInterval(ClipboardRecorder::pruneInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &ClipboardMonitor::poll);
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] { m_recorder.prune(); });
}

ClipboardMonitor::~ClipboardMonitor() = default;

void ClipboardMonitor::start()
{
    m_pollTimer.start();
    m_recorder.prune();
    m_pruneTimer.start();
}

void ClipboardMonitor::poll()
{
    const ClipboardRecorder::Outcome outcome = m_recorder.poll();
    // The poll needed content that is still on its way; it runs again once that has arrived.
    if (m_x11Reader && m_x11Reader->requestMissing())
        return;
    if (outcome != ClipboardRecorder::Outcome::unchanged && outcome != ClipboardRecorder::Outcome::saving)
        emit changeHandled(outcome);
}
