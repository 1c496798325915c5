#include "LauncherCore/Storage/JSONFileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace JSONFileStoreDetail {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void keepBrokenCopy(const QString& path, const QByteArray& contents)
{
    // One copy per distinct broken content: "x.json.broken", then "x.json.broken.1", ...
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = path + QStringLiteral(".broken") + (attempt ? QStringLiteral(".%1").arg(attempt) : QString());
        QFile existing(candidate);
        if (existing.exists()) {
            if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents)
                return;
            continue;
        }
        QFile::copy(path, candidate);
        return;
    }
}

std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(QStringLiteral("Couldn't save %1: %2").arg(name, file.errorString()));
    if (file.write(contents) != contents.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(QStringLiteral("Couldn't save %1: %2").arg(name, reason));
    }
    if (!file.commit())
        return std::unexpected(QStringLiteral("Couldn't save %1: %2").arg(name, file.errorString()));
    return {};
}

} // namespace JSONFileStoreDetail
