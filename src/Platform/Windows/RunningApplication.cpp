/*
 * Classifies an application from the fields already stored in it, without asking the desktop
 * again. One check compares process ids, the other looks the window's names up in a fixed set of
 * terminals.
 */
#include "Platform/Windows/RunningApplication.h"

#include <QCoreApplication>
#include <QSet>

bool RunningApplication::isCurrentProcess() const
{
    // 0 stands for an unknown process, so such a window never counts as ours.
    return pid != 0 && pid == QCoreApplication::applicationPid();
}

bool RunningApplication::isTerminalEmulator() const
{
    // Terminals take Ctrl+V as a control character; they paste and copy with Shift added.
    static const QSet<QByteArray> terminals {
        "xterm", "uxterm", "gnome-terminal", "gnome-terminal-server", "konsole", "xfce4-terminal",
        "kitty", "alacritty", "terminator", "tilix", "urxvt", "rxvt", "st", "st-256color", "foot",
        "wezterm", "org.wezfurlong.wezterm", "lxterminal", "mate-terminal", "qterminal", "terminology",
        "sakura", "guake", "tilda", "yakuake", "cool-retro-term", "kgx", "org.gnome.console", "ptyxis",
        "blackbox", "com.raggesilver.blackbox", "deepin-terminal", "io.elementary.terminal", "ghostty",
        "com.mitchellh.ghostty", "contour", "rio",
    };
    // One match among the three names is enough. They are lower-cased first, so "XTerm" finds
    // "xterm"; entries added to the set must be lower case too.
    return terminals.contains(windowClass.toLower()) || terminals.contains(windowInstance.toLower())
        || terminals.contains(applicationId.toLower().toUtf8());
}
