/*
 * Keeps a run count and last-run time per row id, saves them as JSON and turns them into score
 * points. The constructor loads the stored table into a hash for lookups; record updates the hash
 * first and then writes a full copy back through the store. Boosts are computed on demand from the
 * hash, since they shrink as time passes, and topIDs ranks ids by the same formula.
 */
#include "LauncherCore/Results/UsageRanking.h"

#include "LauncherCore/Storage/LauncherPaths.h"

#include <algorithm>
#include <cmath>

namespace {

const QString usageFileName = QStringLiteral("usage.json");
// countCap times pointsPerRun is 40 * 60 = 2400, the value of maximumBoost in the header, so the
// three must change together.
constexpr qint64 countCap = 40;
constexpr double pointsPerRun = 60.0;
constexpr double msecsPerDay = 86'400'000.0;

// Upper bounds are exclusive: exactly 7 days gives 0.5. A last run later than now gives negative
// days and counts as fresh.
double decay(double days)
{
    if (days < 1)
        return 1.0;
    if (days < 7)
        return 0.8;
    if (days < 30)
        return 0.5;
    return 0.25;
}

} // namespace

QJsonObject UsageRanking::Entry::toJson() const
{
    return QJsonObject { { QStringLiteral("count"), count }, { QStringLiteral("last"), JsonDates::encode(last) } };
}

std::optional<UsageRanking::Entry> UsageRanking::Entry::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue count = object.value(QStringLiteral("count"));
    const std::optional<QDateTime> last = JsonDates::decode(object.value(QStringLiteral("last")));
    // A missing or mistyped field rejects the whole entry instead of filling in a default.
    if (!count.isDouble() || !last)
        return std::nullopt;
    const double number = count.toDouble();
    // An integer that fits a signed 64-bit count; 2^63 itself does not.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) >= 9.2233720368547758e18)
        return std::nullopt;
    return Entry { count.toInteger(), *last };
}

UsageRanking::UsageRanking() : UsageRanking(LauncherPaths::file(usageFileName)) {}

UsageRanking::UsageRanking(const QString& path) : m_store(path)
{
    const Table table = m_store.load([] { return Table(); });
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        m_entries.insert(it.key(), it.value());
}

void UsageRanking::record(const QString& id)
{
    record(id, QDateTime::currentDateTimeUtc());
}

void UsageRanking::record(const QString& id, const QDateTime& now)
{
    // operator[] inserts a zero-count entry for a new id, so a first run ends with count 1.
    Entry& entry = m_entries[id];
    entry.count += 1;
    entry.last = now.toUTC();
    Table table;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        table.insert(it.key(), it.value());
    // A failed save keeps the statistics of this run in memory only.
    (void)m_store.save(table);
}

int UsageRanking::boost(const QString& id) const
{
    return boost(id, QDateTime::currentDateTimeUtc());
}

int UsageRanking::boost(const QString& id, const QDateTime& now) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? 0 : boost(*it, now);
}

int UsageRanking::boost(const Entry& entry, const QDateTime& now)
{
    const double days = static_cast<double>(entry.last.msecsTo(now)) / msecsPerDay;
    const qint64 capped = std::min(entry.count, countCap);
    // For 100 runs, the last one 10 days ago, the count is capped to 40, 40 * 60 = 2400, and the
    // factor 0.5 gives 1200.
    return static_cast<int>(decay(days) * (static_cast<double>(capped) * pointsPerRun));
}

QStringList UsageRanking::topIDs(int limit) const
{
    return topIDs(limit, QDateTime::currentDateTimeUtc());
}

QStringList UsageRanking::topIDs(int limit, const QDateTime& now) const
{
    if (limit <= 0)
        return {};
    QList<std::pair<int, QString>> ranked;
    ranked.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        ranked.append({ boost(it.value(), now), it.key() });
    const qsizetype kept = std::min<qsizetype>(limit, ranked.size());
    // Orders just the first `kept` elements; ids with equal boosts come in no particular order.
    std::partial_sort(ranked.begin(), ranked.begin() + kept, ranked.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList ids;
    ids.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i)
        ids.append(ranked[i].second);
    return ids;
}
