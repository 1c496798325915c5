#pragma once

#include <QDBusConnection>

#include <optional>

// The colour scheme the user chose, as the desktop portal reports it to every application.
// Blocks (bounded by a time-out): call it off the GUI thread.
namespace ColorScheme {

// True for "prefer dark", false for "prefer light"; none without a portal or without a choice.
std::optional<bool> portalPrefersDark(const QDBusConnection& sessionBus = QDBusConnection::sessionBus());

} // namespace ColorScheme
