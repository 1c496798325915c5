#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
    // Text already in UTF-8, bound where it lies: the bytes must outlive the statement's run. A
    // huge text is then never copied or converted on its way in.
    static SQLiteValue utf8(QByteArrayView bytes) { return SQLiteValue(Utf8 { bytes }); }

    struct Utf8 {
        QByteArrayView bytes;
        bool operator==(const Utf8& other) const { return bytes == other.bytes; }
    };
    using Storage = std::variant<std::monostate, QString, std::int64_t, double, QByteArray, Utf8>;
    const Storage& storage() const { return m_value; }

    bool operator==(const SQLiteValue&) const = default;

private:
    template <class V>
    explicit SQLiteValue(V value) : m_value(std::move(value)) {}

    Storage m_value;
};
