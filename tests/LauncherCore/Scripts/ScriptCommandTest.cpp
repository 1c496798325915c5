/*
 * Covers the path of a script command from text to a listed, runnable object. Parsing is tested on
 * strings in memory with one fixed address, then the built-in example is parsed, written to disk,
 * loaded and really run. Loading is tested on a folder that mixes good scripts with files that
 * must be skipped. Tests that touch the disk create a TempHome first, and the paths they use are
 * derived from it.
 */
#include "LauncherCore/Scripts/ScriptCommand.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QUrl scriptUrl = QUrl::fromLocalFile(QStringLiteral("/scripts/tool.sh"));

// Closes the file on return, so a following load sees the full contents. The parent folder must
// already exist, because opening a file does not create it.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(ScriptCommandTest, ParsesHeaderTags)
{
    struct Case {
        const char* name;
        QString contents;
        // Empty means that parse must return no command at all: a script without a usable title is
        // not a command.
        std::optional<QString> title;
        std::optional<QString> placeholder = std::nullopt;
        ScriptCommand::Mode mode = ScriptCommand::Mode::inline_;
        // Absent and empty are different here. A bare icon tag gives an empty string, while a bare
        // argument tag gives the text "argument".
        std::optional<QString> icon = std::nullopt;
    };
    const QString padding = QStringLiteral("#\n").repeated(29);
    // A key runs from the marker to the first space and must match exactly, case included. "title"
    // followed by a tab and "T" is therefore one unknown key, and "title:Foo" fails the same way.
    // Values are trimmed at both ends, which also keeps the carriage return of a CRLF file out of
    // them.
    const Case cases[] = {
        { "comment sign and spacing", "// @vantrel.title   My Tool  ", "My Tool" },
        { "hash comment", "#!/bin/sh\n# @vantrel.title Hello", "Hello" },
        { "title on line 30", padding + "# @vantrel.title Late", "Late" },
        { "title on line 31", padding + "#\n# @vantrel.title Too Late", std::nullopt },
        { "empty title", "# @vantrel.title", std::nullopt },
        { "blank title", "# @vantrel.title    \t", std::nullopt },
        { "no tag", "echo hi", std::nullopt },
        { "key in capitals", "# @vantrel.Title Foo", std::nullopt },
        { "key with colon", "# @vantrel.title:Foo", std::nullopt },
        { "marker in capitals", "# @Vantrel.title Foo", std::nullopt },
        { "later title wins", "# @vantrel.title A\n# @vantrel.title B", "B" },
        { "argument without value", "# @vantrel.title T\n# @vantrel.argument", "T", "argument" },
        { "argument with value", "# @vantrel.title T\n# @vantrel.argument City name", "T", "City name" },
        { "silent", "# @vantrel.title T\n# @vantrel.mode silent", "T", std::nullopt, ScriptCommand::Mode::silent },
        { "Silent stays inline", "# @vantrel.title T\n# @vantrel.mode Silent", "T" },
        { "quiet stays inline", "# @vantrel.title T\n# @vantrel.mode quiet", "T" },
        { "icon", "# @vantrel.title T\n# @vantrel.icon 🚀", "T", std::nullopt, ScriptCommand::Mode::inline_, "🚀" },
        { "icon without value", "# @vantrel.title T\n# @vantrel.icon", "T", std::nullopt, ScriptCommand::Mode::inline_,
          "" },
        { "unknown key ignored", "# @vantrel.colour red\n# @vantrel.title T", "T" },
        { "first marker of a line counts", "# @vantrel.title A @vantrel.title B", "A @vantrel.title B" },
        { "marker alone", "# @vantrel.\n# @vantrel.title T", "T" },
        { "tab after key is not a separator", "# @vantrel.title\tT", std::nullopt },
        { "CRLF line ends", "#!/bin/sh\r\n# @vantrel.title Windows\r\n# @vantrel.mode silent\r\n", "Windows",
          std::nullopt, ScriptCommand::Mode::silent },
    };
    for (const Case& c : cases) {
        const std::optional<ScriptCommand> command = ScriptCommand::parse(scriptUrl, c.contents);
        SCOPED_TRACE(c.name);
        // Both sides must agree on whether there is a command before either is dereferenced; rows
        // that expect none end at the continue below.
        ASSERT_EQ(command.has_value(), c.title.has_value());
        if (!command)
            continue;
        EXPECT_EQ(command->url, scriptUrl);
        EXPECT_EQ(command->title, *c.title);
        EXPECT_EQ(command->argumentPlaceholder, c.placeholder);
        EXPECT_EQ(command->mode, c.mode);
        EXPECT_EQ(command->icon, c.icon);
    }
}

TEST(ScriptCommandTest, ExampleIsTheSayHelloScript)
{
    const QString example = ScriptCommand::example();
    // Counted in UTF-8 bytes, where the waving hand takes four, while a QString holds it as two
    // code units.
    EXPECT_EQ(example.toUtf8().size(), 132);
    EXPECT_FALSE(example.endsWith(u'\n'));
    const std::optional<ScriptCommand> command = ScriptCommand::parse(scriptUrl, example);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->title, QStringLiteral("Say Hello"));
    EXPECT_EQ(command->argumentPlaceholder, QStringLiteral("name"));
    EXPECT_EQ(command->icon, QStringLiteral("👋"));
    EXPECT_EQ(command->mode, ScriptCommand::Mode::inline_);
}

TEST(ScriptCommandTest, TheExampleRunsOnAStockSystem)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/say-hello.sh");
    writeFile(path, ScriptCommand::example().toUtf8());
    // With the execute bit set, the system picks the interpreter from the file's own first line.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QList<ScriptCommand> found = ScriptCommand::load(home.path());
    ASSERT_EQ(found.size(), 1);
    const ScriptResult result = found.first().runAndWait(QStringLiteral("Ana"));
    // The message is evaluated just on failure, so error() is not called on a successful result.
    ASSERT_TRUE(result) << result.error().description().toStdString();
    // A prefix is compared because the rest of the line changes with the day.
    EXPECT_TRUE(result->startsWith(QStringLiteral("Hello, Ana! Today is "))) << result->toStdString();
}

TEST(ScriptCommandTest, ModeTextValues)
{
    EXPECT_EQ(toString(ScriptCommand::Mode::inline_), QStringLiteral("inline"));
    EXPECT_EQ(toString(ScriptCommand::Mode::silent), QStringLiteral("silent"));
    EXPECT_EQ(scriptModeFromString(QStringLiteral("silent")), ScriptCommand::Mode::silent);
    EXPECT_EQ(scriptModeFromString(QStringLiteral("inline")), ScriptCommand::Mode::inline_);
    // The text is case-sensitive, and an unknown word gives nothing instead of a default. It is
    // parse that falls back to inline.
    EXPECT_EQ(scriptModeFromString(QStringLiteral("Silent")), std::nullopt);
}

TEST(ScriptCommandTest, LoadsVisibleTextScriptsSortedByTitle)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/scripts");
    // Holds a titled script one level down, to show that loading does not descend into subfolders.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    writeFile(folder + QStringLiteral("/1.sh"), "# @vantrel.title b\n");
    writeFile(folder + QStringLiteral("/2.sh"), "# @vantrel.title B\n");
    writeFile(folder + QStringLiteral("/3.sh"), "# @vantrel.title a\n");
    writeFile(folder + QStringLiteral("/4.sh"), "# @vantrel.title a\n# second a, listed after the first\n");
    writeFile(folder + QStringLiteral("/.hidden.sh"), "# @vantrel.title Hidden\n");
    writeFile(folder + QStringLiteral("/sub/inner.sh"), "# @vantrel.title Inner\n");
    // The explicit length covers 24 bytes of valid header plus three bytes that are not valid
    // UTF-8. The file has a proper title, so it can be left out just because of those bytes.
    writeFile(folder + QStringLiteral("/binary"), QByteArray("# @vantrel.title Binary\n\xff\xfe\x80", 27));
    writeFile(folder + QStringLiteral("/plain.txt"), "no tags here\n");
    writeFile(folder + QStringLiteral("/unreadable.sh"), "# @vantrel.title Unreadable\n");
    // Write permission alone lets the owner change the file but not read it.
    QFile::setPermissions(folder + QStringLiteral("/unreadable.sh"), QFileDevice::WriteOwner);

    // Root reads every file, so the unreadable one only counts where permissions apply.
    const bool rootReadsAll = QFileInfo(folder + QStringLiteral("/unreadable.sh")).isReadable();
    QStringList listed;
    for (const ScriptCommand& command : ScriptCommand::load(folder)) {
        if (!(rootReadsAll && command.title == u"Unreadable"))
            listed << command.title + u'=' + QFileInfo(command.id()).fileName();
    }
    // Upper case sorts before lower case, so "B" precedes "a". The two scripts titled "a" are told
    // apart by file name, 3.sh before 4.sh.
    EXPECT_EQ(listed.join(u' ').toStdString(), "B=2.sh a=3.sh a=4.sh b=1.sh");

    // A folder that does not exist is treated as one without scripts.
    EXPECT_TRUE(ScriptCommand::load(home.path() + QStringLiteral("/missing")).isEmpty());
}

TEST(ScriptCommandTest, DefaultFolderIsCreatedInTheDataFolder)
{
    TempHome home;
    // Asking for the folder has a side effect: it is created if needed, as the last check shows.
    const QString folder = ScriptCommand::defaultFolder();
    EXPECT_EQ(folder, home.launcherData() + QStringLiteral("/Scripts"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
