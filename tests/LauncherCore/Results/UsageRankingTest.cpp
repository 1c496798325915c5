/*
 * Checks how recorded runs turn into a ranking boost and how they survive in usage.json. The boost
 * formula is tested on bare entries first, then through a UsageRanking that records runs, orders
 * them and is read back by a second instance. The remaining tests look at the saved bytes, at
 * damaged files and at a save that cannot succeed. Times are passed in relative to one fixed
 * moment, so the expected numbers do not depend on the real clock.
 */
#include "LauncherCore/Results/UsageRanking.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

// Fractions and negative values are both allowed: 0.1 gives 8,640,000 ms before now, and -2 gives
// a moment two days in the future.
QDateTime daysAgo(double days)
{
    return now.addMSecs(static_cast<qint64>(-days * 86'400'000.0));
}

// The file closes when this function returns, so the bytes are on disk before a ranking is built.
// A failed open leaves this helper but not the calling test.
void writeUsage(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// A file that cannot be opened reads as empty bytes, which the callers' content checks then
// reject.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(UsageRankingTest, BoostDecaysWithAgeAndCapsTheCount)
{
    struct Case {
        qint64 count;
        double daysAgo;
        int boost;
    };
    // The boost is min(count, 40) * 60 * weight. The weight is 1 under one day, 0.8 from one day,
    // 0.5 from seven and 0.25 from thirty, each bound belonging to the older band. So 100 runs
    // three days ago give 40 * 60 * 0.8 = 1920.
    const Case cases[] = {
        { 1, 0.1, 60 },      // once today
        { 1, 3, 48 },        // once three days ago
        { 100, 3, 1920 },    // count capped at 40
        { 40, 0, 2400 },     // the largest boost
        { 5, 1, 240 },       // exactly one day: 0.8
        { 5, 7, 150 },       // exactly seven days: 0.5
        { 5, 30, 75 },       // exactly thirty days: 0.25
        { 5, 29.99, 150 },
        { 5, 400, 75 },
        { 3, -2, 180 },      // clock moved back: full weight
        { 0, 0, 0 },         // hand-edited count
        { 7, 6.5, 336 },     // 0.8 * 420, truncated
    };
    for (const Case& c : cases) {
        const UsageRanking::Entry entry { c.count, daysAgo(c.daysAgo) };
        EXPECT_EQ(UsageRanking::boost(entry, now), c.boost) << c.count << " runs, " << c.daysAgo << " days ago";
    }
}

TEST(UsageRankingTest, RecordsRunsAndRanksThem)
{
    // Must exist before the ranking, whose default file lies in this home's data folder.
    TempHome home;
    UsageRanking ranking;
    EXPECT_TRUE(ranking.entries().isEmpty());
    EXPECT_EQ(ranking.boost(QStringLiteral("app.never"), now), 0);

    for (int i = 0; i < 3; ++i)
        ranking.record(QStringLiteral("app.often"), daysAgo(2));
    ranking.record(QStringLiteral("app.once"), now);
    ranking.record(QStringLiteral("app.old"), daysAgo(100));
    ranking.record(QStringLiteral("app.old"), daysAgo(100));

    EXPECT_EQ(ranking.entries().value(QStringLiteral("app.often")).count, 3);
    EXPECT_EQ(ranking.boost(QStringLiteral("app.often"), now), 144);
    // The boosts are 3 * 60 * 0.8 = 144, then 60, then 2 * 60 * 0.25 = 30, which fixes this order.
    EXPECT_EQ(ranking.topIDs(10, now), (QStringList { "app.often", "app.once", "app.old" }));
    EXPECT_EQ(ranking.topIDs(2, now), (QStringList { "app.often", "app.once" }));
    EXPECT_TRUE(ranking.topIDs(0, now).isEmpty());

    // A new ranking reads back exactly what was saved.
    const UsageRanking reloaded;
    EXPECT_EQ(reloaded.entries(), ranking.entries());
    EXPECT_EQ(reloaded.topIDs(10, now), ranking.topIDs(10, now));
}

TEST(UsageRankingTest, FileFormat)
{
    TempHome home;
    UsageRanking ranking;
    // The saved time counts seconds from the start of 2001 in UTC: one day is 86400, plus 1.5
    // gives the 86401.5 expected below. The half second shows that fractions are kept.
    const QDateTime when = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    // Recorded in reverse order, so the key order checked below cannot come from insertion.
    ranking.record(QStringLiteral("b.row"), when);
    ranking.record(QStringLiteral("a.row"), when);

    const QString path = home.launcherData() + QStringLiteral("/usage.json");
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.contains("\n    \"a.row\": {")) << bytes.constData(); // pretty-printed
    EXPECT_LT(bytes.indexOf("a.row"), bytes.indexOf("b.row"));                // keys sorted
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonObject entry = root.value(QStringLiteral("a.row")).toObject();
    EXPECT_EQ(entry.keys(), (QStringList { "count", "last" }));
    EXPECT_EQ(entry.value(QStringLiteral("count")).toInteger(), 1);
    EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("last")).toDouble(), 86401.5);
    EXPECT_TRUE(bytes.contains("\"count\": 1")) << "count must be written as an integer";
}

TEST(UsageRankingTest, BrokenFilesGiveAnEmptyTableAndAreReplacedOnTheNextRun)
{
    // One bad row spoils the whole table: the last sample has a valid "ok" entry, yet nothing of
    // it may be loaded. Both fields are required, and the count must be a whole number that fits
    // the integer type.
    const QByteArray broken[] = {
        "not json",
        "[]",
        R"({"a": {"count": 1}})",
        R"({"a": {"last": 5}})",
        R"({"a": {"count": "1", "last": 5}})",
        R"({"a": {"count": 1.5, "last": 5}})",
        R"({"a": {"count": 1, "last": "yesterday"}})",
        R"({"a": {"count": 1e300, "last": 5}})",
        R"({"ok": {"count": 1, "last": 5}, "a": 3})",
    };
    for (const QByteArray& contents : broken) {
        TempHome home;
        const QString path = home.launcherData() + QStringLiteral("/usage.json");
        QDir().mkpath(home.launcherData());
        writeUsage(path, contents);
        UsageRanking ranking;
        EXPECT_TRUE(ranking.entries().isEmpty()) << contents.constData();
        ranking.record(QStringLiteral("app.first"), now);
        const QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
        // Exactly one key proves that the damaged contents were replaced and not merged.
        EXPECT_EQ(root.keys(), QStringList { QStringLiteral("app.first") }) << contents.constData();
        EXPECT_EQ(root.value(QStringLiteral("app.first")).toObject().value(QStringLiteral("count")).toInteger(), 1);
    }
}

TEST(UsageRankingTest, AFailedSaveKeepsTheRunInMemory)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/readonly");
    QDir().mkpath(folder);
    // Without write permission on the folder no file can be created in it. Root is not bound by
    // this, but the check below holds whether or not the save succeeds.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    UsageRanking ranking(folder + QStringLiteral("/usage.json"));
    ranking.record(QStringLiteral("app.x"), now);
    EXPECT_EQ(ranking.boost(QStringLiteral("app.x"), now), 60);
    // Gives write access back before the temporary home goes away, since entries of a folder
    // cannot be removed without it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
