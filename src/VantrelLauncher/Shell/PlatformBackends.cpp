#include "VantrelLauncher/Shell/PlatformBackends.h"

#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/HotKeys/X11KeyGrabber.h"
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>

namespace PlatformBackends {

void install()
{
    if (!X11Connection::isAvailable())
        return;
    // Kept for the process's life, as the services outlive any one window.
    if (!WindowTracker::isInstalled())
        WindowTracker::install(new X11WindowTracker(QCoreApplication::instance()));
    if (!HotKeyCenter::isInstalled())
        HotKeyCenter::install(new HotKeyCenter(std::make_unique<X11KeyGrabber>(), QCoreApplication::instance()));
}

} // namespace PlatformBackends
