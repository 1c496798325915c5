#pragma once

#include "LauncherCore/Results/LauncherMode.h"

#include <QString>

#include <optional>

// What the launcher does after an action ran.
class ActionOutcome {
public:
    enum class Kind { switchMode, close, stay, closeAndPaste };

    static ActionOutcome switchMode(const LauncherMode& mode) { return ActionOutcome(Kind::switchMode, mode); }
    static ActionOutcome close() { return ActionOutcome(Kind::close, {}); }
    static ActionOutcome stay() { return ActionOutcome(Kind::stay, {}); }
    static ActionOutcome closeAndPaste() { return ActionOutcome(Kind::closeAndPaste, {}); }

    // Then the search field holds this text and takes the keyboard, in the mode switched to.
    ActionOutcome withQuery(QString query) const
    {
        ActionOutcome next = *this;
        next.m_query = std::move(query);
        return next;
    }

    Kind kind() const { return m_kind; }
    // switchMode only.
    const LauncherMode& mode() const { return m_mode; }
    const std::optional<QString>& query() const { return m_query; }

    friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;

private:
    ActionOutcome(Kind kind, LauncherMode mode) : m_kind(kind), m_mode(std::move(mode)) {}

    Kind m_kind;
    LauncherMode m_mode;
    std::optional<QString> m_query;
};
