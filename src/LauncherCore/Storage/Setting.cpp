/*
 * Keeps one table of the declared plain settings by key, and converts any JSON value to compact
 * text and back by wrapping it in a one-element array.
 */
#include "LauncherCore/Storage/Setting.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace DeclaredSettings {
namespace {
QHash<QString, Any>& declared()
{
    // Filled while namespace-scope declarations are made, in whatever order they come.
    static QHash<QString, Any> settings;
    return settings;
}
} // namespace

const QHash<QString, Any>& all()
{
    return declared();
}

void insert(const Any& setting)
{
    const QString key = keyOf(setting);
    if (!declared().contains(key))
        declared().insert(key, setting);
}
} // namespace DeclaredSettings

namespace SettingText {

QString compactJson(const QJsonValue& json)
{
    // The string a becomes ["a"]; cutting the first and last byte leaves "a" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> parseJson(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // An empty text gives an array of none and 1,2 an array of two; both are refused.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

} // namespace SettingText
