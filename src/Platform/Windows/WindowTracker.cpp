#include "Platform/Windows/WindowTracker.h"

#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<WindowTracker> g_override;

} // namespace

WindowTracker::~WindowTracker() = default;

WindowTracker& WindowTracker::shared()
{
    if (g_override)
        return *g_override;
    static WindowTracker* platform = [] () -> WindowTracker* {
        if (X11Connection::isAvailable())
            return new X11WindowTracker(QCoreApplication::instance());
        return new UnavailableWindowTracker(QCoreApplication::instance());
    }();
    return *platform;
}

void WindowTracker::setShared(WindowTracker* tracker)
{
    g_override = tracker;
}
