#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A colour as sRGB components from 0 to 1, fully opaque; the cores have no QColor.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const RgbColor&) const = default;
};

// The interface's accent colour. Stored as the case name.
class AccentChoice {
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue)

public:
    enum Value { system, blue, violet, mint, orange, pink, graphite };
    Q_ENUM(Value)

    constexpr AccentChoice(Value value = blue) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<AccentChoice> fromRawValue(const QString& raw);
    static QList<AccentChoice> allCases();

    // None for `system`: the desktop's own highlight colour is used then.
    std::optional<RgbColor> color() const;

    QJsonValue toJson() const { return rawValue(); }
    static std::optional<AccentChoice> fromJson(const QJsonValue& json);

private:
    Value m_value;
};

Q_DECLARE_METATYPE(AccentChoice)
