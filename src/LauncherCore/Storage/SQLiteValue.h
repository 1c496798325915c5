#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>

// A value bound to a positional parameter of a prepared statement.
class SQLiteValue {
public:
    static SQLiteValue text(QString value) { return SQLiteValue(std::move(value)); }
    static SQLiteValue integer(std::int64_t value) { return SQLiteValue(value); }
    static SQLiteValue real(double value) { return SQLiteValue(value); }
    static SQLiteValue blob(QByteArray value) { return SQLiteValue(std::move(value)); }
    static SQLiteValue null() { return SQLiteValue(std::monostate {}); }

    using Storage = std::variant<std::monostate, QString, std::int64_t, double, QByteArray>;
    const Storage& storage() const { return m_value; }

    bool operator==(const SQLiteValue&) const = default;

private:
    template <class V>
    explicit SQLiteValue(V value) : m_value(std::move(value)) {}

    Storage m_value;
};
