#pragma once

#include <QString>

#include <string>

// One file that answers a search, with the key it is ordered by (change time in ms, or size).
struct FoundFile {
    qint64 key = 0;
    QString path;
    std::string bytes; // the path as the file system has it; the text may have lost some
};

// Larger key first; equal keys by path, so the order never depends on thread timing.
inline bool isBetterFound(const FoundFile& a, const FoundFile& b)
{
    if (a.key != b.key)
        return a.key > b.key;
    if (a.path != b.path)
        return a.path < b.path;
    return a.bytes < b.bytes;
}
