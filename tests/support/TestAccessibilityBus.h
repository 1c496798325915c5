#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An accessibility bus of the test's own: a private dbus-daemon with the accessibility registry
// on it. Programs find it through AT_SPI_BUS_ADDRESS, so neither the session's bus nor another
// test session's ever sees what they report.
class TestAccessibilityBus {
public:
    TestAccessibilityBus();
    ~TestAccessibilityBus();
    TestAccessibilityBus(const TestAccessibilityBus&) = delete;
    TestAccessibilityBus& operator=(const TestAccessibilityBus&) = delete;

    // The daemon runs and the registry owns its name on it.
    bool isRunning() const { return m_running; }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_daemon;
    QProcess m_registry;
    bool m_running = false;
};
