// Another program copies a 45 MB text while the clipboard history runs as in the program: how long
// the GUI thread is held at a stretch (the longest gap of a 1 ms timer) until the copy is recorded,
// and then until its whole text is indexed, beside the same timer's longest gap with nothing to do.
// Needs an X display and xclip:
//
//   /usr/bin/xvfb-run -a build/bench/bench_ClipboardRecordBench [runs]
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "Platform/Clipboard/ClipboardMonitor.h"
#include "Platform/Backends/X11/X11Platform.h"
#include "support/TempHome.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using Outcome = ClipboardRecorder::Outcome;

double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The longest time between two ticks of a 1 ms timer while `until` is false.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, millisecondsSince(m_last));
            m_last.restart();
        });
    }

    double longestGapUntil(const std::function<bool()>& until, int timeoutMs)
    {
        m_longest = 0;
        m_last.start();
        m_timer.start();
        QElapsedTimer waited;
        waited.start();
        while (!until() && waited.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        m_timer.stop();
        m_longest = std::max(m_longest, millisecondsSince(m_last));
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("needs an X display (run it under xvfb-run)\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TempHome::installForProcess();
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    auto opened = ClipboardStore::open(LauncherPaths::file(QStringLiteral("clipboard.sqlite")));
    if (!opened)
        qFatal("cannot open the clipboard history");
    ClipboardStore& store = **opened;
    ClipboardMonitor monitor(
        store, [] { return ClipboardRecorderSettings { true, {}, ClipboardRetention() }; },
        [] { return ClipboardSource { QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), {} }; },
        X11Platform().createClipboardReader());
    std::optional<Outcome> outcome;
    QObject::connect(&monitor, &ClipboardMonitor::changeHandled, [&outcome](Outcome handled) { outcome = handled; });
    monitor.start();

    Heartbeat heartbeat;
    const double idleGap = heartbeat.longestGapUntil([] { return false; }, 1000);
    std::printf("copying a 45 MB text in another program (xclip), %d runs; a 1 ms timer on the GUI thread, longest gap "
                "with nothing to do: %.2f ms\n",
                runs, idleGap);
    std::printf("%-5s %14s %22s %14s %22s\n", "run", "recorded ms", "longest gap until ms", "indexed ms",
                "longest gap until ms");
    double worstRecording = 0, worstIndexing = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryFile text;
        if (!text.open())
            qFatal("cannot write the copied text");
        const QByteArray block = QByteArray("lorem ipsum dolor sit amet ").repeated(45 * 1024 * 1024 / 27);
        text.write(QByteArray("copy ") + QByteArray::number(run) + ' ' + block);
        text.flush();

        outcome.reset();
        QElapsedTimer timer;
        timer.start();
        // xclip stays behind to serve the copy until another program takes the clipboard.
        if (QProcess::execute(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                          QStringLiteral("-i"), text.fileName() })
            != 0)
            qFatal("xclip failed");
        const double recordingGap = heartbeat.longestGapUntil([&outcome] { return outcome.has_value(); }, 120'000);
        const double recorded = millisecondsSince(timer);
        if (outcome != Outcome::recorded)
            qFatal("the copy was not recorded");
        std::atomic<bool> idle = false;
        std::thread waiter([&] {
            store.waitUntilIdle();
            idle = true;
        });
        const double indexingGap = heartbeat.longestGapUntil([&idle] { return idle.load(); }, 120'000);
        waiter.join();
        std::printf("%-5d %14.1f %22.2f %14.1f %22.2f\n", run + 1, recorded, recordingGap, millisecondsSince(timer),
                    indexingGap);
        worstRecording = std::max(worstRecording, recordingGap);
        worstIndexing = std::max(worstIndexing, indexingGap);
    }
    std::printf("longest the GUI thread was held: %.2f ms while a copy was recorded, %.2f ms while it was indexed\n",
                worstRecording, worstIndexing);
    // The last xclip leaves once it no longer owns the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("done"));
    QCoreApplication::processEvents();
    return 0;
}
