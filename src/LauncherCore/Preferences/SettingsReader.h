#pragma once

#include "LauncherCore/Storage/JSONCoding.h"
#include "LauncherCore/Storage/Setting.h"

#include <QHash>
#include <QJsonValue>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The settings file every part of the program shares.
namespace SettingsFile {
inline const QString organization = QStringLiteral("vantrel");
inline const QString application = QStringLiteral("com.vantrel.launcher");
} // namespace SettingsFile

// The values of the settings file's general section as they stand in the text, for values a
// person wrote by hand: QSettings drops their quotes and splits them at commas.
struct RawSettings {
    QHash<QString, QString> values;
    bool hasComments = false;
};

RawSettings readRawSettings(const QString& path);

// A whole number as QSettings gives it back: typed, or the text of one.
std::optional<int> wholeNumber(const QVariant& value);

// Reads the stored settings the way they come back from QSettings (typed while the process wrote
// them, as text once read from the file) and the way a person writes them by hand: 0 and 1 for
// switches, JSON text as it is, a bare word for a JSON text value. Anything else is broken data.
class SettingsReader {
public:
    // `handWritten` receives, for each value read from the file's own text, the form QSettings
    // stores it in, to be written in its place: QSettings would write back the pieces it made.
    SettingsReader(QHash<QString, QVariant>& broken, QHash<QString, QVariant>& handWritten);

    bool hasComments() const { return m_raw.hasComments; }
    QString fileName() const { return m_settings.fileName(); }

    template <class T>
    T value(const Setting<T>& setting)
    {
        T value = [&] {
            if constexpr (std::is_same_v<T, bool>)
                return boolean(setting.key, setting.defaultValue());
            else if constexpr (std::is_same_v<T, int>)
                return read<int>(setting.key, setting.defaultValue(), wholeNumber);
            else if constexpr (std::is_same_v<T, double>)
                return number(setting.key, setting.defaultValue());
            else if constexpr (std::is_same_v<T, QString>)
                return text(setting.key, setting.defaultValue());
            else if constexpr (std::is_same_v<T, QStringList>)
                return textList(setting.key, setting.defaultValue());
            else
                return json<T>(setting.key, setting.fallback);
        }();
        if (setting.readsAsDefault && setting.readsAsDefault(value))
            return setting.defaultValue();
        return setting.normalised(value);
    }

private:
    bool boolean(const QString& key, bool fallback);
    double number(const QString& key, double fallback);
    QString text(const QString& key, const QString& fallback);
    QStringList textList(const QString& key, const QStringList& fallback);

    template <class T>
    T json(const QString& key, const std::function<T()>& fallback)
    {
        std::optional<T> decoded;
        if (!m_settings.contains(key))
            return fallback();
        const QVariant value = m_settings.value(key);
        QStringList texts;
        if (value.typeId() == QMetaType::QString)
            texts << value.toString();
        else if (value.typeId() == QMetaType::QByteArray)
            texts << QString::fromUtf8(value.toByteArray());
        const qsizetype readBySettings = texts.size();
        // As written in the file: JSON whose quotes and commas QSettings took apart.
        if (const auto raw = m_raw.values.constFind(key); raw != m_raw.values.cend())
            texts << *raw;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // A bare word stands for a JSON text ("accent=pink").
            const std::optional<QJsonValue> json = SettingText::parseJson(texts[i]);
            decoded = JsonCoder<T>::decode(json.value_or(QJsonValue(texts[i])));
            if (!decoded)
                continue;
            if (!json || i >= readBySettings)
                m_handWritten.insert(key, SettingText::compactJson(JsonCoder<T>::encode(*decoded)));
            return std::move(*decoded);
        }
        m_broken.insert(key, value);
        return fallback();
    }

    template <class T, class Decode>
    T read(const QString& key, const T& fallback, Decode decode)
    {
        if (!m_settings.contains(key))
            return fallback;
        const QVariant value = m_settings.value(key);
        if (std::optional<T> decoded = decode(value))
            return std::move(*decoded);
        m_broken.insert(key, value);
        return fallback;
    }

    QSettings m_settings { SettingsFile::organization, SettingsFile::application };
    QHash<QString, QVariant>& m_broken;
    QHash<QString, QVariant>& m_handWritten;
    RawSettings m_raw;
};
