/*
 * Runs recorded speech through the recognizer the way live capture would, once with a command
 * grammar and once with free dictation, and checks which locales it accepts. The shared helper
 * prepares a decoder, begins it, feeds the samples in order and takes the text from finish().
 */
#include "Platform/Speech/PocketSphinxRecognizer.h"

#include "support/TestSpeech.h"

#include <gtest/gtest.h>

namespace {

// Returns a marker text when no decoder could be prepared or begun, so that a failed start differs
// from a decoder that heard nothing.
QString decode(SpeechRecognizer& recognizer, const QString& recording)
{
    auto decoder = recognizer.prepare(QStringLiteral("en_US"), {});
    if (!decoder || !decoder->begin())
        return QStringLiteral("<no decoder>");
    // The last piece is cut to what is left: 2500 samples go in as 1024, 1024 and 452.
    const std::vector<std::int16_t> samples = TestSpeech::samples(recording);
    // In microphone-sized pieces, as the capture hands them on.
    for (std::size_t offset = 0; offset < samples.size(); offset += 1024)
        decoder->feed(std::span(samples).subspan(offset, std::min<std::size_t>(1024, samples.size() - offset)));
    return decoder->finish();
}

TEST(PocketSphinxRecognizerTest, DecodesTheRecordingWithACommandGrammar)
{
    // Reports a recording that can't be found here, before it could pass for a decoding error.
    ASSERT_FALSE(TestSpeech::recording(QStringLiteral("goforward.raw")).isEmpty());
    PocketSphinxRecognizer recognizer({ TestSpeech::grammarPath() });
    EXPECT_EQ(decode(recognizer, QStringLiteral("goforward.raw")), QStringLiteral("go forward ten meters"));
}

TEST(PocketSphinxRecognizerTest, FreeDictationGivesText)
{
    // The general language model is weak on synthetic speech: only the mechanics are checked.
    PocketSphinxRecognizer recognizer({});
    const QString text = decode(recognizer, QStringLiteral("goforward.raw"));
    EXPECT_FALSE(text.isEmpty());
    // Needed besides the check above, because the marker for a failed start is not empty either.
    EXPECT_NE(text, QStringLiteral("<no decoder>"));
}

TEST(PocketSphinxRecognizerTest, EnglishLocalesOnly)
{
    PocketSphinxRecognizer recognizer({});
    for (const char* locale : { "en_US", "en_GB", "en", "en-AU", "C" })
        EXPECT_TRUE(recognizer.supports(QString::fromLatin1(locale))) << locale;
    for (const char* locale : { "de_DE", "fr", "ja_JP", "pt-BR", "tlh", "" }) {
        EXPECT_FALSE(recognizer.supports(QString::fromLatin1(locale))) << locale;
        // prepare() has to refuse by itself, even when the caller has not asked supports() first.
        EXPECT_EQ(recognizer.prepare(QString::fromLatin1(locale), {}), nullptr) << locale;
    }
}

} // namespace
