/*
 * Fixes the built-in AI commands, the prompt message they produce and their JSON form. The
 * built-in list is compared field by field and in order, so changing a title, icon or prompt means
 * changing the table here as well. The same list then feeds the JSON round trip, next to a custom
 * command with every member filled in. Reading is strict: a missing member or one of the wrong
 * type makes fromJson give no command.
 */
#include "LauncherCore/AI/AICommand.h"

#include <gtest/gtest.h>

namespace {

TEST(AICommandTest, DefaultsAreTheTwelveBuiltInCommandsInOrder)
{
    // Only "fix" has replaces set; the other eleven leave it false.
    const struct {
        const char* id;
        const char* title;
        const char* icon;
        bool replaces;
        const char* prompt;
    } expected[] = {
        { "improve", "Improve Writing", "wand.and.stars", false,
          "Improve the writing of the text below. Keep the meaning, tone and language. Reply with only the improved text." },
        { "fix", "Fix Spelling and Grammar", "checkmark.seal", true,
          "Fix spelling and grammar in the text below. Change nothing else. Reply with only the corrected text." },
        { "shorter", "Make Shorter", "arrow.down.right.and.arrow.up.left", false,
          "Make the text below about half as long, keeping the key points. Reply with only the new text." },
        { "longer", "Make Longer", "arrow.up.left.and.arrow.down.right", false,
          "Expand the text below with useful detail, keeping the tone. Reply with only the new text." },
        { "friendly", "Change Tone to Friendly", "face.smiling", false,
          "Rewrite the text below in a warm, friendly tone. Reply with only the rewritten text." },
        { "professional", "Change Tone to Professional", "briefcase", false,
          "Rewrite the text below in a clear, professional tone. Reply with only the rewritten text." },
        { "summarize", "Summarize", "text.alignleft", false, "Summarize the text below in a few short bullet points." },
        { "explain", "Explain This", "lightbulb", false,
          "Explain the text below simply, as if to a smart friend who is new to the topic." },
        { "translate", "Translate to English", "character.bubble", false,
          "Translate the text below to English. Reply with only the translation." },
        { "reply", "Draft a Reply", "arrowshape.turn.up.left", false,
          "Write a short, friendly reply to the message below. Reply with only the reply." },
        { "code", "Explain Code", "chevron.left.forwardslash.chevron.right", false,
          "Explain what this code does, step by step, and point out any bugs." },
        { "bugs", "Find Bugs in Code", "ladybug", false,
          "Review the code below for bugs and edge cases. List each issue with a short fix." },
    };
    const QList<AICommand>& commands = AICommand::defaults();
    // Must be fatal: the loop indexes commands by the table's size, so a shorter list would be
    // read past its end. It also catches an added command, which the loop alone would not see.
    ASSERT_EQ(commands.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        // The initializer goes by position and takes the prompt before the icon, while the table
        // lists the icon first. Both are strings, so swapping them would still compile.
        EXPECT_EQ(commands[i], (AICommand { expected[i].id, expected[i].title, expected[i].prompt, expected[i].icon, "",
                                            "", expected[i].replaces }));
    }
}

TEST(AICommandTest, MessageWrapsTheSelectionUntouchedInTextTags)
{
    const AICommand command { "x", "X", "Do it.", "i", "", "", false };
    // The selection's own spaces, line breaks and markup go through without trimming or escaping.
    // The message adds a blank line after the prompt and one line break on each side of the
    // selection.
    EXPECT_EQ(command.message("  line one\n<b>two</b>  "), "Do it.\n\n<text>\n  line one\n<b>two</b>  \n</text>");
    // With an empty selection the tags remain, with the two added line breaks between them.
    EXPECT_EQ(command.message(""), "Do it.\n\n<text>\n\n</text>");
}

TEST(AICommandTest, JsonRoundTripsAndRefusesIncompleteObjects)
{
    const AICommand custom { "mine", "Mine", "Prompt", "star", "groq", "llama-3.3-70b", true };
    EXPECT_EQ(AICommand::fromJson(custom.toJson()), custom);
    for (const AICommand& command : AICommand::defaults())
        EXPECT_EQ(AICommand::fromJson(command.toJson()), command);

    const QJsonObject valid = custom.toJson();
    // QJsonObject keeps its keys sorted, so this list is alphabetical and does not follow the
    // order of the members.
    EXPECT_EQ(valid.keys(), (QStringList { "icon", "id", "model", "prompt", "providerID", "replacesSelection", "title" }));
    for (const QString& key : valid.keys()) {
        // Each round starts from a fresh copy, so exactly one key is missing and a refusal can be
        // traced to it.
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(AICommand::fromJson(missing)) << key.toStdString();
    }
    QJsonObject wrongType = valid;
    // The string "true" is not converted to a boolean.
    wrongType.insert("replacesSelection", "true");
    EXPECT_FALSE(AICommand::fromJson(wrongType));
}

} // namespace
