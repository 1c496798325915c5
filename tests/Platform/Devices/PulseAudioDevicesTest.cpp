/*
 * Runs the PulseAudio device code against a sound server started for the test, with two outputs
 * and two inputs under known keys. Changes are made through the object under test and checked on
 * the server, or made on the server and read back through the object. Two further tests use an
 * address where nobody listens and a socket that never replies, to show that calls fail within a
 * bounded time.
 */
#include "Platform/Devices/PulseAudioDevices.h"

#include "support/TestSoundServer.h"

#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class PulseAudioDevicesTest : public ::testing::Test {
protected:
    PulseAudioDevicesTest()
        : server({ { "speakers", "Speakers" }, { "headset_out", "USB Headset" } },
              { { "mic", "Built-in Microphone" }, { "headset_in", "USB Headset" } })
        , devices(server.address())
    {
    }

    void SetUp() override { ASSERT_TRUE(server.isRunning()) << "pulseaudio could not be started"; }

    // Has to stay above devices: members are constructed in the order they are declared, and
    // devices is given the server's address. On the way out, devices is destroyed first, while the
    // server still exists.
    TestSoundServer server;
    PulseAudioDevices devices;
};

// Turns each device into one line, such as "out USB Headset (headset_out)", so that order,
// direction, name and key are compared together and a mismatch is easy to read.
QStringList describe(const QList<AudioDevices::Device>& list)
{
    QStringList result;
    for (const AudioDevices::Device& device : list)
        result << QString(device.isInput ? "in " : "out ") + device.name + " (" + device.key + ")";
    return result;
}

} // namespace

TEST_F(PulseAudioDevicesTest, ListsOutputsThenInputsWithoutMonitorsAndTheDefaults)
{
    const auto state = devices.read();
    ASSERT_TRUE(state);
    // The headset has the same name in both directions, so only direction and key tell its entries
    // apart. PulseAudio gives each output a monitor source as well, and those must not show up
    // among the inputs.
    EXPECT_EQ(describe(state->devices),
        QStringList({ "out Speakers (speakers)", "out USB Headset (headset_out)", "in Built-in Microphone (mic)",
            "in USB Headset (headset_in)" }));
    EXPECT_EQ(state->defaultOutput, server.defaultSink());
    EXPECT_EQ(state->defaultInput, server.defaultSource());
    EXPECT_FALSE(state->outputMuted);
}

TEST_F(PulseAudioDevicesTest, SwitchesTheDefaultOfEachDirection)
{
    const auto state = devices.read();
    ASSERT_TRUE(state);
    for (const AudioDevices::Device& device : state->devices) {
        // Matches one output and one input, so setDefault() has to follow the device's direction
        // and leave the other default alone.
        if (device.key.startsWith("headset")) {
            ASSERT_TRUE(devices.setDefault(device)) << device.key.toStdString();
        }
    }
    EXPECT_EQ(server.defaultSink(), "headset_out");
    EXPECT_EQ(server.defaultSource(), "headset_in");
    const auto after = devices.read();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->defaultOutput, "headset_out");
    EXPECT_EQ(after->defaultInput, "headset_in");

    // A device that went away in the meantime is refused, and the default stays.
    EXPECT_FALSE(devices.setDefault({ 99, "Gone", false, "gone" }));
    EXPECT_EQ(server.defaultSink(), "headset_out");
}

TEST_F(PulseAudioDevicesTest, SetsOutputVolumeAndMute)
{
    ASSERT_TRUE(devices.setOutputMuted(true));
    EXPECT_TRUE(server.sinkMuted("@DEFAULT_SINK@"));
    EXPECT_TRUE(devices.read()->outputMuted);

    // Zero keeps the output muted; a level to be heard unmutes it.
    ASSERT_TRUE(devices.setOutputVolume(0));
    EXPECT_EQ(server.sinkVolume("@DEFAULT_SINK@"), 0);
    EXPECT_TRUE(server.sinkMuted("@DEFAULT_SINK@"));
    ASSERT_TRUE(devices.setOutputVolume(40));
    EXPECT_EQ(server.sinkVolume("@DEFAULT_SINK@"), 40);
    EXPECT_FALSE(server.sinkMuted("@DEFAULT_SINK@"));
    EXPECT_FALSE(devices.read()->outputMuted);

    // A level above the range is not refused: 250 succeeds and ends up as 100.
    ASSERT_TRUE(devices.setOutputVolume(250));
    EXPECT_EQ(server.sinkVolume("@DEFAULT_SINK@"), 100);
}

TEST_F(PulseAudioDevicesTest, ReadsAndSetsTheInputVolume)
{
    ASSERT_TRUE(devices.setInputVolume(60));
    EXPECT_EQ(devices.inputVolume(), 60);
    EXPECT_EQ(server.sourceVolume("@DEFAULT_SOURCE@"), 60);

    ASSERT_TRUE(devices.setInputVolume(0));
    EXPECT_EQ(devices.inputVolume(), 0);

    // An input muted by someone else reads as silent, and a level above zero unmutes it.
    server.pactl({ "set-source-volume", "@DEFAULT_SOURCE@", "50%" });
    server.pactl({ "set-source-mute", "@DEFAULT_SOURCE@", "1" });
    EXPECT_EQ(devices.inputVolume(), 0);
    ASSERT_TRUE(devices.setInputVolume(75));
    EXPECT_FALSE(server.sourceMuted("@DEFAULT_SOURCE@"));
    EXPECT_EQ(devices.inputVolume(), 75);
}

TEST(PulseAudioDevicesWithoutServerTest, FailsAtOnceWhenNoServerListens)
{
    // The limit of 5 s is well above the 1 s allowed below, so the test passes only if the failed
    // connection is noticed right away and not waited out.
    PulseAudioDevices devices("unix:/nonexistent/vantrel-test/native", 5s);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(devices.read());
    EXPECT_FALSE(devices.setOutputMuted(true));
    EXPECT_FALSE(devices.inputVolume());
    EXPECT_FALSE(devices.setDefault({ 0, "Speakers", false, "speakers" }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(PulseAudioDevicesWithoutServerTest, GivesUpOnAServerThatNeverAnswers)
{
    QTemporaryDir folder;
    QLocalServer silent;
    // The socket accepts connections but nothing here reads from it or replies, so a client can
    // connect and then wait in vain.
    ASSERT_TRUE(silent.listen(folder.filePath("native")));
    PulseAudioDevices devices("unix:" + folder.filePath("native").toUtf8(), 300ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(devices.read());
    EXPECT_FALSE(devices.setInputVolume(10));
    // If both calls wait out their 300 ms, that makes about 600 ms; the rest is room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}
