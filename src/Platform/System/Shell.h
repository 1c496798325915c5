#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// Runs system tools as child processes: always an argument list handed straight to the program,
// never a command line for a shell, so nothing typed or read can turn into a command.
namespace Shell {

using namespace std::chrono_literals;

// How long a waited-for tool may run before it is killed; the tools called this way answer in
// milliseconds, so only a hung one ever reaches this.
inline constexpr std::chrono::milliseconds defaultTimeout = 10s;

struct Execution {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // -1 unless the tool exited normally
    QByteArray standardOutput;

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs the tool, waits for it (at most `timeout`) and returns what it wrote to standard output;
// standard error is discarded. A tool that cannot be started gives the empty text, a tool that
// exits with an error still gives whatever it printed. Invalid UTF-8 becomes U+FFFD.
QString output(const QString& program, const QStringList& arguments,
    std::chrono::milliseconds timeout = defaultTimeout);

// The same run, with the exit status kept for callers that must tell success from failure.
Execution execute(const QString& program, const QStringList& arguments,
    std::chrono::milliseconds timeout = defaultTimeout);

// Starts the tool and returns at once; nobody waits for it or reads its output, and it outlives
// the call. Returns whether it could be started.
bool run(const QString& program, const QStringList& arguments);

} // namespace Shell
