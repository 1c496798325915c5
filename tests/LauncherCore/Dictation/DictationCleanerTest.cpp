#include "LauncherCore/Dictation/DictationCleaner.h"

#include <gtest/gtest.h>

namespace {

DictionaryEntry entry(const char* heard, const char* written)
{
    return DictionaryEntry { QUuid::createUuid(), QString::fromUtf8(heard), QString::fromUtf8(written) };
}

const QList<DictionaryEntry> defaultDictionary { entry("van trel", "Vantrel") };

struct Case {
    const char* input;
    const char* expected;
    QList<DictionaryEntry> dictionary = defaultDictionary;
};

// Line breaks are written as "\n".
const Case cases[] = {
    // The worked examples.
    { "um so I think we should uh go there", "So I think we should go there" },
    { "hello there new paragraph how are you", "Hello there\n\nHow are you" },
    { "write this new line, then that", "Write this\nThen that" },
    { "I like cats. I like dogs, scratch that. I like birds.", "I like cats. I like birds." },
    { "the meeting is at 2. no wait delete that! it is at 3", "The meeting is at 2. It is at 3" },
    { "one. two! three? delete that", "One. Two!" },
    { "send it to bob scratch that", "" },
    { "line one new line, scratch that", "" },
    { "open van trel please", "Open Vantrel please" },
    { "VAN TREL rocks", "Vantrel rocks" },
    { "van trels", "Van trels" },
    { "hello , world . yes", "Hello, world. Yes" },
    { "one,two;three:four", "One, two; three: four" },
    { "is it ok ,?", "Is it ok?" },
    { "he said ,. ok", "He said. Ok" },
    { ", hello", "Hello" },
    { "Hmm. okay", "Okay" },
    { "her answer was er, no", "Her answer was no" },
    { "I said hmm, that's fine. er what now?", "I said that's fine. What now?" },
    { "New paragraph hello", "Hello" },
    { "e.g. this", "E.G. This" },
    // Blank input and input that is nothing but fillers or commands.
    { "", "" },
    { " \t\n \n", "" },
    { "um", "" },
    { "Um, uh. hmm", "" },
    { "scratch that", "" },
    { "new line new paragraph", "" },
    // Spoken deletions: two in a row, only whole words with one space, not inside longer words.
    { "First one. Second one. Third one. scratch that delete that", "First one." },
    { "keep this scratch thatch", "Keep this scratch thatch" },
    { "keep this scratch  that", "Keep this scratch that" },
    { "a. b scratch that. c", "A. C" },
    // Fillers next to letters or apostrophes stay, next to digits they go.
    { "um's rock'n'roll is her thing", "Um's rock'n'roll is her thing" },
    { "buy 5mm screws", "Buy 5 screws" },
    { "ER what", "What" },
    // Line commands: two in a row leave an empty line; line ends lose their spaces.
    { "a new line new line b", "A\n\nB" },
    { "a  new paragraph   b  ", "A\n\nB" },
    // Capitals: a quotation mark or digit after a period cancels the capital; letters never lowered.
    { "done. \"quoted\" 3. items. iPhone. 4x", "Done. \"quoted\" 3. Items. IPhone. 4x" },
    { "über alles. été", "Über alles. Été" },
    // Dictionary: spacing as stored, whole words only, list order and chaining.
    { "van  trel here", "Van trel here" },
    { "van trel2 and xvan trel", "Van trel2 and xvan trel" },
    { "see van trel's page", "See Vantrel's page" },
    { "c++ and a.b and (x) and axb", "C plus plus and dot and paren and axb",
      { entry("c++", "C plus plus"), entry("a.b", "dot"), entry("(x)", "paren") } },
    { "pay the bill", "Pay the $1 \\0 \\ bill", { entry("the", "the $1 \\0 \\") } },
    { "alpha beta", "Gamma beta", { entry("alpha", "omega"), entry("omega", "gamma"), entry("  ", "ignored") } },
    { "drop this word please", "Drop this please", { entry(" word\t", "") } },
    { "nothing changes", "Nothing changes", { entry("", "Vocabulary") } },
};

TEST(DictationCleanerTest, CleansDictatedText)
{
    for (const Case& c : cases) {
        EXPECT_EQ(DictationCleaner::clean(QString::fromUtf8(c.input), c.dictionary), QString::fromUtf8(c.expected))
            << "input: " << c.input;
    }
}

// Each rule writes its heard form back ten times, so each would make the text ten times longer.
TEST(DictationCleanerTest, RulesThatFeedThemselvesStopBeforeTheTextRunsAway)
{
    const QString tenOks = QStringList(10, QStringLiteral("ok")).join(u' ');
    QList<DictionaryEntry> dictionary(7, entry("ok", tenOks.toUtf8().constData()));
    dictionary.append(entry("then", "now"));

    const QString cleaned = DictationCleaner::clean(QStringLiteral("ok then"), dictionary);

    EXPECT_LE(cleaned.size(), DictationCleaner::dictionaryTextLimit(QStringLiteral(" ok then ").size()));
    // Whole rules applied, none partly: the number of words is a power of ten.
    ASSERT_TRUE(cleaned.startsWith(QStringLiteral("Ok ok ok")));
    qsizetype oks = cleaned.count(QStringLiteral("ok"), Qt::CaseInsensitive);
    int appliedRules = 0;
    while (oks % 10 == 0) {
        oks /= 10;
        ++appliedRules;
    }
    EXPECT_EQ(oks, 1);
    EXPECT_GE(appliedRules, 3);
    EXPECT_LT(appliedRules, 7);
    // The rules after the one that crossed the limit are left out too.
    EXPECT_TRUE(cleaned.endsWith(QStringLiteral(" then")));
}

TEST(DictationCleanerTest, LongWrittenFormsWithinTheLimitAreAllInserted)
{
    const QString signature = QStringLiteral("Kind regards, ") + QString(2000, u'x');
    const QString text = QStringList(20, QStringLiteral("sig")).join(u' ');
    const QString cleaned = DictationCleaner::clean(text, { entry("sig", signature.toUtf8().constData()) });
    EXPECT_EQ(cleaned.count(signature), 20);
    EXPECT_FALSE(cleaned.contains(QStringLiteral("sig")));
}

TEST(DictationCleanerTest, PolishPromptIsOneAsciiLineOf378Characters)
{
    const QString& prompt = DictationCleaner::polishPrompt;
    EXPECT_EQ(prompt.size(), 378);
    EXPECT_FALSE(prompt.contains(u'\n'));
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You clean up dictated text.")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\"at 2, no, 3\" becomes \"at 3\"")));
    EXPECT_EQ(DictationCleaner::fillers().size(), 10);
}

} // namespace
