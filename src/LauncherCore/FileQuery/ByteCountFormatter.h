#pragma once

#include <QLocale>
#include <QString>

// Byte counts the way file browsers write them: decimal units, "2 MB", "1.5 GB", "999 bytes".
// Kilobytes show no fraction, megabytes one digit, larger units two; trailing zeros are dropped.
class ByteCountFormatter {
public:
    static QString fileStyle(qint64 bytes, const QLocale& locale = QLocale());
    // The same rules over binary multiples, for memory: 150 × 1024² bytes are "150 MB".
    static QString memoryStyle(qint64 bytes, const QLocale& locale = QLocale());
};
