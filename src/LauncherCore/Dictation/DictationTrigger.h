/*
 * Wraps a plain enum in a small value type that converts implicitly both ways, so it can be used
 * like the enum while carrying its text and JSON forms.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The key that starts dictation when held or double-tapped. Stored as the case name.
class DictationTrigger {
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue)

public:
    // These names are the stored text, so renaming one makes previously saved values unreadable.
    enum Value { fn, rightOption, rightCommand };
    Q_ENUM(Value)

    constexpr DictationTrigger(Value value = fn) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<DictationTrigger> fromRawValue(const QString& raw);
    static QList<DictationTrigger> allCases();

    QJsonValue toJson() const { return rawValue(); }
    static std::optional<DictationTrigger> fromJson(const QJsonValue& json);

private:
    Value m_value;
};

Q_DECLARE_METATYPE(DictationTrigger)
