#pragma once

#include "Platform/Windows/WindowTracker.h"

#include <QAbstractNativeEventFilter>

// EWMH: the root window's _NET_ACTIVE_WINDOW (watched through PropertyNotify), the client
// list, and per window _NET_WM_PID, WM_CLASS and the desktop-file hints of GTK and KDE.
class X11WindowTracker final : public WindowTracker, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11WindowTracker(QObject* parent = nullptr);
    ~X11WindowTracker() override;

    bool isAvailable() const override { return true; }
    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<RunningApplication> previousApplication() const override;
    QList<RunningApplication> runningApplications() const override;
    QList<RunningApplication> taskbarApplications() const override;
    bool activate(const RunningApplication& application) override;

    // What is known of the application that owns a window.
    static RunningApplication applicationOf(std::uint32_t window);
    // Reads the active window again (also called when no window manager sends changes).
    void refresh();

private:
    QList<RunningApplication> applications(bool taskbarOnly) const;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Window ids only: what is known of their applications is read when asked, since X reuses
    // ids and a window's properties may change after it became active.
    std::uint32_t m_active = 0;
    std::uint32_t m_previous = 0;
    std::uint32_t m_activeAtom = 0;
};
