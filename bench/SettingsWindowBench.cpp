// The settings window: from asking for it to its first frame on screen, the first time (window
// and QML built), again (only shown) and again once the closed window was let go (built anew);
// and, with 200 snippets, one keystroke in the selected snippet's text to "snippets.json"
// written. Run it on an X server (the test session's Xvfb, or a desktop):
//
//   DISPLAY=:99 bench_SettingsWindowBench
//
// BM_FirstOpen builds a fresh engine and window each iteration, so every sample pays for loading
// the views' QML; process-wide caches (fonts, the GL context) are warm after the first sample,
// which is reported alone as first_process_ms.
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "VantrelLauncher/Settings/SettingsWindow.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/TempHome.h"

#include "GuiBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

constexpr int snippetCount = 200;

QList<Snippet> snippets()
{
    QList<Snippet> list;
    for (int i = 0; i < snippetCount; ++i) {
        list << Snippet { QUuid::createUuid(), QStringLiteral("Snippet %1").arg(i), QStringLiteral(";s%1").arg(i),
                          QStringLiteral("Kind regards,\nThe team of number %1, with a line or two of text.").arg(i) };
    }
    return list;
}

void report(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters["max_ms"] = samples.back();
}

// Milliseconds from `ask` to the window's first swapped frame after it; negative when none came
// within `timeoutMs`. The clock starts before the window is asked for, so a window not yet built
// is timed with its building.
double toFirstFrame(SettingsWindow& settings, const std::function<void()>& ask, int timeoutMs = 3000)
{
    std::atomic<qint64> swappedAt { -1 };
    QElapsedTimer clock;
    clock.start();
    QQuickView* view = settings.window();
    const QMetaObject::Connection connection = QObject::connect(
        view, &QQuickWindow::frameSwapped, view, [&] {
            if (swappedAt.load() < 0)
                swappedAt.store(clock.nsecsElapsed());
        }, Qt::DirectConnection);
    ask();
    QElapsedTimer waited;
    waited.start();
    while (swappedAt.load() < 0 && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    QObject::disconnect(connection);
    return swappedAt.load() < 0 ? -1 : double(swappedAt.load()) / 1e6;
}

// The same for a window not built yet: the first ask builds it.
double builtToFirstFrame(SettingsWindow& settings)
{
    return toFirstFrame(settings, [&] { settings.show(); }, 5000);
}

void BM_FirstOpen(benchmark::State& state)
{
    std::vector<double> samples;
    double firstProcess = -1;
    for (auto _ : state) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        SettingsWindow settings(&engine, Preferences::shared(), quietSettingsServices(), std::nullopt);
        const double ms = builtToFirstFrame(settings);
        if (ms < 0) {
            state.SkipWithError("the settings window drew no frame");
            return;
        }
        if (firstProcess < 0)
            firstProcess = ms;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        settings.window()->hide();
        QTest::qWait(50);
    }
    state.counters["first_process_ms"] = firstProcess;
    report(state, samples);
}
BENCHMARK(BM_FirstOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Shows the window once, then times opening it again after each close; `closed` waits until the
// closed window is where the case wants it and answers whether to go on.
void timeReopening(benchmark::State& state, std::optional<std::chrono::milliseconds> closedLifetime,
                   const std::function<bool(SettingsWindow&)>& closed, int timeoutMs)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ViewSupport::install(engine);
    SettingsWindow settings(&engine, Preferences::shared(), quietSettingsServices(), std::nullopt);
    if (closedLifetime)
        settings.setClosedLifetime(*closedLifetime);
    settings.show();
    if (!QTest::qWaitForWindowExposed(settings.window())) {
        state.SkipWithError("the settings window was not shown");
        return;
    }
    QTest::qWait(200);
    std::vector<double> samples;
    for (auto _ : state) {
        settings.window()->close();
        if (!closed(settings)) {
            state.SkipWithError("the closed window was not let go");
            return;
        }
        QTest::qWait(20);
        const double ms = toFirstFrame(settings, [&] { settings.show(); }, timeoutMs);
        if (ms < 0) {
            state.SkipWithError("the settings window drew no frame");
            return;
        }
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    report(state, samples);
}

void BM_OpenAgain(benchmark::State& state)
{
    timeReopening(state, std::nullopt, [](SettingsWindow& settings) {
        (void)QTest::qWaitFor([&] { return !settings.isVisible(); }, 2000);
        return true;
    }, 3000);
}
BENCHMARK(BM_OpenAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Opened once the closed window was let go: the window and its QML are built again, with the
// engine and the process warm.
void BM_OpenAfterLetGo(benchmark::State& state)
{
    timeReopening(state, std::chrono::milliseconds(1), [](SettingsWindow& settings) {
        return QTest::qWaitFor([&] { return !settings.isBuilt(); }, 2000);
    }, 5000);
}
BENCHMARK(BM_OpenAfterLetGo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The text field's edit calls the model's setter, which saves the whole list before returning.
void BM_SnippetKeystrokeToFileWritten(benchmark::State& state)
{
    Preferences& preferences = Preferences::shared();
    if (!preferences.setSnippets(snippets())) {
        state.SkipWithError("the snippets could not be stored");
        return;
    }
    SnippetSettingsModel model(preferences);
    model.select(snippetCount / 2);
    const QString file = LauncherPaths::file(QStringLiteral("snippets.json"));
    QString text = model.text();
    std::vector<double> samples;
    int typed = 0;
    for (auto _ : state) {
        // Type a letter, or take one back, so each press changes the text.
        if (typed++ % 20 < 10)
            text += QChar(u'a' + typed % 26);
        else
            text.chop(1);
        QElapsedTimer timer;
        timer.start();
        model.setText(text);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly) || !written.readAll().contains(text.section(u'\n', -1).toUtf8()))
        state.SkipWithError("snippets.json does not hold the last keystroke");
    report(state, samples);
}
BENCHMARK(BM_SnippetKeystrokeToFileWritten)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv, "Targets: first open under 150 ms, open again under 30 ms (median_ms), "
                            "keystroke to snippets.json written under 5 ms with 200 snippets.\n", BenchRenderer::qtDefault);
}
