#pragma once

#include <QString>

#include <optional>

// How the launcher presents a script's result.
enum class ScriptMode { inline_, silent };

// The "@vantrel.<key> <value>" tags at the top of a script. Kept apart from running scripts so
// the parser stands alone (it is fuzzed on its own).
struct ScriptHeader {
    QString title;
    std::optional<QString> argumentPlaceholder;
    ScriptMode mode = ScriptMode::inline_;
    std::optional<QString> icon;

    // Reads the first lines of a script's text; nothing when it has no non-empty title.
    static std::optional<ScriptHeader> parse(const QString& contents);

    friend bool operator==(const ScriptHeader&, const ScriptHeader&) = default;
};

// Only this many lines at the top of a script are read for tags.
inline constexpr int scriptHeaderLineLimit = 30;
