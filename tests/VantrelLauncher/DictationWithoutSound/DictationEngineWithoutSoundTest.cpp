/*
 * Starts dictation where no sound server listens and expects a noInput error each time, with the
 * engine left idle.
 */
#include "VantrelLauncher/Dictation/DictationEngine.h"

#include <QTest>

#include <gtest/gtest.h>

// With no sound server there is no microphone: this binary never reaches one.
namespace {

TEST(DictationEngineWithoutSoundTest, NoMicrophoneIsNoInputAndLeavesTheEngineIdle)
{
    // Has to come before the first look for audio devices, or a real server could be found.
    qputenv("PULSE_SERVER", "unix:/nonexistent/vantrel-no-sound-server");
    EXPECT_FALSE(DictationEngine::requestPermissions());

    DictationEngine engine;
    // The second attempt shows that a failed start doesn't block the next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFuture<DictationEngine::StartResult> started = engine.start(QStringLiteral("en_US"), {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, 10000));
        ASSERT_FALSE(started.result().has_value());
        EXPECT_EQ(started.result().error().kind, DictationEngine::EngineError::Kind::noInput);
        EXPECT_EQ(started.result().error().description(), QStringLiteral("No microphone found."));
        EXPECT_FALSE(engine.isRecording());
    }
}

} // namespace
