#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The X11 tests' helper window (tests/tools/TestWindow.cpp) run as a child process: what is
// typed or pasted into it comes back through its output.
class TestWindowProcess {
public:
    explicit TestWindowProcess(QStringList arguments = {});
    ~TestWindowProcess();
    TestWindowProcess(const TestWindowProcess&) = delete;
    TestWindowProcess& operator=(const TestWindowProcess&) = delete;

    // Starts it and waits (spinning the event loop) until its window shows.
    bool start();
    std::uint32_t window() const { return m_window; }
    QString text() const { return m_text; }
    // Spins the event loop until the window's text equals `expected`.
    bool waitForText(const QString& expected, int timeoutMs = 5000);
    // Makes it the active window and waits until the window manager says so.
    bool activate();

    static QString program();

private:
    void readOutput();

    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_buffer;
    std::uint32_t m_window = 0;
    QString m_text;
};

// Another client copies `text` (xclip), as the user's applications do; it keeps owning the
// clipboard until something else takes it. Null when xclip does not start.
std::unique_ptr<QProcess> copyWithAnotherClient(const QString& text);

// Runs xdotool with the arguments and waits for it; true when it succeeded.
bool xdotool(const QStringList& arguments, int timeoutMs = 10000);
// The window manager's active window, read with xdotool.
std::uint32_t activeWindow();
