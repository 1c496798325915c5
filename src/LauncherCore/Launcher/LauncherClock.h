#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

// The launcher model's time: the current date for ranking, relative dates and rescans, and the
// delays of its debounces and toasts. Tests move a manual clock instead of sleeping.
class LauncherClock {
public:
    virtual ~LauncherClock() = default;

    virtual QDateTime now() const = 0;
    // Runs `action` on the GUI thread once `delay` has passed, unless `context` is gone by then.
    virtual void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;

    // Wall time and Qt timers.
    static LauncherClock& system();
};
