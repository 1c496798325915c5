#include "LauncherCore/AI/AIAgent.h"

#include <gtest/gtest.h>

namespace {

TEST(AIAgentTest, DefaultsAreTheFourBuiltInAgentsWithGeneralFirst)
{
    const AIAgent& general = AIAgent::general();
    EXPECT_EQ(general.id, "general");
    EXPECT_EQ(general.name, "Assistant");
    EXPECT_EQ(general.icon, "sparkles");
    EXPECT_EQ(general.instructions, "You are Vantrel, a concise assistant inside a computer launcher. Answer directly. "
                                    "Use Markdown only when it helps (lists, code).");

    const struct {
        const char* id;
        const char* name;
        const char* icon;
        const char* instructions;
    } expected[] = {
        { "general", "Assistant", "sparkles", nullptr },
        { "editor", "Copy Editor", "pencil.line",
          "You are a sharp copy editor. Tighten the user's writing, fix errors, and explain big changes in one line. "
          "Keep their voice." },
        { "reviewer", "Code Reviewer", "chevron.left.forwardslash.chevron.right",
          "You are a senior engineer reviewing code. Point out bugs, risks and simpler approaches, most important "
          "first. Show fixed code when useful." },
        { "tutor", "Explainer", "graduationcap",
          "Explain things clearly and simply, with one concrete example. Check understanding with a short question at "
          "the end when it helps." },
    };
    const QList<AIAgent>& agents = AIAgent::defaults();
    ASSERT_EQ(agents.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        const QString instructions = expected[i].instructions ? QString(expected[i].instructions) : general.instructions;
        EXPECT_EQ(agents[i], (AIAgent { expected[i].id, expected[i].name, instructions, expected[i].icon, "", "" }));
    }
}

TEST(AIAgentTest, JsonRoundTripsAndRefusesIncompleteObjects)
{
    const AIAgent custom { "poet", "Poet", "Rhyme.", "music.note", "ollama", "llama3" };
    EXPECT_EQ(AIAgent::fromJson(custom.toJson()), custom);
    const QJsonObject valid = custom.toJson();
    EXPECT_EQ(valid.keys(), (QStringList { "icon", "id", "instructions", "model", "name", "providerID" }));
    for (const QString& key : valid.keys()) {
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(AIAgent::fromJson(missing)) << key.toStdString();
        QJsonObject wrongType = valid;
        wrongType.insert(key, QJsonValue::Null);
        EXPECT_FALSE(AIAgent::fromJson(wrongType)) << key.toStdString();
    }
}

} // namespace
