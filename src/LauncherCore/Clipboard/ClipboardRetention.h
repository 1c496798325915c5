#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

// Qt's `forever` loop keyword would swallow the case name below; loops can use Q_FOREVER.
#undef forever

// How long unpinned clipboard-history rows are kept. Stored as the case name.
class ClipboardRetention {
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue)

public:
    enum Value { week, month, year, forever };
    Q_ENUM(Value)

    constexpr ClipboardRetention(Value value = forever) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<ClipboardRetention> fromRawValue(const QString& raw);
    static QList<ClipboardRetention> allCases();

    // Rows older than this are removed; none for `forever`.
    std::optional<std::chrono::seconds> span() const;

    QJsonValue toJson() const { return rawValue(); }
    static std::optional<ClipboardRetention> fromJson(const QJsonValue& json);

private:
    Value m_value;
};

Q_DECLARE_METATYPE(ClipboardRetention)
