/*
 * Tests how process samples are built from a proc tree and how CPU use is worked out between two
 * samples. Most tests write stat lines and exe links into a fixture tree, move its clock by hand
 * and sample again, so the expected percentages are exact. The sampler remembers the previous
 * reading, which makes the order of writing, advancing and sampling part of each CPU test. The
 * last test reads the real system and checks only what holds on a running machine.
 */
#include "support/MetricsFixtureTree.h"

#include "VantrelCore/SystemMetrics/ProcessSampler.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The contents of one stat file, with defaults for an idle process. Tests name just the fields
// they care about, and designated initializers must follow the order of declaration, so moving a
// field breaks those calls.
struct Stat {
    QByteArray comm = "worker";
    quint64 ticks = 0; // user + system, split between the two
    quint64 start = 1000;
    char state = 'S';
    long threads = 1;
    long priority = 20;
    quint64 virtualBytes = 1 << 24;
    qint64 residentPages = 100;
};

// Splits ticks between utime and stime without losing the remainder: 100 becomes 67 and 33. A
// sampler that read only one of the two fields would miss the expected percentages. comm goes in
// unescaped, as the kernel writes it, so it may hold spaces and parentheses itself.
QByteArray statLine(int pid, const Stat& stat)
{
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice threads itrealvalue starttime vsize rss rsslim ...
    return QByteArray::number(pid) + " (" + stat.comm + ") " + stat.state + " 1 1 1 0 -1 4194560 10 0 0 0 "
        + QByteArray::number(stat.ticks - stat.ticks / 3) + ' ' + QByteArray::number(stat.ticks / 3) + " 0 0 "
        + QByteArray::number(stat.priority) + " 0 " + QByteArray::number(stat.threads) + " 0 "
        + QByteArray::number(stat.start) + ' ' + QByteArray::number(stat.virtualBytes) + ' '
        + QByteArray::number(stat.residentPages) + " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

class ProcessSamplerTest : public ::testing::Test {
protected:
    // Calling this again for the same id replaces its stat file. An empty executable removes the
    // exe link, which stands for a process whose program can't be read.
    void process(int pid, const Stat& stat, const QString& executable = QStringLiteral("/usr/bin/worker"))
    {
        const QString folder = QStringLiteral("proc/%1/").arg(pid);
        tree.write(folder + "stat", statLine(pid, stat));
        if (executable.isEmpty())
            tree.remove(folder + "exe");
        else
            tree.link(folder + "exe", executable);
    }

    // Gives nullopt when the id is not listed, so a test that dereferences the result relies on
    // the process being there.
    static std::optional<ProcessSample> find(const QList<ProcessSample>& list, int pid)
    {
        for (const ProcessSample& process : list) {
            if (process.id == pid)
                return process;
        }
        return std::nullopt;
    }

    // Must stay declared before sampler, which is initialised from the tree's environment; members
    // are built in order of declaration.
    MetricsFixtureTree tree;
    ProcessSampler sampler { tree.environment() }; // 100 ticks a second, four processors
};

TEST_F(ProcessSamplerTest, CpuShareOverTime)
{
    struct Step {
        std::chrono::milliseconds after;
        QList<std::tuple<int, quint64, quint64>> processes; // pid, ticks, start time
        // In the last step 10 goes from 150 to 250 ticks, one second of CPU in one second, which
        // is 100. For 20 it is 50 ticks, so 50.
        QList<std::pair<int, double>> expected;             // pid, cpuPercent
    };
    const Step steps[] = {
        // A fresh sampler reports 0 for everyone.
        { 0ms, { { 10, 100, 5 }, { 20, 0, 6 } }, { { 10, 0 }, { 20, 0 } } },
        // One second of CPU in two is 50; ten seconds in two is capped at four cores; a new id is 0.
        { 2000ms, { { 10, 200, 5 }, { 20, 1000, 6 }, { 30, 50, 7 } }, { { 10, 50 }, { 20, 400 }, { 30, 0 } } },
        // Less CPU time than before is 0. An id reused by a process that started later is 0
        // even with more CPU time than the old one had.
        { 1000ms, { { 10, 150, 5 }, { 20, 2000, 99 } }, { { 10, 0 }, { 20, 0 } } },
        // Measured from the lower reading; 30 was gone for one sample and starts over.
        { 1000ms, { { 10, 250, 5 }, { 20, 2050, 99 }, { 30, 60, 7 } }, { { 10, 100 }, { 20, 50 }, { 30, 0 } } },
    };
    int index = 0;
    for (const Step& step : steps) {
        tree.advance(step.after);
        // Clears the whole folder so that ids not named in this step are gone; otherwise 30 would
        // linger in the third step and not start over in the fourth.
        tree.remove("proc");
        for (const auto& [pid, ticks, start] : step.processes)
            process(pid, Stat { .ticks = ticks, .start = start });
        const QList<ProcessSample> list = sampler.sample();
        ASSERT_EQ(list.size(), step.processes.size()) << "step " << index;
        for (const auto& [pid, percent] : step.expected) {
            const std::optional<ProcessSample> process = find(list, pid);
            ASSERT_TRUE(process) << "step " << index << " pid " << pid;
            EXPECT_DOUBLE_EQ(process->cpuPercent, percent) << "step " << index << " pid " << pid;
        }
        ++index;
    }
}

TEST_F(ProcessSamplerTest, ShortestSpanIsOneMillisecond)
{
    // Only the tick rate of this copy is changed. At 100 ticks a second the smallest step would be
    // 10 ms, too coarse to measure against a span of 1 ms.
    MetricsEnvironment environment = tree.environment();
    environment.clockTicksPerSecond = 1'000'000; // one tick a microsecond
    ProcessSampler fine(environment);
    process(10, Stat { .ticks = 5000 });
    fine.sample();
    // 200 µs of CPU with no time passed: over 1 ms that is 20 %.
    process(10, Stat { .ticks = 5200 });
    EXPECT_DOUBLE_EQ(fine.sample().value(0).cpuPercent, 20);
    // A clock that went backwards is treated the same way.
    tree.advance(-5000ms);
    // Another 100 ticks are 100 µs, which over the 1 ms floor gives 10 %.
    process(10, Stat { .ticks = 5300 });
    EXPECT_DOUBLE_EQ(fine.sample().value(0).cpuPercent, 10);
}

TEST_F(ProcessSamplerTest, FieldsNamesAndPaths)
{
    process(300, Stat { .comm = "bash", .state = 'R', .threads = 1, .priority = 20, .virtualBytes = 9000000, .residentPages = 250 },
        "/usr/bin/bash");
    // Neither a name nor a program to take one from, so the name is expected to be made from the
    // id.
    process(123, Stat { .comm = "" }, QString());
    // The name holds a space and a closing parenthesis, so the fields after it are found only by
    // looking for the last parenthesis in the line.
    process(77, Stat { .comm = "Web Content (x)", .threads = 31, .priority = 39 }, "/usr/lib/firefox/firefox");
    // The name fills the kernel's 15 characters and is the start of the program's file name, which
    // completes it. The " (deleted)" mark is left out of the name but stays in the path.
    process(4000, Stat { .comm = "gnome-terminal-" }, "/usr/libexec/gnome-terminal-server (deleted)");
    // Also 15 characters long, but without a program to complete it, so it stays as it is.
    process(4001, Stat { .comm = "kworker/0:1-eve" }, QString());
    process(5, Stat {});
    tree.write("proc/5/stat", "5 (cut) S 1 1"); // truncated: left out
    tree.write("proc/self/stat", "ignored");
    tree.write("proc/meminfo", "MemTotal: 1 kB\n");

    const QList<ProcessSample> list = sampler.sample();
    QList<int> ids;
    for (const ProcessSample& process : list)
        ids.append(process.id);
    // The order is by number: sorted as text, 123 would come before 77. The entries "self" and
    // "meminfo" are no ids and must not appear.
    EXPECT_EQ(ids, QList<int>({ 77, 123, 300, 4000, 4001 })) << "ascending, like the kernel's list";

    const ProcessSample bash = *find(list, 300);
    EXPECT_EQ(bash.name, "bash");
    EXPECT_EQ(bash.executablePath, "/usr/bin/bash");
    // 250 resident pages of 4096 bytes, or 1,024,000 bytes.
    EXPECT_EQ(bash.residentBytes, 250 * 4096);
    EXPECT_EQ(bash.virtualBytes, 9000000);
    EXPECT_EQ(bash.threadCount, 1);
    // Follows from the state letter: "R" counts as one running thread, while the sleeping process
    // 77 below has 31 threads and none running.
    EXPECT_EQ(bash.runningThreadCount, 1);
    EXPECT_EQ(bash.priority, 20);
    EXPECT_EQ(bash.startTime, 1000u);
    EXPECT_EQ(bash.pid(), 300);

    EXPECT_EQ(find(list, 123)->name, "Process 123");
    EXPECT_EQ(find(list, 123)->executablePath, std::nullopt);
    EXPECT_EQ(find(list, 77)->name, "Web Content (x)");
    EXPECT_EQ(find(list, 77)->threadCount, 31);
    EXPECT_EQ(find(list, 77)->runningThreadCount, 0);
    EXPECT_EQ(find(list, 4000)->name, "gnome-terminal-server") << "the executable finishes a cut name";
    EXPECT_EQ(find(list, 4000)->executablePath, "/usr/libexec/gnome-terminal-server (deleted)");
    EXPECT_EQ(find(list, 4001)->name, "kworker/0:1-eve");

    // A process without a readable name is still measured.
    tree.advance(1000ms);
    // From 0 to 25 ticks is a quarter of a second of CPU in the one second that passed.
    process(123, Stat { .comm = "", .ticks = 25 }, QString());
    EXPECT_DOUBLE_EQ(find(sampler.sample(), 123)->cpuPercent, 25);
}

TEST_F(ProcessSamplerTest, UnreadableListKeepsThePreviousReadings)
{
    process(10, Stat { .ticks = 100, .start = 5 });
    sampler.sample();
    tree.remove("proc");
    tree.advance(1000ms);
    EXPECT_TRUE(sampler.sample().isEmpty());
    // Now the folder can be read but lists no process, which must not replace the earlier reading
    // either.
    tree.write("proc/.keep", "");
    EXPECT_TRUE(sampler.sample().isEmpty()) << "no processes";
    tree.advance(1000ms);
    process(10, Stat { .ticks = 300, .start = 5 });
    // 200 ticks are two seconds of CPU, and two seconds have passed since the last reading with
    // processes in it, hence 100. Had either empty sample replaced that reading, the result would
    // be 0, as for a new id.
    EXPECT_DOUBLE_EQ(sampler.sample().value(0).cpuPercent, 100);
}

TEST_F(ProcessSamplerTest, StreamDeliversAtOnce)
{
    process(10, Stat {});
    QObject receiver;
    QList<QList<ProcessSample>> received;
    {
        // The interval is twice the longest wait, so the one list received must be the immediate
        // one. Leaving the block destroys the stream before the count is checked.
        auto stream = sampler.stream(10s, &receiver, [&](const QList<ProcessSample>& list) { received.append(list); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    }
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().value(0).id, 10);
}

TEST(ProcessSamplerRealTest, SeesThisProcessAndItsWork)
{
    ProcessSampler sampler;
    const auto self = [](const QList<ProcessSample>& list) {
        for (const ProcessSample& process : list) {
            if (process.id == ::getpid())
                return process;
        }
        return ProcessSample {};
    };
    const ProcessSample before = self(sampler.sample());
    // The lookup returns a default sample when this process is not listed; checking the id first
    // keeps the later checks from running on that.
    ASSERT_EQ(before.id, ::getpid());
    EXPECT_EQ(before.executablePath, QFile::symLinkTarget("/proc/self/exe"));
    EXPECT_FALSE(before.name.isEmpty());
    EXPECT_GT(before.residentBytes, 0);
    EXPECT_GE(before.threadCount, 1);
    EXPECT_EQ(before.cpuPercent, 0);

    QElapsedTimer busy;
    busy.start();
    // volatile obliges the compiler to keep the loop, which exists only to use CPU time.
    volatile double sink = 0;
    // CPU time is counted in whole clock ticks, so the work has to last for several of them to
    // show up as more than 0.
    while (busy.elapsed() < 200)
        sink = sink + 1;
    EXPECT_GT(self(sampler.sample()).cpuPercent, 0);
}

} // namespace
