#pragma once

#include <QString>

// A failure of the SQLite engine; the description is the engine's own message.
struct SQLiteError {
    QString message;
    // The engine's primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...); 0 when the failure is not the engine's.
    int code = 0;

    QString description() const { return message; }
};
