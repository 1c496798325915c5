/*
 * Pins down LauncherMode and ActionOutcome as plain values: what a mode reports for display, and
 * when two of them compare equal. A table of factory-built modes runs through one loop that checks
 * placeholder and title texts. Equality is then checked at two levels, first between modes, some
 * of which carry a payload such as a script, then between outcomes that may wrap a mode.
 */
#include "LauncherCore/Results/ActionOutcome.h"
#include "LauncherCore/Results/LauncherMode.h"

#include <gtest/gtest.h>

namespace {

// Address, title and run mode are fixed, so two commands built here can differ just in placeholder
// and icon. An inequality below can therefore be traced to a single field.
ScriptCommand script(std::optional<QString> placeholder, std::optional<QString> icon = std::nullopt)
{
    return ScriptCommand { QUrl::fromLocalFile(QStringLiteral("/tmp/tool.sh")), QStringLiteral("Tool"),
                           std::move(placeholder), ScriptCommand::Mode::inline_, std::move(icon) };
}

} // namespace

TEST(LauncherModeTest, PlaceholdersAndTitles)
{
    struct Case {
        LauncherMode mode;
        QString placeholder;
        // An empty optional means the mode has no title at all, as the root mode must report.
        std::optional<QString> title;
    };
    const Case cases[] = {
        { LauncherMode::aiSelection(QStringLiteral("x")), QStringLiteral("Pick a command or type your own instruction…"),
          QStringLiteral("AI on Selection") },
        { LauncherMode::root(), QStringLiteral("Search apps, files, commands, or ask AI…"), std::nullopt },
        { LauncherMode::clipboard(), QStringLiteral("Search clipboard history…"), QStringLiteral("Clipboard History") },
        { LauncherMode::files(), QStringLiteral("Search files by name…"), QStringLiteral("Search Files") },
        { LauncherMode::aiChat(), QStringLiteral("Ask anything…"), QStringLiteral("AI Chat") },
        { LauncherMode::aiHistory(), QStringLiteral("Search your AI chats…"), QStringLiteral("AI Chat History") },
        { LauncherMode::snippets(), QStringLiteral("Search snippets…"), QStringLiteral("Snippets") },
        { LauncherMode::monitor(), QStringLiteral("Filter processes…"), QStringLiteral("System Monitor") },
        { LauncherMode::scriptArgument(script(QStringLiteral("search term"))), QStringLiteral("Search Term"),
          QStringLiteral("Tool") },
        { LauncherMode::scriptArgument(script(QStringLiteral("cITY nAME"))), QStringLiteral("City Name"),
          QStringLiteral("Tool") },
        { LauncherMode::scriptArgument(script(std::nullopt)), QStringLiteral("Argument"), QStringLiteral("Tool") },
    };
    for (const Case& c : cases) {
        // A script's placeholder comes out in title case whatever its input case, so "cITY nAME"
        // must give "City Name"; a script without one falls back to "Argument".
        EXPECT_EQ(c.mode.placeholder(), c.placeholder);
        EXPECT_EQ(c.mode.title(), c.title) << c.placeholder.toStdString();
        // The ellipsis is the single character, never three full stops.
        EXPECT_FALSE(c.mode.placeholder().contains(QStringLiteral("...")));
    }
    // A mode nobody has set must behave as the root mode.
    EXPECT_EQ(LauncherMode(), LauncherMode::root());
}

TEST(LauncherModeTest, EqualityLooksAtPayloads)
{
    EXPECT_EQ(LauncherMode::aiSelection(QStringLiteral("a")), LauncherMode::aiSelection(QStringLiteral("a")));
    EXPECT_NE(LauncherMode::aiSelection(QStringLiteral("a")), LauncherMode::aiSelection(QStringLiteral("b")));
    EXPECT_EQ(LauncherMode::scriptArgument(script(QStringLiteral("x"), QStringLiteral("🔧"))),
              LauncherMode::scriptArgument(script(QStringLiteral("x"), QStringLiteral("🔧"))));
    // Same file, different icon: not the same mode.
    EXPECT_NE(LauncherMode::scriptArgument(script(QStringLiteral("x"), QStringLiteral("🔧"))),
              LauncherMode::scriptArgument(script(QStringLiteral("x"), QStringLiteral("🔨"))));
    EXPECT_NE(LauncherMode::clipboard(), LauncherMode::files());

    // An outcome that switches mode must compare the mode it carries, not just its own kind.
    EXPECT_EQ(ActionOutcome::switchMode(LauncherMode::files()), ActionOutcome::switchMode(LauncherMode::files()));
    EXPECT_NE(ActionOutcome::switchMode(LauncherMode::files()), ActionOutcome::switchMode(LauncherMode::snippets()));
    EXPECT_NE(ActionOutcome::close(), ActionOutcome::closeAndPaste());
}
