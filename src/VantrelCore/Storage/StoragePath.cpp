/*
 * Converts file paths between raw bytes and UTF-16 text and takes the text apart as strings,
 * without touching the disk. Bytes come in through fromBytes, which decodes valid UTF-8 and maps
 * each other byte to a code unit of its own, and toBytes undoes that exactly. The component
 * functions split at "/" alone and expect paths in the shape standardized gives, without a
 * trailing slash. The URL functions percent-encode the bytes rather than the text, so stray bytes
 * survive there too. Nothing here keeps state between calls.
 */
#include "VantrelCore/Storage/StoragePath.h"

#include <QList>
#include <QUrl>

namespace StoragePath {

namespace {

constexpr char16_t strayByteBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at `i`, 0 when the byte there does not start one.
int validSequenceLength(const unsigned char* data, qsizetype size, qsizetype i)
{
    // An ASCII byte also yields 0 here, so callers must deal with bytes below 0x80 first. Leads
    // 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values past
    // U+10FFFF.
    const unsigned char lead = data[i];
    const qsizetype left = size - i;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && isContinuation(data[i + 1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(data[i + 1]) || !isContinuation(data[i + 2]))
            return 0;
        if (lead == 0xE0 && data[i + 1] < 0xA0)
            return 0; // overlong
        if (lead == 0xED && data[i + 1] >= 0xA0)
            return 0; // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(data[i + 1]) || !isContinuation(data[i + 2]) || !isContinuation(data[i + 3]))
            return 0;
        if (lead == 0xF0 && data[i + 1] < 0x90)
            return 0;
        // F4 90 would already be U+110000, past the last code point.
        if (lead == 0xF4 && data[i + 1] >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

qsizetype fromBytes(QByteArrayView bytes, char16_t* out)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    char16_t* const begin = out;
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        const int length = validSequenceLength(data, size, i);
        // Only one byte is consumed, so decoding resumes at the very next one: E2 82 41 becomes
        // DCE2, DC82 and "A".
        if (length == 0) {
            *out++ = char16_t(strayByteBase + lead);
            ++i;
            continue;
        }
        // The lead gives its low bits and each further byte six more: E2 82 AC goes 0x2, 0x82,
        // 0x20AC.
        char32_t c = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (data[i + k] & 0x3F);
        if (c < 0x10000) {
            *out++ = char16_t(c);
        } else {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        }
        i += length;
    }
    return out - begin;
}

QString fromBytes(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size && data[i] < 0x80)
        ++i;
    if (i == size)
        return QString::fromLatin1(bytes.data(), size);
    // One unit per byte is the upper bound, as even a four-byte sequence gives just two units; the
    // surplus is cut off afterwards.
    QString out(size, Qt::Uninitialized);
    out.truncate(fromBytes(bytes, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

QByteArray toBytes(QStringView path)
{
    QByteArray out;
    out.reserve(path.size());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = path[i].unicode();
        if (unit < 0x80) {
            // The pair test must precede the stray-byte test, because the second half of a real
            // pair can fall in the stray range: U+1F480 is D83D DC80, and its DC80 is not byte
            // 0x80.
            out.append(char(unit));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (unit >= strayByteBase + 0x80 && unit <= strayByteBase + 0xFF) {
            out.append(char(unit - strayByteBase));
        } else if (QChar::isSurrogate(unit)) {
            // fromBytes never yields such a surrogate, so this replacement, which cannot be
            // reversed, only meets text from elsewhere.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

QString standardized(QStringView path)
{
    if (path.isEmpty())
        return QString();
    const bool absolute = path.startsWith(u'/');
    QList<QStringView> parts;
    qsizetype start = 0;
    // Running up to and including size() lets a trailing slash end in one empty part, which is
    // skipped.
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView part = path.sliced(start, end - start);
        if (part.isEmpty() || part == u".") {
            // nothing
        } else if (part == u"..") {
            // "/a/../../b" gives "/b", since the second ".." has nothing left to remove, while
            // "a/../../b" gives "../b".
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
        } else {
            parts.append(part);
        }
        start = end + 1;
    }
    QString out;
    out.reserve(path.size());
    for (const QStringView part : parts) {
        if (absolute || !out.isEmpty())
            out.append(u'/');
        out.append(part);
    }
    if (out.isEmpty())
        return absolute ? QStringLiteral("/") : QStringLiteral(".");
    return out;
}

QString lastComponent(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return (slash < 0 ? path : path.sliced(slash + 1)).toString();
}

QString parent(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    // The parent of "/" is "/" itself, so a walk upwards must stop there.
    if (slash == 0)
        return QStringLiteral("/");
    return path.first(slash).toString();
}

QString extension(QStringView name)
{
    // No slash is looked for, so a whole path with a dot in a folder name would give a wrong
    // answer; pass the name alone.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.sliced(dot + 1).toString().toLower();
}

bool isBelow(QStringView path, QStringView ancestor)
{
    // The length test also keeps the index below in range. "/home/ab" is not below "/home/a",
    // because the unit at index 7 is "b" and not "/".
    if (path.size() <= ancestor.size() || !path.startsWith(ancestor))
        return false;
    if (ancestor == u"/")
        return true;
    return path[ancestor.size()] == u'/';
}

bool isSameOrBelow(QStringView path, QStringView ancestor)
{
    return path == ancestor || isBelow(path, ancestor);
}

QString toFileUrl(QStringView path)
{
    return QStringLiteral("file://") + QString::fromLatin1(toBytes(path).toPercentEncoding("/"));
}

std::optional<QString> fromFileUrl(QStringView url)
{
    constexpr QStringView scheme = u"file://";
    if (!url.startsWith(scheme))
        return std::nullopt;
    // What follows the scheme must be an absolute path, so a URL that names a host is refused.
    const QStringView rest = url.sliced(scheme.size());
    if (!rest.startsWith(u'/'))
        return std::nullopt;
    return fromBytes(QByteArray::fromPercentEncoding(rest.toUtf8()));
}

} // namespace StoragePath
