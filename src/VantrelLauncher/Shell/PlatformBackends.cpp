/*
 * Picks the X11 or the generic backend, and keeps one per process: the first session() call runs
 * choose(), installs the shared services and caches the result.
 */
#include "VantrelLauncher/Shell/PlatformBackends.h"

#include "Platform/Backends/Generic/GenericPlatform.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/Backends/X11/X11Platform.h"

#include <QCoreApplication>

namespace PlatformBackends {

std::shared_ptr<PlatformInterface> choose()
{
    if (X11Connection::isAvailable())
        return std::make_shared<X11Platform>();
    return std::make_shared<GenericPlatform>();
}

std::shared_ptr<PlatformInterface> session()
{
    static const std::shared_ptr<PlatformInterface> chosen = [] {
        std::shared_ptr<PlatformInterface> platform = choose();
        // instance() is null until the application object exists and this runs only once, so the
        // first call belongs after that.
        platform->installShared(QCoreApplication::instance());
        return platform;
    }();
    return chosen;
}

} // namespace PlatformBackends
