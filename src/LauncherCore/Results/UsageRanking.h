#pragma once

#include "LauncherCore/Storage/JSONFileStore.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// How often and how recently each row was run ("usage.json"), turned into a score bonus for the
// root search. Used on the GUI thread only; every record rewrites the file.
class UsageRanking {
public:
    struct Entry {
        qint64 count = 0;
        QDateTime last;

        QJsonObject toJson() const;
        static std::optional<Entry> fromJson(const QJsonValue& json);
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr int maximumBoost = 2400;

    // Loads "usage.json" from the data folder; a missing or broken file gives an empty table.
    UsageRanking();
    explicit UsageRanking(const QString& path);

    void record(const QString& id);
    void record(const QString& id, const QDateTime& now);

    int boost(const QString& id) const;
    int boost(const QString& id, const QDateTime& now) const;
    static int boost(const Entry& entry, const QDateTime& now);

    // The ids with the highest boosts, highest first, at most `limit` of them.
    QStringList topIDs(int limit) const;
    QStringList topIDs(int limit, const QDateTime& now) const;

    const QHash<QString, Entry>& entries() const { return m_entries; }

private:
    using Table = QMap<QString, Entry>;

    JSONFileStore<Table> m_store;
    QHash<QString, Entry> m_entries;
};
