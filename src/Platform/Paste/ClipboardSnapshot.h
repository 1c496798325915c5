#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A copy of what the clipboard held: every format with its bytes. A snapshot that could not be
// read is marked failed, which is not the same as an empty clipboard: restoring a failed
// snapshot leaves the clipboard alone instead of wiping what the user had.
class ClipboardSnapshot {
public:
    using Format = std::pair<QString, QByteArray>;

    static ClipboardSnapshot failure() { return ClipboardSnapshot(true, {}); }
    static ClipboardSnapshot of(QList<Format> formats) { return ClipboardSnapshot(false, std::move(formats)); }

    bool failed() const { return m_failed; }
    bool isEmpty() const { return m_formats.isEmpty(); }
    const QList<Format>& formats() const { return m_formats; }

private:
    ClipboardSnapshot(bool failed, QList<Format> formats)
        : m_failed(failed)
        , m_formats(std::move(formats))
    {
    }
    bool m_failed;
    QList<Format> m_formats;
};
