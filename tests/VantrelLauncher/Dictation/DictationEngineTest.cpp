#include "VantrelLauncher/Dictation/DictationEngine.h"

#include "Platform/Speech/PocketSphinxRecognizer.h"
#include "support/TestSoundServer.h"
#include "support/TestSpeech.h"

#include <QTest>

#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

// The engine against a sound server of the tests' own: its only input is a pipe that the tests
// speak a recording into, captured through QAudioSource like a microphone. Audio devices are
// looked up once per process, so the server serves the whole suite.
namespace {

using Kind = DictationEngine::EngineError::Kind;

const QString english = QStringLiteral("en_US");

template<typename T>
T await(QFuture<T> future, int timeoutMs = 20000)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs));
    if constexpr (!std::is_void_v<T>)
        return future.isFinished() ? future.result() : T {};
}

class DictationEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        soundServer = new TestSoundServer({}, {}, { { QStringLiteral("microphone"), QStringLiteral("Microphone") } });
        qputenv("PULSE_SERVER", soundServer->address());
    }
    static void TearDownTestSuite()
    {
        delete soundServer;
        soundServer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(soundServer->isRunning());
        engine = std::make_unique<DictationEngine>(
            std::make_shared<PocketSphinxRecognizer>(SpeechRecognizer::Options { TestSpeech::grammarPath() }),
            MicrophoneCapture::create());
        engine->onLevel = [this](float level) {
            ++levels;
            if (level > loudest)
                loudest = level;
        };
    }

    // Starts, speaks the recording in real time and finishes: the recogniser's text.
    QString dictate(const QString& recording)
    {
        const auto started = await(engine->start(english, {}));
        EXPECT_TRUE(started.has_value());
        speak(recording).wait();
        QTest::qWait(300);
        return await(engine->finish());
    }

    static std::future<void> speak(const QString& recording)
    {
        return TestSpeech::speak(soundServer->pipePath(QStringLiteral("microphone")), TestSpeech::recording(recording));
    }

    static inline TestSoundServer* soundServer = nullptr;
    std::unique_ptr<DictationEngine> engine;
    std::atomic_int levels = 0;
    std::atomic<float> loudest = 0;
};

TEST_F(DictationEngineTest, SpeechThroughTheMicrophoneBecomesText)
{
    const QString text = dictate(QStringLiteral("goforward.raw"));
    for (const char* word : { "go", "forward", "ten", "meters" })
        EXPECT_TRUE(text.split(u' ').contains(QLatin1String(word))) << word << " in " << text.toStdString();
    EXPECT_FALSE(engine->isRecording());
    // 1024-frame buffers at 16 kHz: about sixteen a second, loud while speaking.
    EXPECT_GT(levels, 20);
    EXPECT_GT(loudest, 0.3f);
}

TEST_F(DictationEngineTest, SecondStartWhileRecordingChangesNothing)
{
    ASSERT_TRUE(await(engine->start(english, {})).has_value());
    EXPECT_TRUE(engine->isRecording());
    EXPECT_TRUE(await(engine->start(QStringLiteral("de_DE"), {})).has_value());
    EXPECT_TRUE(engine->isRecording());
    engine->cancel();
    EXPECT_FALSE(engine->isRecording());
    EXPECT_EQ(await(engine->finish()), QString());
}

TEST_F(DictationEngineTest, FinishAndCancelWhenIdle)
{
    EXPECT_EQ(await(engine->finish()), QString());
    engine->cancel();
    EXPECT_FALSE(engine->isRecording());
}

TEST_F(DictationEngineTest, OtherLanguagesAreUnsupportedAndLeaveTheEngineIdle)
{
    const auto started = await(engine->start(QStringLiteral("fr_FR"), {}));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().kind, Kind::unsupportedLanguage);
    EXPECT_EQ(started.error().description(),
              QStringLiteral("On-device dictation doesn't support this language yet. Pick another in Settings → Dictation."));
    EXPECT_FALSE(engine->isRecording());
    // The very next start tries again from the beginning.
    EXPECT_TRUE(await(engine->start(english, {})).has_value());
    engine->cancel();
}

TEST_F(DictationEngineTest, WarmUpIsReusedForItsKeyAndReplacedOtherwise)
{
    const QStringList words { QStringLiteral("Vantrel"), QStringLiteral("Okapi") };
    EXPECT_EQ(DictationEngine::readinessKey(english, words), QStringLiteral("en_US|Vantrel,Okapi"));
    EXPECT_EQ(DictationEngine::readinessKey(english, {}), QStringLiteral("en_US|"));

    await(engine->warmUp(english, words));
    EXPECT_EQ(engine->readyKey(), QStringLiteral("en_US|Vantrel,Okapi"));
    // The same key is ready at once.
    EXPECT_TRUE(engine->warmUp(english, words).isFinished());

    // Another order is another key.
    await(engine->warmUp(english, { QStringLiteral("Okapi"), QStringLiteral("Vantrel") }));
    EXPECT_EQ(engine->readyKey(), QStringLiteral("en_US|Okapi,Vantrel"));

    // A language without a model prepares nothing and keeps what is ready.
    await(engine->warmUp(QStringLiteral("de_DE"), words));
    EXPECT_EQ(engine->readyKey(), QStringLiteral("en_US|Okapi,Vantrel"));

    // A start with another key drops the ready session and prepares its own.
    ASSERT_TRUE(await(engine->start(english, words)).has_value());
    EXPECT_EQ(engine->readyKey(), std::nullopt);
    engine->cancel();

    // A start with the ready key takes it.
    await(engine->warmUp(english, {}));
    ASSERT_EQ(engine->readyKey(), QStringLiteral("en_US|"));
    ASSERT_TRUE(await(engine->start(english, {})).has_value());
    EXPECT_EQ(engine->readyKey(), std::nullopt);
    // Cancelling keeps a ready session.
    await(engine->warmUp(english, words));
    engine->cancel();
    EXPECT_EQ(engine->readyKey(), QStringLiteral("en_US|Vantrel,Okapi"));
}

TEST_F(DictationEngineTest, ANewRecordingKeepsItsSessionWhileTheLastTextIsDecoded)
{
    ASSERT_TRUE(await(engine->start(english, {})).has_value());
    speak(QStringLiteral("goforward.raw")).wait();
    QTest::qWait(300);
    QFuture<QString> first = engine->finish();
    ASSERT_TRUE(await(engine->start(english, {})).has_value());
    EXPECT_TRUE(await(first).contains(QLatin1String("forward")));
    EXPECT_TRUE(engine->isRecording());

    speak(QStringLiteral("goforward.raw")).wait();
    QTest::qWait(300);
    EXPECT_TRUE(await(engine->finish()).contains(QLatin1String("meters")));
}

TEST(DictationEngineLevelTest, MeasuresDecibelsOverEveryFourthSample)
{
    const auto constant = [](float value, std::size_t frames) { return std::vector<float>(frames, value); };
    const struct {
        std::vector<float> samples;
        float expected;
    } cases[] = {
        { {}, 0 },
        { constant(0, 1024), 0 },
        { constant(1, 1024), 1 },
        { constant(-1, 1024), 1 },
        { constant(0.1f, 1024), 0.6f },
        { constant(float(std::pow(10.0, -25.0 / 20)), 1024), 0.5f },
        { constant(0.001f, 1024), 0 },
        // Below eight frames the sum is not averaged.
        { constant(0.1f, 5), 0.6f + float(20 * std::log10(std::sqrt(2.0)) / 50) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DictationEngine::level(std::span<const float>(c.samples)), c.expected, 1e-4) << c.samples.size();

    // Only every fourth sample counts.
    std::vector<float> everyFourth(1024, 1.0f);
    for (std::size_t i = 0; i < everyFourth.size(); i += 4)
        everyFourth[i] = 0;
    EXPECT_EQ(DictationEngine::level(std::span<const float>(everyFourth)), 0);

    const std::vector<std::int16_t> fullScale(1024, std::int16_t(-32768));
    EXPECT_NEAR(DictationEngine::level(std::span<const std::int16_t>(fullScale)), 1, 1e-4);
}

} // namespace
