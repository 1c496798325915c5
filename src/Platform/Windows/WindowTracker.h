#pragma once

#include "Platform/Windows/RunningApplication.h"

#include <QList>
#include <QObject>

#include <optional>

// Which application is in front, which one was in front before ours, and bringing one back.
// One process-wide instance: the application installs its session's tracker at start-up, tests
// put in their own; until then nothing is known.
class WindowTracker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowTracker() override;

    virtual bool isAvailable() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The latest frontmost application that was not this program.
    virtual std::optional<RunningApplication> previousApplication() const = 0;
    virtual QList<RunningApplication> runningApplications() const = 0;
    // The applications a taskbar would list: those with a normal window that does not ask to be
    // left out of it. Other trackers know no window types and give every running application.
    virtual QList<RunningApplication> taskbarApplications() const { return runningApplications(); }
    // Asks the window manager to activate the application's remembered window.
    virtual bool activate(const RunningApplication& application) = 0;

    static WindowTracker& shared();
    // The session's tracker, chosen by the application at start-up.
    static void install(WindowTracker* tracker);
    static bool isInstalled();
    // Replaces the shared instance (tests). Passing nullptr goes back to the installed one.
    static void setShared(WindowTracker* tracker);

signals:
    void frontmostApplicationChanged();
};

// The tracker of a session without X11: nothing is known, nothing can be activated.
class UnavailableWindowTracker final : public WindowTracker {
public:
    using WindowTracker::WindowTracker;
    bool isAvailable() const override { return false; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::optional<RunningApplication> previousApplication() const override { return std::nullopt; }
    QList<RunningApplication> runningApplications() const override { return {}; }
    bool activate(const RunningApplication&) override { return false; }
};
