/*
 * Creates the launcher modes that carry data and gives each mode kind its search-field hint,
 * heading and case name. The kind drives a switch in each of the three text functions, so a new
 * kind needs a case in all of them. Script modes take their texts from the stored ScriptCommand:
 * the hint from its argument placeholder, re-capitalized word by word, and the heading from its
 * title.
 */
#include "LauncherCore/Results/LauncherMode.h"

#include <QStringList>

namespace {

// First letter of every word upper-case, the rest lower-case.
QString capitalizedWords(const QString& text)
{
    // Lower-casing comes first so that capitals inside a word do not survive: "API key" ends as
    // "Api Key".
    QString result = text.toLower();
    bool startOfWord = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c.isSpace()) {
            startOfWord = true;
        } else if (startOfWord) {
            // A letter outside the basic plane takes two QChars, and upper-casing one half alone
            // would change nothing, so the pair is joined, mapped and written back as a whole.
            if (c.isHighSurrogate() && i + 1 < result.size()) {
                const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, result[i + 1]));
                const QString replacement = QString::fromUcs4(&upper, 1);
                result.replace(i, 2, replacement);
                // Leaves i on the last unit written, and the loop's own increment then steps past
                // it. For a two-unit replacement i moves by one here.
                i += replacement.size() - 1;
            } else {
                result[i] = c.toUpper();
            }
            // Cleared even when the character was no letter, so "(optional) name" becomes
            // "(optional) Name".
            startOfWord = false;
        }
    }
    return result;
}

} // namespace

LauncherMode LauncherMode::aiSelection(const QString& selectedText)
{
    LauncherMode mode(Kind::aiSelection);
    mode.m_selection = selectedText;
    return mode;
}

LauncherMode LauncherMode::scriptArgument(const ScriptCommand& script)
{
    LauncherMode mode(Kind::scriptArgument);
    mode.m_script = script;
    return mode;
}

QString LauncherMode::placeholder() const
{
    switch (m_kind) {
    case Kind::aiSelection:
        return QStringLiteral("Pick a command or type your own instruction…");
    case Kind::scriptArgument:
        if (m_script && m_script->argumentPlaceholder)
            return capitalizedWords(*m_script->argumentPlaceholder);
        // Reached when no script is stored or when it declares no argument.
        return QStringLiteral("Argument");
    case Kind::root:
        return QStringLiteral("Search apps, files, commands, or ask AI…");
    case Kind::clipboard:
        return QStringLiteral("Search clipboard history…");
    case Kind::files:
        return QStringLiteral("Search files by name…");
    case Kind::aiChat:
        return QStringLiteral("Ask anything…");
    case Kind::aiHistory:
        return QStringLiteral("Search your AI chats…");
    case Kind::snippets:
        return QStringLiteral("Search snippets…");
    case Kind::monitor:
        return QStringLiteral("Filter processes…");
    }
    return {};
}

std::optional<QString> LauncherMode::title() const
{
    switch (m_kind) {
    case Kind::aiSelection:
        return QStringLiteral("AI on Selection");
    case Kind::scriptArgument:
        // Without a script the heading is present but empty, unlike root, which has none.
        return m_script ? m_script->title : QString();
    case Kind::root:
        return std::nullopt;
    case Kind::clipboard:
        return QStringLiteral("Clipboard History");
    case Kind::files:
        return QStringLiteral("Search Files");
    case Kind::aiChat:
        return QStringLiteral("AI Chat");
    case Kind::aiHistory:
        return QStringLiteral("AI Chat History");
    case Kind::snippets:
        return QStringLiteral("Snippets");
    case Kind::monitor:
        return QStringLiteral("System Monitor");
    }
    return std::nullopt;
}

QString toString(LauncherMode::Kind kind)
{
    switch (kind) {
    case LauncherMode::Kind::aiSelection: return QStringLiteral("aiSelection");
    case LauncherMode::Kind::scriptArgument: return QStringLiteral("scriptArgument");
    case LauncherMode::Kind::root: return QStringLiteral("root");
    case LauncherMode::Kind::clipboard: return QStringLiteral("clipboard");
    case LauncherMode::Kind::files: return QStringLiteral("files");
    case LauncherMode::Kind::aiChat: return QStringLiteral("aiChat");
    case LauncherMode::Kind::aiHistory: return QStringLiteral("aiHistory");
    case LauncherMode::Kind::snippets: return QStringLiteral("snippets");
    case LauncherMode::Kind::monitor: return QStringLiteral("monitor");
    }
    return {};
}
