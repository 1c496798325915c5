#pragma once

#include "LauncherCore/Clipboard/ClipboardReader.h"

#include <QObject>

class QMimeData;

// The CLIPBOARD selection through QClipboard, where the session is not X11 (X11ClipboardReader
// reads it there without blocking). The change count rises on every dataChanged, so a poll that
// finds no change reads nothing from the selection's owner. QClipboard hands over a whole item
// before its size can be checked.
class QClipboardReader final : public QObject, public ClipboardReader {
    Q_OBJECT
public:
    explicit QClipboardReader(QObject* parent = nullptr);

    std::uint64_t changeCount() const override { return m_changeCount; }
    std::expected<QStringList, ClipboardReadError> types() override;
    std::expected<QByteArray, ClipboardReadError> data(const QString& type, qsizetype maxBytes) override;
    std::expected<QList<QUrl>, ClipboardReadError> fileURLs(qsizetype maxBytes) override;
    std::expected<std::optional<ClipboardImage>, ClipboardReadError> image(qsizetype maxBytes) override;
    std::expected<std::optional<QString>, ClipboardReadError> text(qsizetype maxBytes) override;

private:
    const QMimeData* mimeData() const;

    std::uint64_t m_changeCount = 0;
};
