// The desktop key listener and snippet expansion on the current X display (run under Xvfb with a
// window manager, as scripts/test-session does: the keys typed here go to whatever has the focus).
//   ListenerCostPerKey: CPU time of the listener's thread per key event while xdotool types
//     10,000 characters (target: under 20 µs per key).
//   ExpansionLatency: from the listener seeing a keyword's last key to the snippet's text in a
//     test window, beyond the expander's own 30 ms wait (target: under 100 ms).

#include <benchmark/benchmark.h>

#include "LauncherCore/Launcher/LauncherClock.h"
#include "Platform/Input/X11KeyListener.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "VantrelLauncher/Typing/SnippetExpander.h"
#include "VantrelLauncher/Shell/PlatformBackends.h"
#include "VantrelLauncher/Typing/TypingDesk.h"

#include "support/TempHome.h"
#include "support/TestWindowProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ctime>

namespace {

double threadCpuMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void ListenerCostPerKey(benchmark::State& state)
{
    QObject client;
    X11KeyListener listener;
    qint64 keys = 0;
    QObject::connect(&listener, &KeyListener::keyEvent, [&keys](const KeyEvent&) { ++keys; });
    if (!listener.attach(&client)) {
        state.SkipWithError("no X display with XInput 2");
        return;
    }
    QString text;
    while (text.size() < 10000)
        text += QStringLiteral("the quick brown fox jumps over the lazy dog ");
    text.truncate(10000);
    double cpu = 0;
    for (auto _ : state) {
        keys = 0;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), text });
        if (!xdotool.waitForStarted()) {
            state.SkipWithError("xdotool did not start");
            return;
        }
        // Key-downs and key-ups of 10,000 characters, every one read and handled.
        while (xdotool.state() != QProcess::NotRunning || keys < 2 * text.size()) {
            xdotool.waitForFinished(1);
            const double before = threadCpuMicroseconds();
            listener.drain();
            cpu += threadCpuMicroseconds() - before;
            if (xdotool.state() == QProcess::NotRunning && keys < 2 * text.size()) {
                QTest::qWait(50);
                listener.drain();
                break;
            }
        }
        state.counters["key_events"] = double(keys);
        state.counters["cpu_us_per_key_event"] = keys ? cpu / double(keys) : 0;
    }
}
BENCHMARK(ListenerCostPerKey)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs the event loop until `done`, waking for every event. QTest::qWaitFor sleeps 10 ms between
// its polls, which would add up to 10 ms to each answer the expansion waits for on the event loop.
bool runUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(20);
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void ExpansionLatency(benchmark::State& state)
{
    TestWindowProcess window;
    if (!window.start()) {
        state.SkipWithError("the test window did not show");
        return;
    }
    X11KeyListener listener;
    SnippetExpander expander(listener, TypingDesk::system(), LauncherClock::system());
    expander.configure({ Snippet { QUuid::createUuid(), "q", ";q", "Q" } }, true, true);
    if (!expander.isRunning()) {
        state.SkipWithError("no X display with XInput 2");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 lastKeyAt = 0;
    QObject::connect(&listener, &KeyListener::keyEvent, [&](const KeyEvent& e) {
        if (e.type == KeyEvent::Type::keyDown && !expander.isExpanding())
            lastKeyAt = clock.nsecsElapsed();
    });
    QString expected;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        expected += QStringLiteral("Q");
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral(";q") });
        if (!runUntil([&] { return window.text() == expected; }, 5000)) {
            state.SkipWithError("the snippet did not arrive");
            return;
        }
        const double ms = double(clock.nsecsElapsed() - lastKeyAt) / 1e6 - double(SnippetExpander::pasteDelay.count());
        state.SetIterationTime(ms / 1e3);
        total += ms;
        ++runs;
        (void)QTest::qWaitFor([&] { return !expander.isExpanding(); }, 2000);
    }
    state.counters["ms_beyond_30ms_wait"] = runs ? total / runs : 0;
}
BENCHMARK(ExpansionLatency)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TempHome::installForProcess();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("VANTREL_TEST_WINDOW"))
        qputenv("VANTREL_TEST_WINDOW", (QCoreApplication::applicationDirPath() + "/../tests/vantrel_test_window").toUtf8());
    QApplication::setOrganizationName(QStringLiteral("vantrel"));
    QApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    // The paste follows the window in front, as in the program.
    PlatformBackends::session();
    // The clipboard's readers start with the program, ahead of the first expansion.
    SelectionSnapshots::clipboard();
    SelectionSnapshots::primary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
