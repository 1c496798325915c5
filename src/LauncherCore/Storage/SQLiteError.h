#pragma once

#include <QString>

// A failure of the SQLite engine; the description is the engine's own message.
struct SQLiteError {
    QString message;

    QString description() const { return message; }
};
