// The onboarding header's light beam under the X server's software GL (Mesa llvmpipe on Xvfb):
// the cost of one frame at 580 x 330, from the start of rendering to the swapped frame, beside
// the same window without the beam; and the frames drawn while the window is hidden, which must
// be none. Run it on an X server (the test session's Xvfb, or a desktop):
//
//   DISPLAY=:99 bench_OnboardingHeaderBench
//
// Rendering runs on the GUI thread without waiting for the display, so the time measured is the
// drawing itself.
#include "VantrelLauncher/Onboarding/LaserHeaderModel.h"
#include "VantrelLauncher/Views/ViewSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

constexpr int framesPerRun = 240;

const char* scene(bool withBeam)
{
    return withBeam ? R"(
        import QtQuick
        import Vantrel
        Rectangle {
            width: 580; height: 330
            color: Theme.background
            required property LaserHeaderModel header
            LaserView { anchors.fill: parent; model: header }
        })"
                    : R"(
        import QtQuick
        import Vantrel
        Rectangle {
            width: 580; height: 330
            color: Theme.background
            required property LaserHeaderModel header
        })";
}

struct Header {
    QQmlEngine engine;
    LaserHeaderModel model;
    QQuickWindow window;
    std::unique_ptr<QObject> root;

    bool open(bool withBeam)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        QQmlComponent component(&engine);
        component.setData(scene(withBeam), QUrl());
        root.reset(component.createWithInitialProperties({ { QStringLiteral("header"), QVariant::fromValue(&model) } }));
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item)
            return false;
        item->setParentItem(window.contentItem());
        window.resize(580, 330);
        model.setMotionPreference(false);
        window.show();
        model.setRunning(true);
        return QTest::qWaitForWindowExposed(&window);
    }
};

void report(benchmark::State& state, std::vector<double> samples, const char* name)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters[std::string(name) + "_median_ms"] = samples[samples.size() / 2];
    state.counters[std::string(name) + "_p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters[std::string(name) + "_max_ms"] = samples.back();
}

// Milliseconds of each frame, from the start of rendering to the swapped frame; the beam's own
// clock keeps asking for frames, the bare window is asked for one after each.
std::vector<double> frameTimes(Header& header, bool withBeam)
{
    std::vector<double> samples;
    QElapsedTimer clock;
    QObject::connect(&header.window, &QQuickWindow::beforeRendering, &header.window, [&] { clock.restart(); },
                     Qt::DirectConnection);
    QObject::connect(&header.window, &QQuickWindow::frameSwapped, &header.window, [&] {
        if (clock.isValid())
            samples.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!withBeam)
            header.window.update();
    }, Qt::DirectConnection);
    // The first frames build the pipeline: not counted.
    QTest::qWait(300);
    samples.clear();
    QElapsedTimer waited;
    waited.start();
    header.window.update();
    while (int(samples.size()) < framesPerRun && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(&header.window, nullptr, &header.window, nullptr);
    return samples;
}

void BM_HeaderFrame(benchmark::State& state)
{
    const bool withBeam = state.range(0) == 1;
    std::vector<double> all;
    for (auto _ : state) {
        Header header;
        if (!header.open(withBeam)) {
            state.SkipWithError("the header window was not shown");
            return;
        }
        std::vector<double> samples = frameTimes(header, withBeam);
        if (int(samples.size()) < framesPerRun) {
            state.SkipWithError("the header stopped drawing");
            return;
        }
        double sum = 0;
        for (double ms : samples)
            sum += ms;
        state.SetIterationTime(sum / samples.size() / 1000);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    state.SetLabel(withBeam ? "580x330 with the beam" : "580x330 background only");
    report(state, all, "frame");
}
BENCHMARK(BM_HeaderFrame)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Two seconds hidden after drawing: frames swapped and clock steps must both be zero.
void BM_HiddenHeaderFrames(benchmark::State& state)
{
    for (auto _ : state) {
        Header header;
        if (!header.open(true)) {
            state.SkipWithError("the header window was not shown");
            return;
        }
        QTest::qWait(500);
        const quint64 drawn = header.model.framesAdvanced();
        header.window.hide();
        header.model.setRunning(false);
        int swapped = 0;
        QObject::connect(&header.window, &QQuickWindow::frameSwapped, &header.window, [&] { ++swapped; },
                         Qt::DirectConnection);
        const quint64 before = header.model.framesAdvanced();
        QTest::qWait(2000);
        state.counters["shown_frames_in_0.5s"] = double(drawn);
        state.counters["hidden_frames_swapped"] = swapped;
        state.counters["hidden_clock_steps"] = double(header.model.framesAdvanced() - before);
    }
}
BENCHMARK(BM_HiddenHeaderFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Frames on the GUI thread, not held back by the display's refresh.
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
