#pragma once

#include "LauncherCore/Scripts/ScriptCommand.h"

#include <QString>

#include <optional>

// The launcher's modes, each with what the empty search field shows and the search bar's heading.
class LauncherMode {
public:
    enum class Kind { aiSelection, scriptArgument, root, clipboard, files, aiChat, aiHistory, snippets, monitor };

    LauncherMode() = default; // root

    static LauncherMode aiSelection(const QString& selectedText);
    static LauncherMode scriptArgument(const ScriptCommand& script);
    static LauncherMode root() { return LauncherMode(Kind::root); }
    static LauncherMode clipboard() { return LauncherMode(Kind::clipboard); }
    static LauncherMode files() { return LauncherMode(Kind::files); }
    static LauncherMode aiChat() { return LauncherMode(Kind::aiChat); }
    static LauncherMode aiHistory() { return LauncherMode(Kind::aiHistory); }
    static LauncherMode snippets() { return LauncherMode(Kind::snippets); }
    static LauncherMode monitor() { return LauncherMode(Kind::monitor); }

    Kind kind() const { return m_kind; }
    // aiSelection only: the selected text.
    const QString& selection() const { return m_selection; }
    // scriptArgument only: the script waiting for its argument.
    const std::optional<ScriptCommand>& script() const { return m_script; }

    QString placeholder() const;
    // Absent for the root mode.
    std::optional<QString> title() const;

    friend bool operator==(const LauncherMode&, const LauncherMode&) = default;

private:
    explicit LauncherMode(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::root;
    QString m_selection;
    std::optional<ScriptCommand> m_script;
};

// The case name ("aiSelection", "root", ...), for logs and views.
QString toString(LauncherMode::Kind kind);
