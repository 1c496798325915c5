#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// Scripting other applications needs no grant on Linux: every operation that stands in for
// it (EWMH messages, D-Bus calls, child processes) is open to the user's own programs.
namespace Automation {

// The targets whose control the program needs, kept under their familiar identifiers.
const QStringList& targets();
bool allAllowed();
// Calls back on the main thread, as a real request would, with the (always positive) answer.
void request(QObject* context, std::function<void(bool)> completion);

} // namespace Automation
