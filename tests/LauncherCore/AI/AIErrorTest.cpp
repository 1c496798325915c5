#include "LauncherCore/AI/AIError.h"
#include "LauncherCore/AI/AIProvider.h"

#include <gtest/gtest.h>

namespace {

TEST(AIErrorTest, DescriptionsAreTheUserFacingTexts)
{
    const struct {
        AIError error;
        const char* description;
    } cases[] = {
        { AIError::missingKey(AIProvider::preset("gemini")->name), "Add your Google Gemini API key in Settings → AI." },
        { AIError::http(401, "invalid x-api-key"), "invalid x-api-key (401)" },
        { AIError::http(0, "Overloaded"), "Overloaded (0)" },
        { AIError::http(-1, "odd"), "odd (-1)" },
        { AIError::http(500, ""), "The provider returned an error (500)." },
        { AIError::http(0, ""), "The provider returned an error (0)." },
        // A message carrying its own placeholder must come through literally.
        { AIError::http(429, "quota 100%1 used"), "quota 100%1 used (429)" },
        { AIError::refused(), "The model declined this request." },
        { AIError::badResponse(), "The provider sent a response Vantrel couldn't read." },
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.error.description(), QString::fromUtf8(test.description));
}

TEST(AIErrorTest, EqualWhenCaseAndPayloadAreEqual)
{
    EXPECT_EQ(AIError::http(401, "a"), AIError::http(401, "a"));
    EXPECT_NE(AIError::http(401, "a"), AIError::http(403, "a"));
    EXPECT_NE(AIError::http(401, "a"), AIError::http(401, "b"));
    EXPECT_NE(AIError::missingKey("OpenAI"), AIError::missingKey("Groq"));
    EXPECT_NE(AIError::refused(), AIError::badResponse());
    EXPECT_EQ(AIError::refused(), AIError::refused());
}

} // namespace
