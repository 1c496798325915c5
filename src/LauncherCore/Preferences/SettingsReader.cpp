/*
 * Turns stored settings into typed values and sets aside those that do not decode. The constructor
 * scans the settings file's own text once; after that each getter hands a decoding function to
 * read, which looks the key up in QSettings, returns the fallback for an absent key and records an
 * undecodable value in m_broken. textList consults the scanned text first, because a bracketed
 * list stays whole only there, and leaves the form to be stored in m_handWritten.
 */
#include "LauncherCore/Preferences/SettingsReader.h"

#include <QFile>

#include <cmath>

RawSettings readRawSettings(const QString& path)
{
    RawSettings raw;
    QFile file(path);
    // A file that cannot be opened gives no values and no comments flag, so the getters then rely
    // on QSettings alone.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return raw;
    // Lines before the first section header count as general too.
    bool general = true;
    for (const QByteArray& bytes : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) {
            raw.hasComments = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            general = line == QLatin1String("[General]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first equals sign separates, so "a = b=c" gives key "a" and value "b=c". A line
        // without one, or with nothing before it, is skipped, and a repeated key keeps its last
        // value.
        if (general && equals > 0)
            raw.values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return raw;
}

// A whole number as QSettings gives it back: typed, or the text of one.
std::optional<int> wholeNumber(const QVariant& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// The member order in the class matters: m_settings is declared before m_raw, so its file name is
// ready when the text is scanned. Both hashes are held by reference and must outlive the reader.
SettingsReader::SettingsReader(QHash<QString, QVariant>& broken, QHash<QString, QVariant>& handWritten)
    : m_broken(broken), m_handWritten(handWritten), m_raw(readRawSettings(m_settings.fileName()))
{
}

bool SettingsReader::boolean(const QString& key, bool fallback)
{
    return read<bool>(key, fallback, [](const QVariant& value) -> std::optional<bool> {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            // Other numbers, such as 2, fall through to the end and count as broken.
            if (value.toLongLong() == 0 || value.toLongLong() == 1)
                return value.toLongLong() == 1;
        }
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
                return true;
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
                return false;
        }
        return std::nullopt;
    });
}

double SettingsReader::number(const QString& key, double fallback)
{
    return read<double>(key, fallback, [](const QVariant& value) -> std::optional<double> {
        const int type = value.typeId();
        if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong
            && type != QMetaType::QString)
            return std::nullopt;
        bool ok = false;
        const double number = value.toDouble(&ok);
        // The texts "inf" and "nan" convert with ok set, so finiteness needs its own test.
        return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
    });
}

QString SettingsReader::text(const QString& key, const QString& fallback)
{
    return read<QString>(key, fallback, [](const QVariant& value) -> std::optional<QString> {
        if (value.typeId() == QMetaType::QString)
            return value.toString();
        return std::nullopt;
    });
}

QStringList SettingsReader::textList(const QString& key, const QStringList& fallback)
{
    // A JSON list of texts written by hand, which QSettings would split at its commas; a list
    // in brackets that is not one is broken, not a list of its pieces.
    if (const auto raw = m_raw.values.constFind(key); raw != m_raw.values.cend() && raw->startsWith(QLatin1Char('['))) {
        if (const auto json = SettingText::parseJson(*raw); json && json->isArray()) {
            if (auto list = JsonCoder<QStringList>::decode(*json)) {
                m_handWritten.insert(key, QVariant::fromValue(*list));
                return *list;
            }
        }
        m_broken.insert(key, m_settings.value(key));
        return fallback;
    }
    // An absent key never gets this far, since read returns the fallback first; an invalid value
    // here therefore belongs to a key that is present.
    return read<QStringList>(key, fallback, [](const QVariant& value) -> std::optional<QStringList> {
        if (!value.isValid())
            return QStringList(); // how the settings file writes an empty list
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList();
        if (value.typeId() == QMetaType::QString)
            return QStringList { value.toString() }; // a one-element list reads back as text
        return std::nullopt;
    });
}
