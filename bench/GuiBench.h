#pragma once

// What the benchmarks of the program's windows share: settings services that never reach the
// desktop, and a main that runs the benchmarks inside the application they measure.

#include "VantrelLauncher/Settings/SettingsModel.h"
#include "VantrelLauncher/Shell/SceneRenderer.h"
#include "support/TempHome.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

// No grabs, sounds, permission prompts or folder pickers while a window is measured.
inline SettingsModel::Services quietSettingsServices()
{
    SettingsModel::Services services;
    services.general.recorder.suspendGrabs = [](bool) {};
    services.general.recorder.beep = [] {};
    services.general.accessibilityTrusted = [] { return true; };
    services.general.accessibilityProblem = [] { return QString(); };
    services.general.postNeedsPermissions = [] {};
    services.clipboard.runningApps = [] { return QList<ClipboardSettingsModel::RunningApp>(); };
    services.clipboard.applicationName = [](const QString& id) { return id; };
    services.scripts.openFolder = [](const QString&) -> std::expected<void, QString> { return {}; };
    services.scripts.chooseFolder = [] { return std::optional<QString>(); };
    return services;
}

enum class BenchRenderer { qtDefault, program };

// Frames go to the X display when there is one, else offscreen (and the output says so); the
// program's own renderer is chosen when the benchmark measures what a user sees of the panel.
inline int runGuiBenchmarks(int argc, char** argv, const char* targets, BenchRenderer renderer)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        std::fputs("No DISPLAY: the frames are drawn offscreen, not as on a desktop.\n", stderr);
    TempHome::installForProcess();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vantrel"));
    QApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    // QT_QUICK_BACKEND or QSG_RHI_BACKEND still name another renderer.
    if (renderer == BenchRenderer::program)
        SceneRenderer::choose(false);
    if (targets)
        std::fputs(targets, stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
