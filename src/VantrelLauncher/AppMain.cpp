#include "VantrelLauncher/AppMain.h"

#include "LauncherCore/Preferences/AutostartEntry.h"
#include "VantrelLauncher/Shell/AppDelegate.h"
#include "VantrelLauncher/Shell/SceneRenderer.h"
#include "VantrelLauncher/Shell/SingleInstance.h"
#include "VantrelLauncher/Shell/TerminationSignals.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

namespace {

// The developer renders are drawn at twice the size, which has to be set before the
// application object exists.
void scaleDeveloperRenders()
{
    const QSettings settings(QStringLiteral("vantrel"), QStringLiteral("com.vantrel.launcher"));
    for (const char* key : { "debugRenderOnboarding", "debugRenderPill", "debugRenderNote", "debugRenderLauncher" }) {
        if (settings.contains(QLatin1String(key))) {
            qputenv("QT_SCALE_FACTOR", "2");
            return;
        }
    }
}

} // namespace

namespace AppMain {

int run(int argc, char* argv[])
{
    scaleDeveloperRenders();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vantrel"));
    QApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Role::handedOver:
        return 0;
    case SingleInstance::Role::failed:
        std::fputs("Vantrel is already running but does not answer.\n", stderr);
        return 1;
    case SingleInstance::Role::primary:
        break;
    }
    TerminationSignals::install();

    AppDelegate::Options options;
    options.launchedAtLogin = QApplication::arguments().contains(QLatin1String(AutostartEntry::loginItemFlag));
    AppDelegate delegate(options);
    // Before the first window: the launcher draws with the software renderer unless this start
    // begins with the onboarding window's shader.
    SceneRenderer::choose(delegate.opensOnboardingFirst());
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    if (!delegate.start())
        return 1;
    return QApplication::exec();
}

} // namespace AppMain
