// One root rebuild per keystroke while a word is typed ("t", "te", "ter", ...), over 500
// applications, the full command catalogue, 200 snippets, 50 quicklinks and 100 scripts. Target:
// under 2 ms per keystroke at the median. Prints one line per prefix and a median summary.
#include "LauncherCore/FileSearch/FileSearchRunner.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "VantrelLauncher/Commands/CommandCatalogue.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Stands in for the desktop so that LauncherModel can run with no window, clipboard or real
// applications behind it. Calls either do nothing or return a fixed answer, which keeps outside
// work out of the timed rebuilds.
class QuietPlatform final : public LauncherPlatform {
public:
    void openApplication(const InstalledApp&) override {}
    // Matches the bundleID that applications() gives to i = 7, so exactly one of the 500
    // applications counts as running.
    QSet<QString> runningApplicationIDs() override { return { QStringLiteral("org.example.app7") }; }
    std::expected<void, QString> quitApplication(const InstalledApp&, bool) override { return {}; }
    std::expected<void, QString> openUrl(const QUrl&) override { return {}; }
    void revealFile(const QUrl&) override {}
    void previewFile(const QUrl&) override {}
    std::expected<void, QString> moveToTrash(const QUrl&) override { return {}; }
    void writeText(const QString&) override {}
    void writeFile(const QUrl&) override {}
    bool writeImage(const QString&) override { return false; }
    // Answers before returning, with no text. captureFrontWindow below differs: it drops its
    // callback, in keeping with canCaptureScreen returning false.
    void clipboardText(QObject*, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    bool isAccessibilityTrusted() override { return true; }
    void postNeedsPermissions() override {}
    void paste(const QVariant&) override {}
    bool canCaptureScreen() override { return false; }
    void captureFrontWindow(const QVariant&, QObject*, std::function<void(std::optional<QByteArray>)>) override {}
    void beep() override {}
};

// Refuses each question at once, so nothing can block the run waiting for a person.
class NoConfirm final : public Confirm {
public:
    bool ask(const QString&, const QString&, const QString&) override { return false; }
};

// The file search is measured on its own; here it must not steal time from the rebuilds.
class IdleFileSearch final : public FileSearchRunner {
public:
    // Takes the query and never reports back; isSearching stays false to match.
    void search(const FileQuery&) override {}
    bool isSearching() const override { return false; }
};

// 32 words. "Terminal" has to stay among them, as it is the word the benchmark types.
const QStringList words { "Terminal", "Text",   "Editor",  "Files",   "Music",   "Photo",   "Video",  "Mail",
                          "Calendar", "Notes",  "Tasks",   "System",  "Monitor", "Disk",    "Usage",  "Network",
                          "Tools",    "Office", "Writer",  "Sheets",  "Draw",    "Paint",   "Studio", "Code",
                          "Player",   "Viewer", "Manager", "Browser", "Chat",    "Weather", "Maps",   "Clock" };

// Builds a repeatable name from the index alone, so each run ranks the same texts. For i = 2 and
// three parts the word indexes are 14, 29 and 44 % 32 = 12, giving "Usage Weather Monitor 2". The
// closing number keeps names distinct where the words repeat.
QString name(int i, int parts)
{
    QStringList picked;
    for (int p = 0; p < parts; ++p)
        picked << words[(i * 7 + p * 13 + p * i) % words.size()];
    return picked.join(u' ') + u' ' + QString::number(i);
}

QList<InstalledApp> applications()
{
    QList<InstalledApp> apps;
    for (int i = 0; i < 500; ++i) {
        InstalledApp app;
        app.name = name(i, 1 + i % 3);
        app.bundleID = QStringLiteral("org.example.app%1").arg(i);
        app.url = QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/org.example.app%1.desktop").arg(i));
        // One application in four, 125 in all, also carries two lower-case keywords; i = 4 gets
        // "music" and "notes".
        if (i % 4 == 0)
            app.keywords = { words[i % words.size()].toLower(), words[(i + 5) % words.size()].toLower() };
        apps << app;
    }
    return apps;
}

// Every operation offered, so the catalogue holds all of its rows.
class EveryAction final : public SystemActions {
public:
    bool isAvailable(SystemOperation) const override { return true; }
    // Completions are dropped here and in the two setters below. That is enough while the
    // benchmark only lists commands and runs none.
    void perform(SystemOperation, Completion) override {}
    bool isKeepingAwake() const override { return false; }
    void setKeepAwake(bool, Completion) override {}
    bool isDarkModeAvailable() const override { return true; }
    std::optional<bool> readDarkMode() const override { return false; }
    void setDarkMode(bool, Completion) override {}
};

// Member order matters: members are destroyed from the bottom up, so the catalogue goes before the
// model, and both go before the preferences, platform, confirm and system objects they were given
// by reference or raw pointer.
struct Setup {
    TempHome home;
    Preferences preferences;
    QuietPlatform platform;
    NoConfirm confirm;
    EveryAction system;
    std::unique_ptr<LauncherModel> model;
    std::unique_ptr<CommandCatalogue> catalogue;

    Setup()
    {
        // The offsets 2000, 3000 and 4000 keep the numbers in snippet, quicklink and script names
        // apart from each other and from the applications' 0 to 499.
        QList<Snippet> snippets;
        for (int i = 0; i < 200; ++i)
            snippets << Snippet { QUuid::createUuid(), name(i + 2000, 2), QStringLiteral(";s%1").arg(i),
                                  QStringLiteral("Snippet text number %1\nwith a second line").arg(i) };
        preferences.setSnippets(snippets);
        QList<Quicklink> quicklinks;
        for (int i = 0; i < 50; ++i)
            quicklinks << Quicklink { QUuid::createUuid(), name(i + 3000, 2), QStringLiteral("q%1").arg(i),
                                      QStringLiteral("https://example.org/search?q={query}") };
        preferences.setQuicklinks(quicklinks);

        const QString scripts = home.path() + QStringLiteral("/scripts");
        QDir().mkpath(scripts);
        for (int i = 0; i < 100; ++i) {
            QFile file(scripts + QStringLiteral("/script%1.sh").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("#!/bin/sh\n# @vantrel.title " + name(i + 4000, 2).toUtf8() + "\necho hi\n");
        }
        // Set once the files exist and before the model is built, so the model starts with a full
        // folder.
        preferences.setScriptsFolder(scripts);

        LauncherModel::Services services;
        services.platform = &platform;
        services.confirm = &confirm;
        services.scanApplications = [] { return applications(); };
        services.fileSearch = std::make_unique<IdleFileSearch>();
        model = std::make_unique<LauncherModel>(preferences, nullptr, std::move(services));
        CommandCatalogue::Services commands;
        commands.system = &system;
        commands.runningApplications = [] { return QList<RunningApplication>(); };
        commands.quitApplication = [](const RunningApplication&) -> std::expected<void, QString> { return {}; };
        commands.hideApplication = [](const RunningApplication&) { return true; };
        catalogue = std::make_unique<CommandCatalogue>(*model, commands);
        // The catalogue needs the model to be constructed, so the link back is made afterwards.
        // The lambda captures this, so a Setup must stay at the address where it was built.
        model->setCommandItems([this] { return catalogue->commandItems(); });
        // Runs the event loop until the scanned applications arrive, for at most ten seconds. On a
        // timeout the run goes on with a shorter list, and its timings no longer stand for 500
        // applications.
        if (!QTest::qWaitFor([&] { return model->apps().size() == 500; }, 10000))
            std::fprintf(stderr, "the application scan did not finish\n");
        model->prepareForShow(LauncherMode::root());
    }
};

// Benchmark functions receive only their State, so the fixture reaches them through this pointer,
// which main sets before running them.
Setup* setup = nullptr;
const QString typed = QStringLiteral("terminal");

// Times a single keystroke: for length 3 the query goes from "te" to "ter". Going back to the
// shorter text is left untimed, and without it each later iteration would set a query that is
// already there.
void BM_RootRebuildPerKeystroke(benchmark::State& state)
{
    const qsizetype length = state.range(0);
    const QString before = typed.left(length - 1);
    const QString prefix = typed.left(length);
    for (auto _ : state) {
        state.PauseTiming();
        setup->model->setQuery(before);
        state.ResumeTiming();
        setup->model->setQuery(prefix);
        benchmark::DoNotOptimize(setup->model->sections().size());
    }
    state.SetLabel(prefix.toStdString());
}
// Both ends are included, one run for each letter of "terminal". Change the 8 along with the typed
// word: past its end, left() returns the whole word and both queries would be equal.
BENCHMARK(BM_RootRebuildPerKeystroke)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

// Types the word many times and prints the median time of one keystroke.
void printMedian()
{
    std::vector<qint64> times;
    QElapsedTimer timer;
    for (int round = 0; round < 100; ++round) {
        setup->model->setQuery(QString());
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            timer.start();
            // Only setQuery is inside the timed span; clearing the query between rounds is not.
            setup->model->setQuery(typed.left(length));
            times.push_back(timer.nsecsElapsed());
        }
    }
    // 100 rounds of 8 letters give 800 samples, so after sorting the median is read at index 400
    // and the 90th percentile at 720.
    std::sort(times.begin(), times.end());
    std::printf("root rebuild per keystroke: median %.3f ms, 90th percentile %.3f ms over %zu keystrokes (target < 2 ms)\n",
                double(times[times.size() / 2]) / 1e6, double(times[times.size() * 9 / 10]) / 1e6, times.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first so the temporary home is in place before the application and Setup are created.
    TempHome::installForProcess();
    QCoreApplication app(argc, argv);
    // Needs the application object above, because the constructor waits on the event loop.
    Setup instance;
    setup = &instance;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Shows the real sizes, so a fixture that came up short can be noticed beside the timings.
    std::printf("%lld applications, %lld commands, %lld snippets, %lld quicklinks, %lld scripts\n",
                qlonglong(instance.model->apps().size()), qlonglong(instance.catalogue->commandItems().size()),
                qlonglong(instance.preferences.snippets().size()), qlonglong(instance.preferences.quicklinks().size()),
                qlonglong(instance.model->scripts().size()));
    // Uses its own timer, not the benchmark library, so it also runs when a filter leaves out the
    // benchmarks.
    printMedian();
    return 0;
}
