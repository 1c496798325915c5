#pragma once

#include "LauncherCore/Storage/SQLiteError.h"

#include <QString>

// Why a copy could not be recorded: the database refused it, or its image file could not be written.
struct ClipboardError {
    enum class Kind { database, imageWrite };

    Kind kind = Kind::database;
    QString message;

    static ClipboardError database(const SQLiteError& error) { return { Kind::database, error.message }; }
    static ClipboardError imageWrite(QString reason) { return { Kind::imageWrite, std::move(reason) }; }

    QString description() const { return message; }
};
