#pragma once

#include "LauncherCore/Clipboard/ClipboardReader.h"
#include "Platform/Clipboard/X11SelectionReader.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>
#include <mutex>
#include <optional>

// The CLIPBOARD selection read by an X11SelectionReader, so nothing here ever waits on another
// program. The answers come from what has already arrived for the newest change:
//
// - a change of the selection's owner raises the change count once its targets have arrived
//   (`selectionChanged`);
// - a content read that has not arrived yet answers `unavailable` and is noted as missing;
//   `requestMissing()` sends the noted reads, and once all are answered the change count rises
//   again (`contentArrived`), so the caller asks once more and gets the real answer.
//
// Reads that failed stay failed for that change; a read is never answered empty because it failed.
class X11ClipboardReader final : public QObject, public ClipboardReader {
    Q_OBJECT
public:
    explicit X11ClipboardReader(X11SelectionReader::Limits limits = {}, QObject* parent = nullptr);
    X11ClipboardReader(X11SelectionSource source, X11SelectionReader::Limits limits, QObject* parent = nullptr);
    ~X11ClipboardReader() override;

    // False without an X server with XFixes; nothing is ever read then.
    bool isRunning() const;

    std::uint64_t changeCount() const override { return m_changeCount; }
    // The targets offered, with UTF8_STRING and STRING given as text/plain.
    std::expected<QStringList, ClipboardReadError> types() override;
    std::expected<QByteArray, ClipboardReadError> data(const QString& type, qsizetype maxBytes) override;
    std::expected<QList<QUrl>, ClipboardReadError> fileURLs(qsizetype maxBytes) override;
    std::expected<std::optional<ClipboardImage>, ClipboardReadError> image(qsizetype maxBytes) override;
    std::expected<std::optional<QString>, ClipboardReadError> text(qsizetype maxBytes) override;

    // Sends the reads noted as missing since the last call. True while reads for the current
    // change are on the way: what was answered since is provisional.
    bool requestMissing();

    // Asks to catch up with the selection as the server has it now; `synced(token)` follows once
    // every owner change made before this call has been seen (and its `selectionChanged` sent).
    void sync(quint64 token);

signals:
    void selectionChanged();
    void contentArrived();
    void synced(quint64 token);

private:
    struct Read {
        qsizetype maxBytes = 0;
        std::expected<QByteArray, ClipboardReadError> bytes;
        std::optional<QString> text; // a text target's bytes, decoded
    };

    std::expected<QByteArray, ClipboardReadError> read(const QByteArray& target, qsizetype maxBytes);
    bool offers(const char* target) const;
    // Whether `target` was asked for as text, so its bytes are decoded where they are read.
    bool decodes(const QByteArray& target);
    void takeTargets(X11SelectionReader::Targets targets);
    void takeContent(X11SelectionReader::Content content, std::optional<QString> text);

    std::uint64_t m_changeCount = 0;
    std::uint64_t m_generation = 0;
    std::expected<QList<QByteArray>, ClipboardReadError> m_targets;
    QHash<QByteArray, Read> m_reads;
    QHash<QByteArray, qsizetype> m_missing;
    QSet<QByteArray> m_inFlight;
    // Text targets asked for through text(); other reads of their bytes (a snapshot's) are not decoded.
    std::mutex m_decodeMutex;
    QSet<QByteArray> m_decodeTargets;
    // Last, so its thread has stopped before anything it reports into is gone.
    std::unique_ptr<X11SelectionReader> m_selection;
};
