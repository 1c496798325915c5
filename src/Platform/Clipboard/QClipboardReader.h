#pragma once

#include "LauncherCore/Clipboard/PasteboardReader.h"

#include <QObject>

class QMimeData;

// The CLIPBOARD selection through QClipboard, where the session is not X11 (X11PasteboardReader
// reads it there without blocking). The change count rises on every dataChanged, so a poll that
// finds no change reads nothing from the selection's owner. QClipboard hands over a whole item
// before its size can be checked.
class QClipboardReader final : public QObject, public PasteboardReader {
    Q_OBJECT
public:
    explicit QClipboardReader(QObject* parent = nullptr);

    std::uint64_t changeCount() const override { return m_changeCount; }
    std::expected<QStringList, PasteboardReadError> types() override;
    std::expected<QByteArray, PasteboardReadError> data(const QString& type, qsizetype maxBytes) override;
    std::expected<QList<QUrl>, PasteboardReadError> fileURLs(qsizetype maxBytes) override;
    std::expected<std::optional<PasteboardImage>, PasteboardReadError> image(qsizetype maxBytes) override;
    std::expected<std::optional<QString>, PasteboardReadError> text(qsizetype maxBytes) override;

private:
    const QMimeData* mimeData() const;

    std::uint64_t m_changeCount = 0;
};
