/*
 * Resolves the process-wide tracker from two slots, the replacement before the installed one, with
 * a tracker that knows nothing as the last choice.
 */
#include "Platform/Windows/WindowTracker.h"

#include <QPointer>

namespace {

// Both pointers are weak: a destroyed tracker reads as null, so shared() moves on to the next
// choice.
QPointer<WindowTracker> g_override;
QPointer<WindowTracker> g_installed;

} // namespace

WindowTracker::~WindowTracker() = default;

WindowTracker& WindowTracker::shared()
{
    if (g_override)
        return *g_override;
    if (g_installed)
        return *g_installed;
    static UnavailableWindowTracker* unavailable = new UnavailableWindowTracker();
    return *unavailable;
}

void WindowTracker::install(WindowTracker* tracker)
{
    g_installed = tracker;
}

bool WindowTracker::isInstalled()
{
    return !g_installed.isNull();
}

void WindowTracker::setShared(WindowTracker* tracker)
{
    g_override = tracker;
}
