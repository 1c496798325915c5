#pragma once

#include "Platform/Windows/RunningApplication.h"

#include <QString>

#include <expected>

// Quitting another application as the launcher's "Quit" and "Force Quit" do. Quitting asks its
// windows to close (the application may ask to save or refuse) and sends the termination signal
// only to an application without windows; forcing sends the kill signal. No signal ever goes to
// process 0 or 1, to this program or to a process whose loss ends the session, nor to a process
// that took over the id after the application was seen, nor to the id a window of another
// computer or process namespace names (its windows are asked to close instead). The error says
// why nothing was sent.
namespace ApplicationControl {

std::expected<void, QString> quit(const RunningApplication& application);
std::expected<void, QString> forceQuit(const RunningApplication& application);

} // namespace ApplicationControl
