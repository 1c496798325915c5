// The AI tab of the settings window with 10 configured providers and 50 AI commands: from
// choosing the tab in the sidebar to the window's first frame showing it, the window already
// open on another tab. Each provider row starts its model-list request as the tab opens (to a
// loopback port where nobody listens, so no answer arrives while the frame is timed). Run it on
// an X server inside a session with a keyring (the rows ask it for their keys):
//
//   dbus-run-session -- sh -c 'DISPLAY=:99 bench_AISettingsTabBench'
//
// The first opening of the tab in the process also compiles the tab's QML; it is reported alone
// as first_open_ms.
#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Settings/SettingsWindow.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/TempHome.h"

#include "GuiBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

constexpr int providerCount = 10;
constexpr int commandCount = 50;

bool fill(Preferences& preferences)
{
    QList<AIProvider> servers;
    Preferences::ModelMap models;
    for (int i = 0; i < providerCount; ++i) {
        const AIProvider server { QStringLiteral("custom-bench%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("Server %1").arg(i),
                                  AIProvider::Kind::openAICompatible, QStringLiteral("http://127.0.0.1:9/v1"), false, QString() };
        servers << server;
        models.insert(server.id, QStringLiteral("model-%1").arg(i));
    }
    preferences.setCustomProviders(servers);
    preferences.setModelByProvider(models);
    QList<AICommand> commands;
    for (int i = 0; i < commandCount; ++i) {
        commands << AICommand { QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Command %1").arg(i),
                                QStringLiteral("Do the thing number %1 to the text.").arg(i), QStringLiteral("sparkles"), QString(),
                                QString(), i % 3 == 0 };
    }
    return bool(preferences.setAiCommands(commands)) && preferences.configuredProviders().size() >= providerCount;
}

// Milliseconds from `ask` to the window's first swapped frame after it; negative when none came.
double toFirstFrame(QQuickView* window, const std::function<void()>& ask)
{
    std::atomic<qint64> swappedAt { -1 };
    QElapsedTimer clock;
    const QMetaObject::Connection connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] {
            if (swappedAt.load() < 0)
                swappedAt.store(clock.nsecsElapsed());
        }, Qt::DirectConnection);
    clock.start();
    ask();
    QElapsedTimer waited;
    waited.start();
    while (swappedAt.load() < 0 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    QObject::disconnect(connection);
    return swappedAt.load() < 0 ? -1 : double(swappedAt.load()) / 1e6;
}

void BM_OpenAITab(benchmark::State& state)
{
    Preferences& preferences = Preferences::shared();
    if (!fill(preferences)) {
        state.SkipWithError("the providers and commands could not be set up");
        return;
    }
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ViewSupport::install(engine);
    SettingsWindow settings(&engine, preferences, quietSettingsServices(), QStringLiteral("general"));
    settings.show();
    if (!QTest::qWaitForWindowExposed(settings.window())) {
        state.SkipWithError("the settings window was not shown");
        return;
    }
    QTest::qWait(200);
    SettingsModel* model = settings.model();
    std::vector<double> samples;
    double first = -1;
    for (auto _ : state) {
        model->select(QStringLiteral("general"));
        QTest::qWait(30);
        const double ms = toFirstFrame(settings.window(), [&] { model->select(QStringLiteral("ai")); });
        if (ms < 0) {
            state.SkipWithError("the AI tab drew no frame");
            return;
        }
        if (model->ai()->providerCount() != providerCount) {
            state.SkipWithError("the AI tab does not list the providers");
            return;
        }
        if (first < 0)
            first = ms;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["first_open_ms"] = first;
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters["max_ms"] = samples.back();
}
BENCHMARK(BM_OpenAITab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv, "Target: the AI tab with 10 providers and 50 commands opens in under 100 ms (median_ms).\n", BenchRenderer::qtDefault);
}
