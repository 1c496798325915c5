#pragma once

#include "LauncherCore/Storage/JSONCoding.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <expected>
#include <functional>

namespace JSONFileStoreDetail {
std::optional<QByteArray> readFile(const QString& path);
// Keeps a copy of a file that exists but no longer decodes, so the next save cannot lose it.
void keepBrokenCopy(const QString& path, const QByteArray& contents);
// Replaces the file as a whole; the new contents reach the disk shortly after, off this thread.
std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& contents);
// Waits until every file written so far is on the disk.
void flushToDisk();
} // namespace JSONFileStoreDetail

// One JSON-encoded value in one file: a fallback on load, an atomic pretty-printed save.
template <class T>
class JSONFileStore {
public:
    explicit JSONFileStore(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    T load(const std::function<T()>& fallback) const
    {
        const std::optional<QByteArray> contents = JSONFileStoreDetail::readFile(m_path);
        if (!contents)
            return fallback();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*contents, &error);
        std::optional<T> value;
        if (error.error == QJsonParseError::NoError) {
            const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            value = JsonCoder<T>::decode(root);
        }
        if (!value) {
            JSONFileStoreDetail::keepBrokenCopy(m_path, *contents);
            return fallback();
        }
        return std::move(*value);
    }

    std::expected<void, QString> save(const T& value) const
    {
        const QJsonValue json = JsonCoder<T>::encode(value);
        QJsonDocument document;
        if (json.isArray())
            document.setArray(json.toArray());
        else if (json.isObject())
            document.setObject(json.toObject());
        else
            return std::unexpected(QStringLiteral("Only a JSON object or array can be saved to a file."));
        return JSONFileStoreDetail::writeAtomically(m_path, document.toJson(QJsonDocument::Indented));
    }

private:
    QString m_path;
};
