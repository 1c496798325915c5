/*
 * Runs SystemMonitorModel against a made-up proc tree, so the figures it publishes can be worked
 * out by hand from what a test wrote. A test writes counters, starts the model and lets the Qt
 * event loop turn until the updated signal or the update callback reports a finished pass. CPU
 * figures come from the difference between two passes, which is why some tests rewrite the files
 * inside the callback, before the next pass reads them. A 10s interval holds the loop in its pause
 * after one pass, while 1ms lets passes follow at once. The last test samples the real machine and
 * checks only for plausible values.
 */
#include "LauncherCore/Monitor/SystemMonitorModel.h"
#include "support/MetricsFixtureTree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Shorter than the 10s interval, so a wait in those tests cannot be satisfied by a second, timed
// pass.
constexpr int waitMs = 5000;

// Builds one proc stat line. The ticks land in field 14, the user time, with system time left at
// 0, so they are the whole CPU use of the process. Field 24, the resident size, is fixed at 10
// pages.
QByteArray statLine(int pid, quint64 ticks, const QByteArray& comm = "worker")
{
    return QByteArray::number(pid) + " (" + comm + ") S 1 1 1 0 -1 0 0 0 0 0 " + QByteArray::number(ticks)
        + " 0 0 0 20 0 1 0 500 1000000 10 0 0 0\n";
}

class SystemMonitorModelTest : public ::testing::Test {
protected:
    SystemMonitorModelTest()
    {
        // All-zero counters give the first pass an empty baseline, so totals written later are
        // also the differences the next pass sees.
        tree.write("proc/stat", "cpu  0 0 0 0\n");
        tree.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 400 kB\n");
    }

    std::unique_ptr<SystemMonitorModel> model(std::chrono::milliseconds interval, const QString& volume = QStringLiteral("/"))
    {
        return std::make_unique<SystemMonitorModel>(SystemMonitorModel::Options { tree.environment(), volume, interval });
    }

    // Replaces the whole file, so ticks is the running total since the process began and not the
    // amount to add.
    void process(int pid, quint64 ticks) { tree.write(QStringLiteral("proc/%1/stat").arg(pid), statLine(pid, ticks)); }

    static QList<int> order(const SystemMonitorModel& monitor)
    {
        QList<int> ids;
        for (const ProcessSample& process : monitor.processes())
            ids.append(process.id);
        return ids;
    }

    MetricsFixtureTree tree;
};

TEST_F(SystemMonitorModelTest, FirstPassOfAFreshModel)
{
    process(3, 100);
    process(5, 900);
    // No second pass can fall inside this test, so what is checked below comes from the first one
    // alone.
    auto monitor = model(10s);
    EXPECT_FALSE(monitor->hasSample());
    QSignalSpy updated(monitor.get(), &SystemMonitorModel::updated);
    monitor->start();
    ASSERT_TRUE(updated.wait(waitMs));
    ASSERT_TRUE(monitor->hasSample());
    // A share needs two readings, and the first pass has nothing to compare with.
    EXPECT_EQ(monitor->cpuUsedFraction(), 0);
    // Used memory is total minus available: 1000 - 400 = 600 kB, times 1024.
    EXPECT_EQ(monitor->memoryUsedBytes(), 600 * 1024);
    EXPECT_EQ(monitor->memoryPressure(), "Normal");
    // Process 5 has 900 ticks against 100, yet both count as 0 percent on a first pass, so they
    // tie and stay in id order.
    EXPECT_EQ(order(*monitor), QList<int>({ 3, 5 }));
    for (const ProcessSample& process : monitor->processes())
        EXPECT_EQ(process.cpuPercent, 0);
    EXPECT_EQ(monitor->cpuHistory(), QList<double>({ 0 }));
    EXPECT_GT(monitor->diskTotal(), 0);
    EXPECT_GE(monitor->diskFree(), 0);
    EXPECT_LE(monitor->diskFree(), monitor->diskTotal());
}

TEST_F(SystemMonitorModelTest, BusiestFirstAndTiesInTheSamplersOrder)
{
    // Ticks added before each pass: pid -> ticks.
    const QList<QList<std::pair<int, quint64>>> passes = {
        { { 9, 0 }, { 3, 0 }, { 5, 0 }, { 7, 0 } },
        { { 9, 100 }, { 3, 0 }, { 5, 10 }, { 7, 10 } },
        { { 9, 0 }, { 3, 50 }, { 5, 0 }, { 7, 0 } },
    };
    const QList<QList<int>> expected = { { 3, 5, 7, 9 }, { 9, 5, 7, 3 }, { 3, 5, 7, 9 } };

    // Running totals per pid; a pid not yet present starts from 0 through operator[].
    QHash<int, quint64> ticks;
    auto monitor = model(1ms);
    int pass = 0;
    QList<QList<int>> seen;
    // Writes the files for the coming pass. Once the table is used up it leaves them alone, since
    // the loop may run further passes before the test stops it.
    const auto prepare = [&] {
        if (pass < passes.size()) {
            for (const auto& [pid, more] : passes[pass])
                process(pid, ticks[pid] += more);
        }
        ++pass;
    };
    // The first pass samples as soon as the model starts, so its files must exist by then.
    prepare();
    monitor->setOnUpdate([&] {
        seen.append(order(*monitor));
        // Moves the fixture's clock on by one second, so the ticks added next are spread over a
        // known time. In the second pass 9 gains 100 ticks, 5 and 7 gain 10 and 3 gains none,
        // giving 9, 5, 7, 3.
        tree.advance(1000ms);
        prepare();
    });
    monitor->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, waitMs));
    monitor->stop();
    // Passes beyond the third may have been recorded before stop, so only the first three are
    // compared.
    EXPECT_EQ(seen.mid(0, 3), expected);
}

TEST_F(SystemMonitorModelTest, HistoryKeepsTheLatestForty)
{
    // Pass k (from 0) sees k busy ticks out of 100 since the one before.
    quint64 used = 0, total = 0;
    int pass = 0;
    auto monitor = model(1ms);
    // Callback n adds n busy ticks and 100 in total, which the following pass reads. The first
    // callback leaves 1 of 100, so the second pass yields 0.01; the fortieth adds 40, so the
    // forty-first pass yields 0.40. That makes 41 values, one more than the history holds.
    monitor->setOnUpdate([&] {
        ++pass;
        used += pass;
        total += 100;
        tree.write("proc/stat", "cpu  " + QByteArray::number(used) + " 0 0 " + QByteArray::number(total - used) + "\n");
        if (pass == 41)
            monitor->stop();
    });
    monitor->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass >= 41; }, waitMs));
    // Leaves room for about twenty more 1ms intervals, so a loop that ignored the stop from inside
    // its own callback would show up in the count.
    QTest::qWait(20);
    EXPECT_EQ(pass, 41) << "no pass after stop";
    const QList<double> history = monitor->cpuHistory();
    ASSERT_EQ(history.size(), 40);
    EXPECT_DOUBLE_EQ(history.first(), 0.01) << "the first pass's 0 was dropped";
    EXPECT_DOUBLE_EQ(history.last(), 0.40);
}

TEST_F(SystemMonitorModelTest, StartTwiceIsOneLoopAndRestartReadsTheDiskAgain)
{
    auto monitor = model(10s);
    QSignalSpy disk(monitor.get(), &SystemMonitorModel::diskChanged);
    QSignalSpy updated(monitor.get(), &SystemMonitorModel::updated);
    monitor->start();
    monitor->start();
    // Checked before the event loop has turned, so the disk is read inside start itself, and the
    // second call did not read it again.
    EXPECT_EQ(disk.size(), 1);
    ASSERT_TRUE(updated.wait(waitMs));
    QTest::qWait(100);
    EXPECT_EQ(updated.size(), 1) << "one loop, now pausing";

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    // Against the earlier all-zero reading this is 50 busy ticks out of 100, hence the 0.5 below.
    // A restart that forgot its baseline would record 0 instead.
    tree.write("proc/stat", "cpu  50 0 0 50\n");
    monitor->start();
    EXPECT_EQ(disk.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 2; }, waitMs));
    EXPECT_EQ(monitor->cpuHistory(), QList<double>({ 0, 0.5 })) << "the history and the readings carry on";
}

TEST_F(SystemMonitorModelTest, StopDuringAPassStillPublishesThenEnds)
{
    auto monitor = model(1ms);
    int calls = 0;
    monitor->setOnUpdate([&] { ++calls; });
    QSignalSpy updated(monitor.get(), &SystemMonitorModel::updated);
    monitor->start();
    monitor->stop(); // the first pass is already sampling
    ASSERT_TRUE(updated.wait(waitMs));
    // Many 1ms intervals fit in here, so a loop still alive would raise both counts above one.
    QTest::qWait(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(updated.size(), 1);
    EXPECT_TRUE(monitor->hasSample());
}

TEST_F(SystemMonitorModelTest, UnreadableVolumeGivesZeros)
{
    auto monitor = model(10s, tree.root() + "/no/such/volume");
    QSignalSpy updated(monitor.get(), &SystemMonitorModel::updated);
    monitor->start();
    // Readable straight after start, since the volume is looked up before the first pass finishes.
    EXPECT_EQ(monitor->diskFree(), 0);
    EXPECT_EQ(monitor->diskTotal(), 0);
    ASSERT_TRUE(updated.wait(waitMs)); // publishes without an update callback
}

TEST_F(SystemMonitorModelTest, ProcessRowsForTheViews)
{
    process(3, 0);
    tree.link("proc/3/exe", "/usr/bin/worker");
    process(4, 0);
    auto monitor = model(10s);
    ProcessListModel* rows = monitor->processModel();
    // Watches the model's signals and structure while it is filled, and aborts the run on the
    // first inconsistency.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy updated(monitor.get(), &SystemMonitorModel::updated);
    monitor->start();
    ASSERT_TRUE(updated.wait(waitMs));
    // A published pass replaces the rows with a single reset instead of separate inserts and
    // removals.
    EXPECT_EQ(reset.size(), 1);
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->count(), 2);

    const QHash<int, QByteArray> roles = rows->roleNames();
    // Looks a role up by its name, as a QML view would, by searching the role table backwards.
    const auto value = [&](int row, const QByteArray& role) { return rows->data(rows->index(row), roles.key(role)); };
    EXPECT_EQ(value(0, "pid").toInt(), 3);
    EXPECT_EQ(value(0, "name").toString(), "worker");
    EXPECT_EQ(value(0, "executablePath").toString(), "/usr/bin/worker");
    // Process 4 was given no exe link, and its row still appears, with an empty path.
    EXPECT_EQ(value(1, "executablePath").toString(), "");
    EXPECT_EQ(value(0, "cpuPercent").toDouble(), 0);
    // The 10 resident pages from the stat line, at 4096 bytes a page.
    EXPECT_EQ(value(0, "residentBytes").toLongLong(), 10 * 4096);
    // Row 2 is one past the end, so index returns an invalid index and data must answer with an
    // invalid variant.
    EXPECT_FALSE(rows->data(rows->index(2), roles.key("pid")).isValid());
}

// Uses the default options, so the figures depend on the host and only their being non-empty can
// be asserted.
TEST(SystemMonitorModelRealTest, SamplesThisMachine)
{
    SystemMonitorModel monitor;
    QSignalSpy updated(&monitor, &SystemMonitorModel::updated);
    monitor.start();
    ASSERT_TRUE(updated.wait(waitMs));
    monitor.stop();
    EXPECT_GT(monitor.memoryTotalBytes(), 0);
    EXPECT_FALSE(monitor.processes().isEmpty());
    EXPECT_GT(monitor.diskTotal(), 0);
}

} // namespace
