// From a keystroke in the launcher's search field to the frame that shows the new rows, with 500
// installed applications: the key event, the model's rebuild, the list's new rows and the frame
// the window then draws. Run it on an X server (the test session's Xvfb, or a desktop):
//
//   DISPLAY=:99 bench_LauncherViewBench
//
// It draws with the program's renderer; QSG_RHI_BACKEND=opengl measures OpenGL instead.
//
// The keys type a word a letter at a time and then take it back with Backspace, so every press
// changes the query. BM_ModelRebuild times the same keystrokes' model work alone, without the view.
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/FileSearch/FileSearchRunner.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "VantrelLauncher/Shell/SceneRenderer.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/TempHome.h"

#include "GuiBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

constexpr int applicationCount = 500;

class QuietPlatform final : public LauncherPlatform {
public:
    void openApplication(const InstalledApp&) override {}
    QSet<QString> runningApplicationIDs() override { return {}; }
    std::expected<void, QString> quitApplication(const InstalledApp&, bool) override { return {}; }
    std::expected<void, QString> openUrl(const QUrl&) override { return {}; }
    void revealFile(const QUrl&) override {}
    void previewFile(const QUrl&) override {}
    std::expected<void, QString> moveToTrash(const QUrl&) override { return {}; }
    void writeText(const QString&) override {}
    void writeFile(const QUrl&) override {}
    bool writeImage(const QString&) override { return true; }
    void clipboardText(QObject*, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    bool isAccessibilityTrusted() override { return true; }
    void postNeedsPermissions() override {}
    void paste(const QVariant&) override {}
    bool canCaptureScreen() override { return false; }
    void captureFrontWindow(const QVariant&, QObject*, std::function<void(std::optional<QByteArray>)>) override {}
    void beep() override {}
};

class NoConfirm final : public Confirm {
public:
    bool ask(const QString&, const QString&, const QString&) override { return false; }
};

// 500 application names made of syllables, each with an icon the icon theme has.
QList<InstalledApp> applications()
{
    static const char* syllables[] = { "ka", "ter", "mi", "no", "lo", "sa", "vi", "re", "do", "pan",
                                       "gra", "fi", "to", "mel", "ar", "cu", "ben", "zo", "li", "qua" };
    static const char* icons[] = { "accessories-calculator", "utilities-terminal", "accessories-text-editor",
                                   "web-browser", "system-file-manager", "preferences-system" };
    QRandomGenerator random(42);
    QList<InstalledApp> apps;
    for (int i = 0; i < applicationCount; ++i) {
        QString name;
        const int words = 1 + int(random.bounded(2));
        for (int w = 0; w < words; ++w) {
            QString word;
            for (int s = 0; s < 2 + int(random.bounded(2)); ++s)
                word += QLatin1String(syllables[random.bounded(int(std::size(syllables)))]);
            word[0] = word[0].toUpper();
            name += (w ? " " : "") + word;
        }
        InstalledApp app;
        app.name = name;
        app.bundleID = QStringLiteral("org.bench.app%1").arg(i);
        app.url = QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/org.bench.app%1.desktop").arg(i));
        app.icon = QLatin1String(icons[i % std::size(icons)]);
        app.exec = QStringLiteral("true");
        apps << app;
    }
    return apps;
}

struct Launcher {
    TempHome home;
    Preferences preferences;
    QuietPlatform platform;
    NoConfirm confirm;
    std::unique_ptr<ClipboardStore> clipboard;
    std::unique_ptr<LauncherModel> model;
    QQmlEngine engine;
    std::unique_ptr<QQuickView> window;

    Launcher()
    {
        if (auto store = ClipboardStore::open(LauncherPaths::file(QStringLiteral("clipboard.sqlite"))))
            clipboard = std::move(*store);
        LauncherModel::Services services;
        services.platform = &platform;
        services.confirm = &confirm;
        const QList<InstalledApp> apps = applications();
        services.scanApplications = [apps] { return apps; };
        model = std::make_unique<LauncherModel>(preferences, clipboard.get(), std::move(services));
        QElapsedTimer waited;
        waited.start();
        while (model->apps().size() < applicationCount && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    bool show()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        window = std::make_unique<QQuickView>(&engine, nullptr);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get()) } });
        window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/LauncherView.qml")));
        if (window->status() != QQuickView::Ready)
            return false;
        window->resize(700, 460);
        window->show();
        window->requestActivate();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        model->prepareForShow(LauncherMode::root());
        (void)QTest::qWaitForWindowActive(window.get());
        QTest::qWait(200);
        return true;
    }
};

// The keys of one round: a word typed letter by letter, then erased.
const char typed[] = "kateromi";
constexpr std::size_t wordLength = sizeof typed - 1;

Qt::Key keyAt(std::size_t step)
{
    const std::size_t inRound = step % (2 * wordLength);
    if (inRound >= wordLength)
        return Qt::Key_Backspace;
    return Qt::Key(Qt::Key_A + (typed[inRound] - 'a'));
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

void BM_KeystrokeToFrame(benchmark::State& state)
{
    Launcher launcher;
    if (!launcher.show()) {
        state.SkipWithError("the launcher view did not load");
        return;
    }
    QQuickView& window = *launcher.window;
    const QSGRendererInterface* renderer = window.rendererInterface();
    state.SetLabel(renderer && renderer->graphicsApi() == QSGRendererInterface::Software ? "software renderer" : "OpenGL renderer");
    // The first frame whose scene was taken from the items after the keystroke (so it holds the
    // new rows), at the moment it is swapped. With the threaded renderer both signals come on
    // the render thread.
    std::atomic<qint64> syncedAt { -1 };
    std::atomic<qint64> swappedAt { -1 };
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window,
                     [&] { syncedAt.store(clock.nsecsElapsed()); }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (swappedAt.load() < 0 && syncedAt.load() >= 0)
            swappedAt.store(clock.nsecsElapsed());
    }, Qt::DirectConnection);

    // One round first, so the rows' views and icons exist.
    for (std::size_t warm = 0; warm < 2 * wordLength; ++warm) {
        QTest::keyClick(&window, keyAt(warm));
        QTest::qWait(5);
    }

    std::vector<double> samples;
    std::size_t step = 0;
    for (auto _ : state) {
        syncedAt.store(-1);
        swappedAt.store(-1);
        const qint64 start = clock.nsecsElapsed();
        QTest::keyClick(&window, keyAt(step++));
        QElapsedTimer waited;
        waited.start();
        while (swappedAt.load() < start && waited.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        const double ms = double(swappedAt.load() - start) / 1e6;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        // Let the window settle so the next keystroke starts from a drawn frame.
        QTest::qWait(2);
    }
    report(state, samples);
}
BENCHMARK(BM_KeystrokeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_ModelRebuild(benchmark::State& state)
{
    Launcher launcher;
    QString query;
    std::size_t step = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const Qt::Key key = keyAt(step++);
        if (key == Qt::Key_Backspace)
            query.chop(1);
        else
            query += QChar(u'a' + (key - Qt::Key_A));
        QElapsedTimer timer;
        timer.start();
        launcher.model->setQuery(query);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report(state, samples);
}
BENCHMARK(BM_ModelRebuild)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv, nullptr, BenchRenderer::program);
}
