#pragma once

#include <QString>

// The error of the VantrelCore library. Every case carries the text the user sees, and the
// description is that text unchanged.
struct VantrelError {
    enum class Kind {
        unavailable,     // an operation that cannot run (a scan, a database, a signal)
        accessDenied,    // a location the program may not read
        safetyViolation, // an action the safety rules refuse
        staleItem,       // an item that changed or vanished since it was read
    };

    Kind kind = Kind::unavailable;
    QString message;

    static VantrelError unavailable(QString message) { return { Kind::unavailable, std::move(message) }; }
    static VantrelError accessDenied(QString message) { return { Kind::accessDenied, std::move(message) }; }
    static VantrelError safetyViolation(QString message) { return { Kind::safetyViolation, std::move(message) }; }
    static VantrelError staleItem(QString message) { return { Kind::staleItem, std::move(message) }; }

    QString description() const { return message; }
    QString errorDescription() const { return message; }

    friend bool operator==(const VantrelError&, const VantrelError&) = default;
};
