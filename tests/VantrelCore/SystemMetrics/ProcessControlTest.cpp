/*
 * Tests the guard around ending a process: which ones may be signalled, and whether a sample still
 * describes the process that holds its id. The refusal tests use invented samples and expect
 * canTerminate and terminate to agree, while the others start a real child, sample it and act on
 * what the sampler read. The window manager setting belongs to ProcessControl as a whole, so the
 * test that sets it clears it again before it ends. The display manager lookup runs apart from
 * these, on unit files and a link in a fixture tree.
 */
#include "support/MetricsFixtureTree.h"

#include "VantrelCore/SystemMetrics/ProcessControl.h"
#include "VantrelCore/SystemMetrics/ProcessSampler.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// These texts are compared whole with the returned errors, so a change of wording in
// ProcessControl has to be made here too.
const QString protection = QStringLiteral("Vantrel protects itself and critical system processes.");
const QString exited = QStringLiteral("That process has already exited.");
const QString reused = QStringLiteral("The PID now belongs to a different process, so Vantrel left it alone.");

// Leaves startTime unset, so a sample made here can be told from a running process by its path at
// most.
ProcessSample named(std::int32_t id, const QString& name, std::optional<QString> path = std::nullopt)
{
    ProcessSample process;
    process.id = id;
    process.name = name;
    process.executablePath = std::move(path);
    return process;
}

// A real child to end, and its sample as the process sampler reads it.
class Child {
public:
    Child()
    {
        // The sleep outlasts the waits in these tests, yet ends by itself should the destructor
        // not get to run.
        m_process.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        m_started = m_process.waitForStarted();
    }
    ~Child()
    {
        // Waiting after the kill also reaps the child. Without that a zombie would keep the id in
        // use, and ExitedProcess relies on the id being gone.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool started() const { return m_started; }
    std::int32_t pid() const { return static_cast<std::int32_t>(m_process.processId()); }
    QProcess& process() { return m_process; }

    // Takes a new reading of the whole process list on each call. A child that is not in it gives
    // a default sample, which is why callers check the id before they use the result.
    ProcessSample sample() const
    {
        for (const ProcessSample& process : ProcessSampler().sample()) {
            if (process.id == pid())
                return process;
        }
        return {};
    }

    bool stillRunning() { return !m_process.waitForFinished(200); }

private:
    QProcess m_process;
    bool m_started = false;
};

TEST(ProcessControlTest, RefusesProtectedProcessesWithoutSignalling)
{
    struct Case {
        std::int32_t id;
        QString name;
    };
    // The first three rows carry harmless names, so the id alone must cause the refusal. The rows
    // with 4242 turn this round: the id is arbitrary and the name decides.
    const Case refused[] = {
        { 0, QStringLiteral("anything") },
        { 1, QStringLiteral("init") },
        { static_cast<std::int32_t>(::getpid()), QStringLiteral("vantrel") },
        { 4242, QStringLiteral("WindowServer") },
        { 4242, QStringLiteral("kernel_task") },
        { 4242, QStringLiteral("systemd") },
        { 4242, QStringLiteral("kthreadd") },
        { 4242, QStringLiteral("Xorg") },
        { 4242, QStringLiteral("Xwayland") },
        { 4242, QStringLiteral("dbus-daemon") },
        { 4242, QStringLiteral("systemd-logind") },
        { 4242, QStringLiteral("gnome-shell") },
        { 4242, QStringLiteral("kwin_x11") },
        { 4242, QStringLiteral("plasmashell") },
        { 4242, QStringLiteral("xfwm4") },
        { 4242, QStringLiteral("xfce4-panel") },
    };
    for (const Case& c : refused) {
        const ProcessSample process = named(c.id, c.name, QStringLiteral("/nonexistent"));
        EXPECT_FALSE(ProcessControl::canTerminate(process)) << c.id << ' ' << qPrintable(c.name);
        // terminate is called directly, without heeding canTerminate, to show that it applies the
        // protection itself and does not depend on its caller asking first.
        const auto result = ProcessControl::terminate(process);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VantrelError::safetyViolation(protection));
        EXPECT_EQ(result.error().description(), protection);
    }
    EXPECT_TRUE(ProcessControl::canTerminate(named(4242, QStringLiteral("windowserver")))) << "names match exactly";
    EXPECT_TRUE(ProcessControl::canTerminate(named(4242, QStringLiteral("Xorg "))));
}

TEST(ProcessControlTest, RefusesTheRunningWindowManagerByNameOrId)
{
    // Shows that the name is allowed while no window manager is set, so the refusal below can only
    // come from the setting.
    EXPECT_TRUE(ProcessControl::canTerminate(named(4242, QStringLiteral("openbox"))));
    ProcessControl::setWindowManager(QStringLiteral("Openbox"));
    // The window manager says "Openbox"; its process is called "openbox".
    EXPECT_FALSE(ProcessControl::canTerminate(named(4242, QStringLiteral("openbox"))));
    const auto result = ProcessControl::terminate(named(4242, QStringLiteral("openbox"), QStringLiteral("/nonexistent")));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description(), protection);
    EXPECT_TRUE(ProcessControl::canTerminate(named(4242, QStringLiteral("openbox-helper"))));

    // With an id given, 4343 is refused whatever its name. The name still counts as well: its
    // first 15 characters, compared without regard to case, are "a very long win", the longest
    // name the kernel keeps.
    ProcessControl::setWindowManager(QStringLiteral("A Very Long Window Manager"), 4343);
    EXPECT_FALSE(ProcessControl::canTerminate(named(4343, QStringLiteral("wm"))));
    EXPECT_FALSE(ProcessControl::canTerminate(named(4242, QStringLiteral("a very long win")))) << "cut like the kernel cuts names";
    // An empty name must clear the stored id along with the name. It also keeps this setting out
    // of tests that run later in the same program.
    ProcessControl::setWindowManager(QString());
    EXPECT_TRUE(ProcessControl::canTerminate(named(4343, QStringLiteral("wm"))));
}

TEST(ProcessControlTest, EndsARealChild)
{
    Child child;
    ASSERT_TRUE(child.started());
    const ProcessSample sample = child.sample();
    // Stops the test before anything is signalled if the child was not found and the sample is
    // only a default one.
    ASSERT_EQ(sample.id, child.pid());
    ASSERT_EQ(sample.name, "sleep");
    ASSERT_TRUE(sample.executablePath && sample.startTime);
    EXPECT_TRUE(ProcessControl::canTerminate(sample));

    ASSERT_TRUE(ProcessControl::terminate(sample).has_value());
    ASSERT_TRUE(child.process().waitForFinished(5000));
    // QProcess reports death by a signal as CrashExit with the signal number as exit code. SIGTERM
    // here proves that the child was asked to end and not killed outright.
    EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.process().exitCode(), SIGTERM);
}

TEST(ProcessControlTest, LeavesAReusedIdAlone)
{
    Child child;
    ASSERT_TRUE(child.started());
    const ProcessSample sample = child.sample();
    ASSERT_TRUE(sample.executablePath && sample.startTime);

    // What the id would look like had the sampled process gone and another taken its id: another
    // program, or the same program started later.
    ProcessSample otherProgram = sample;
    otherProgram.executablePath = QStringLiteral("/usr/bin/another-program");
    ProcessSample startedLater = sample;
    startedLater.startTime = *sample.startTime + 1;
    ProcessSample startedLaterNoPath = startedLater;
    startedLaterNoPath.executablePath.reset();

    // The last of the three has no path, so its start time, one tick off, must be enough to refuse
    // it.
    for (const ProcessSample& stale : { otherProgram, startedLater, startedLaterNoPath }) {
        const auto result = ProcessControl::terminate(stale);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VantrelError::staleItem(reused));
    }
    EXPECT_TRUE(child.stillRunning());
}

TEST(ProcessControlTest, ExitedProcess)
{
    // Declared outside the block because they must outlive the child, whose destructor ends the
    // process they describe.
    ProcessSample sample, withoutPath;
    {
        Child child;
        ASSERT_TRUE(child.started());
        sample = child.sample();
        withoutPath = sample;
        withoutPath.executablePath.reset();
        withoutPath.startTime.reset();
    } // killed and reaped
    // A child that was never found would leave a default sample with id 0, and the refusals below
    // would then come from the protection of that id.
    ASSERT_NE(sample.id, 0);

    const auto withPath = ProcessControl::terminate(sample);
    ASSERT_FALSE(withPath.has_value());
    EXPECT_EQ(withPath.error(), VantrelError::staleItem(exited));

    // Nothing to re-check against: the signal is tried and the system says why it failed.
    const auto unchecked = ProcessControl::terminate(withoutPath);
    ASSERT_FALSE(unchecked.has_value());
    // The expected text comes from strerror, so the comparison follows the system's own wording
    // for "no such process".
    EXPECT_EQ(unchecked.error(), VantrelError::unavailable(QString::fromLocal8Bit(strerror(ESRCH))));
}

TEST(ProcessControlTest, DisplayManagerOfTheSystem)
{
    struct Case {
        const char* name;
        QString linkTarget; // empty: no display manager
        QByteArray unit;
        QSet<QString> names;
    };
    // The expected names join the unit's base name with the program in ExecStart. In the second
    // case the leading "-" and the argument are dropped and ExecStartPre adds nothing. In the
    // third the program also appears cut to 15 characters, "a-very-long-dis", as the kernel would
    // show it.
    const Case cases[] = {
        { "Gdm", "/lib/systemd/system/gdm.service", "[Unit]\nDescription=GNOME Display Manager\n[Service]\nExecStart=/usr/sbin/gdm3\n",
            { "gdm", "gdm3" } },
        { "RelativeLinkAndPrefix", "../../../lib/systemd/system/lightdm.service", "[Service]\nExecStartPre=/bin/true\nExecStart=-/usr/sbin/lightdm --debug\n",
            { "lightdm" } },
        { "LongProgramName", "/usr/lib/systemd/system/dm.service", "[Service]\nExecStart=/usr/bin/a-very-long-display-manager\n",
            { "dm", "a-very-long-display-manager", "a-very-long-dis" } },
        { "None", QString(), QByteArray(), {} },
    };
    for (const Case& c : cases) {
        MetricsFixtureTree tree;
        // Creates the folder, so that in the case without a display manager only the link is
        // absent.
        tree.write("etc/systemd/system/.keep", "");
        if (!c.linkTarget.isEmpty()) {
            // Turns the link target into a path below the fixture root. An absolute target loses
            // its slash; the relative one loses the nine characters of "../../../", which lead
            // from etc/systemd/system up to the root, and leaves
            // "lib/systemd/system/lightdm.service".
            const QString unitPath = c.linkTarget.startsWith('/') ? c.linkTarget.mid(1) : c.linkTarget.mid(9);
            tree.write(unitPath, c.unit);
            tree.link("etc/systemd/system/display-manager.service", c.linkTarget);
        }
        EXPECT_EQ(ProcessControl::displayManagerNames(tree.root()), c.names) << c.name;
    }
}

} // namespace
