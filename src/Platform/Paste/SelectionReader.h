#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The text selected in the frontmost application: the PRIMARY selection when it holds text,
// else a synthetic copy (Ctrl+C, Ctrl+Shift+C in terminals) read from the clipboard, after
// which the user's clipboard is put back.
namespace SelectionReader {

using namespace std::chrono_literals;
// How long the application gets to answer the synthetic copy.
inline constexpr auto copyWait = 180ms;

// Calls `completion` on the main thread: once PRIMARY has been read when it holds text, else
// after the copy (nothing when nothing was selected, the clipboard could not be saved first, or
// keys cannot be sent). Both selections are read without waiting on their owners: a PRIMARY
// owner that does not answer counts as holding nothing, a clipboard that cannot be saved is not
// borrowed for the copy. Nothing is called once `context` (required) is gone.
void selectedText(QObject* context, std::function<void(std::optional<QString>)> completion);

// The PRIMARY selection's text, when there is one; `done` runs later, as for `selectedText`.
void primarySelection(QObject* context, std::function<void(std::optional<QString>)> done);

} // namespace SelectionReader
