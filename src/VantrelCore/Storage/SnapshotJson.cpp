/*
 * Converts a snapshot to JSON and back without an intermediate document tree. Encoding walks the
 * snapshot and appends to one buffer through the writer, which tracks when a comma is due.
 * Decoding pulls values from the bytes through the reader, with a callback per key that stores the
 * value and marks it as seen; keys may come in any order and unknown ones are skipped. The first
 * failure stops the reading and becomes the result, so a caller gets a whole snapshot or a
 * message. Times are stored as seconds since 2001.
 */
#include "VantrelCore/Storage/SnapshotJson.h"

#include "VantrelCore/Storage/StoragePath.h"

#include <QHash>

#include <charconv>
#include <cstring>
#include <cmath>

namespace SnapshotJson {

namespace {

constexpr double referenceEpochOffset = 978307200.0; // 2001-01-01 in Unix seconds
constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr char lowerHexDigits[] = "0123456789abcdef";

// Writer ------------------------------------------------------------------------------------

class Writer {
public:
    // The size is a hint that saves reallocations; the buffer still grows beyond it.
    explicit Writer(qsizetype expected) { m_out.reserve(expected); }

    QByteArray take() { return std::move(m_out); }

    void raw(QByteArrayView text) { m_out.append(text); }
    // Writes the comma owed by the member before, then owes one for the next. The name goes out
    // unescaped, so it must hold no quote, backslash or control character.
    void key(QByteArrayView name)
    {
        if (m_needsComma)
            m_out.append(',');
        m_out.append('"');
        m_out.append(name);
        m_out.append("\":", 2);
        m_needsComma = true;
    }
    // Nothing is owed right after an opening bracket, so the first member or element gets no
    // comma.
    void open(char c)
    {
        m_out.append(c);
        m_needsComma = false;
    }
    void close(char c)
    {
        m_out.append(c);
        m_needsComma = true;
    }
    // Called before each array element. It relies on the element before having ended with close(),
    // which owes the comma; a bare number or string would not.
    void separate()
    {
        if (m_needsComma)
            m_out.append(',');
        m_needsComma = false;
    }

    template <typename Integer>
    void integer(Integer value)
    {
        // Room for any 64-bit value, which takes at most 20 characters with its sign. No
        // terminator is written, so the length comes from the returned pointer.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr - buffer);
    }

    void number(double value)
    {
        char buffer[32];
        // Without a precision this gives the shortest text that reads back as the same double.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr - buffer);
    }

    void boolean(bool value) { m_out.append(value ? QByteArrayView("true") : QByteArrayView("false")); }

    // Seconds since 2001 written exactly to the nanosecond, which a double cannot hold.
    void fileTime(const FileTime& time)
    {
        // Nanoseconds count upwards from the second, also before 2001, while the text needs sign
        // and magnitude. Seconds -2 with 250,000,000 ns is -1.75: the seconds become -1, the
        // nanoseconds 750,000,000, and "-1.75" is written.
        qint64 seconds = time.seconds - qint64(referenceEpochOffset);
        qint32 nanoseconds = time.nanoseconds;
        if (seconds < 0) {
            // The sign is written apart from the integer because the whole part can become 0: -0.5
            // is held as second -1 plus half a second, and integer(0) would lose the minus.
            m_out.append('-');
            if (nanoseconds > 0) {
                seconds += 1;
                nanoseconds = 1'000'000'000 - nanoseconds;
            }
            seconds = -seconds;
        }
        integer(seconds);
        if (nanoseconds == 0)
            return;
        char digits[10] = { '.' };
        int end = 10;
        // Fills nine digits from the right, so leading zeros are kept: 5,000,000 ns gives
        // ".005000000", and the loop below cuts it to ".005".
        for (int i = 9; i >= 1; --i, nanoseconds /= 10)
            digits[i] = char('0' + nanoseconds % 10);
        while (digits[end - 1] == '0')
            --end;
        m_out.append(digits, end);
    }

    void uuid(const QUuid& id)
    {
        const QByteArray bytes = id.toRfc4122();
        // Exactly 32 hex digits, four hyphens and two quotes.
        char text[38];
        int n = 0;
        text[n++] = '"';
        for (int i = 0; i < 16; ++i) {
            // Hyphens before these bytes give the usual grouping of 8-4-4-4-12 digits.
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text[n++] = '-';
            const auto byte = static_cast<unsigned char>(bytes[i]);
            text[n++] = hexDigits[byte >> 4];
            text[n++] = hexDigits[byte & 0xF];
        }
        text[n++] = '"';
        m_out.append(text, n);
    }

    void string(QStringView text)
    {
        // Written straight into the buffer: at most six bytes per code unit ("\\uXXXX").
        const qsizetype start = m_out.size();
        const qsizetype size = text.size();
        const qsizetype needed = start + 2 + 6 * size;
        // At least doubles the capacity, so that a long run of small strings does not reallocate
        // and copy the whole buffer each time.
        if (m_out.capacity() < needed)
            m_out.reserve(std::max(needed, 2 * m_out.capacity()));
        m_out.resize(needed);
        // Taken after the resize, which may move the buffer; a pointer from before would dangle.
        char* out = m_out.data() + start;
        *out++ = '"';
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = text[i].unicode();
            if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
                *out++ = char(unit);
            } else if (unit == u'"' || unit == u'\\') {
                *out++ = '\\';
                *out++ = char(unit);
            } else if (unit < 0x20) {
                out = escape(out, unit);
            } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                // A valid pair is one character of four bytes: D83D DE00 joins to U+1F600 and is
                // written as F0 9F 98 80.
                out = utf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
                ++i;
            } else if (QChar::isSurrogate(unit)) {
                // A lone surrogate has no UTF-8 form. Escaped, it survives the round trip, since
                // the reader restores the very same code unit.
                out = escape(out, unit);
            } else {
                out = utf8(out, unit);
            }
        }
        *out++ = '"';
        // Gives back the part of the worst-case space that was not used; the unwritten bytes must
        // not stay in the output.
        m_out.truncate(out - m_out.constData());
    }

private:
    // Takes values from 0x80 up, as string() writes ASCII itself, so there is no one-byte case.
    // The last continuation byte is common to all lengths: U+00E9 gives C3 and then A9.
    static char* utf8(char* out, char32_t c)
    {
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (c & 0x3F));
        return out;
    }

    // Always writes six bytes, the most that string() reserves for one code unit.
    static char* escape(char* out, char16_t unit)
    {
        const char text[6] = { '\\', 'u', lowerHexDigits[(unit >> 12) & 0xF], lowerHexDigits[(unit >> 8) & 0xF],
            lowerHexDigits[(unit >> 4) & 0xF], lowerHexDigits[unit & 0xF] };
        std::memcpy(out, text, 6);
        return out + 6;
    }

    QByteArray m_out;
    // Whether a comma is due before the next key or element.
    bool m_needsComma = false;
};

// Leaves out identity, parent path and modification time when the record has none; readRecord()
// requires all the other keys written here.
void writeRecord(Writer& w, const FileRecord& r)
{
    w.open('{');
    w.key("id");
    w.uuid(r.id);
    if (r.identity) {
        w.key("identity");
        w.open('{');
        w.key("device");
        w.integer(r.identity->device);
        w.key("inode");
        w.integer(r.identity->inode);
        w.close('}');
    }
    if (r.parentPath) {
        w.key("parentPath");
        w.string(*r.parentPath);
    }
    w.key("path");
    w.string(r.path);
    w.key("name");
    w.string(r.name);
    w.key("kind");
    // Kind and risk are stored as their enum numbers, so renumbering either enum would change the
    // meaning of snapshots already saved.
    w.integer(int(r.kind));
    w.key("logicalBytes");
    w.integer(r.logicalBytes);
    w.key("allocatedBytes");
    w.integer(r.allocatedBytes);
    w.key("aggregateAllocatedBytes");
    w.integer(r.aggregateAllocatedBytes);
    if (r.modifiedAt) {
        w.key("modifiedAt");
        w.fileTime(*r.modifiedAt);
    }
    w.key("fileExtension");
    w.string(r.fileExtension);
    w.key("isHidden");
    w.boolean(r.isHidden);
    w.key("isCloudPlaceholder");
    w.boolean(r.isCloudPlaceholder);
    w.key("isHardLinkDuplicate");
    w.boolean(r.isHardLinkDuplicate);
    w.key("risk");
    w.integer(int(r.risk));
    w.close('}');
}

// Reader ------------------------------------------------------------------------------------

// A pull reader for the snapshot's JSON; it keeps lone surrogate escapes, which general JSON
// libraries refuse, and reads 64-bit integers exactly.
class Reader {
public:
    // Keeps pointers into the given bytes, which must stay alive and unchanged while the reader is
    // used.
    explicit Reader(QByteArrayView json) : m_begin(json.data()), m_p(json.data()), m_end(json.data() + json.size()) { }

    // Empty while nothing has failed; decode() takes its verdict from this.
    QString error;

    // Keeps the first message, which comes from where the reading broke, not from the callers that
    // fail in its wake. Returns false so that a caller can return the call itself.
    bool fail(const QString& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    void whitespace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool atEnd()
    {
        whitespace();
        return m_p == m_end;
    }

    // Skips whitespace but leaves the character itself unread.
    bool peek(char c)
    {
        whitespace();
        return m_p < m_end && *m_p == c;
    }

    bool expect(char c)
    {
        if (!peek(c))
            return fail(QStringLiteral("Expected '%1' at byte %2.").arg(QChar(c)).arg(offset()));
        ++m_p;
        return true;
    }

    // Moves on only when it matches, so a caller can go on to read another type at the same place.
    bool null()
    {
        whitespace();
        if (m_end - m_p >= 4 && QByteArrayView(m_p, 4) == "null") {
            m_p += 4;
            return true;
        }
        return false;
    }

    // Calls `member(key)` for each key with the reader at its value; the callback reads the
    // value (or skips it) and returns false to stop.
    template <typename Member>
    bool object(Member&& member)
    {
        if (!expect('{'))
            return false;
        if (peek('}')) {
            ++m_p;
            return true;
        }
        for (;;) {
            QByteArrayView name;
            if (!key(name) || !expect(':') || !member(name))
                return false;
            // After a comma the loop insists on another key, so a trailing comma as in {"a":1,} is
            // refused at the brace.
            if (peek(',')) {
                ++m_p;
                continue;
            }
            return expect('}');
        }
    }

    template <typename Element>
    bool array(Element&& element)
    {
        if (!expect('['))
            return false;
        if (peek(']')) {
            ++m_p;
            return true;
        }
        for (;;) {
            // The element callback has to consume exactly one value, otherwise the test for a
            // comma or bracket below looks at the wrong byte.
            if (!element())
                return false;
            if (peek(',')) {
                ++m_p;
                continue;
            }
            return expect(']');
        }
    }

    bool string(QString& out)
    {
        if (!expect('"'))
            return fail(QStringLiteral("Expected a string at byte %1.").arg(offset()));
        const char* start = m_p;
        // Fast path: text of plain ASCII up to the closing quote is copied in one go. An escape, a
        // control character or a byte from 0x80 up ends it.
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"' || c == '\\' || c >= 0x80 || c < 0x20)
                break;
            ++m_p;
        }
        if (m_p < m_end && *m_p == '"') {
            out = QString::fromLatin1(start, m_p - start);
            ++m_p;
            return true;
        }
        // Keeps what the fast path has passed and goes on from the byte that stopped it.
        out = QString::fromLatin1(start, m_p - start);
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return fail(QStringLiteral("Control character in a string at byte %1.").arg(offset()));
            if (c == '\\') {
                if (!escape(out))
                    return false;
                continue;
            }
            const char* run = m_p;
            // Stops only at ASCII bytes, so a multi-byte character is never split between two
            // conversions. The cast matters where char is signed: a byte such as 0xC3 would be
            // negative there and pass for a control character.
            while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
                ++m_p;
            out.append(StoragePath::fromBytes(QByteArrayView(run, m_p - run)));
        }
        return fail(QStringLiteral("Unterminated string."));
    }

    template <typename Integer>
    bool integer(Integer& out)
    {
        whitespace();
        const auto result = std::from_chars(m_p, m_end, out);
        // Values too large for the type fail through the error code. A fraction or exponent is
        // refused here, as "12.5" would otherwise read as 12 and leave ".5" behind.
        if (result.ec != std::errc() || (result.ptr < m_end && (*result.ptr == '.' || *result.ptr == 'e' || *result.ptr == 'E')))
            return fail(QStringLiteral("Expected an integer at byte %1.").arg(offset()));
        m_p = result.ptr;
        return true;
    }

    bool number(double& out)
    {
        whitespace();
        const auto result = std::from_chars(m_p, m_end, out);
        // from_chars also accepts "inf" and "nan", which JSON does not have.
        if (result.ec != std::errc() || !std::isfinite(out))
            return fail(QStringLiteral("Expected a number at byte %1.").arg(offset()));
        m_p = result.ptr;
        return true;
    }

    // A plain decimal is read exactly to the nanosecond; any other number as a double.
    bool fileTime(std::optional<FileTime>& out)
    {
        whitespace();
        const bool negative = m_p < m_end && *m_p == '-';
        // A separate cursor: the reader's own position stays at the start of the number until the
        // plain form is accepted, so the fallback can read it again from there.
        const char* p = m_p + (negative ? 1 : 0);
        quint64 whole = 0;
        const auto result = std::from_chars(p, m_end, whole);
        if (result.ec == std::errc() && p < m_end && *p >= '0' && *p <= '9') {
            p = result.ptr;
            qint64 nanoseconds = 0;
            bool plain = true;
            if (p < m_end && *p == '.') {
                const char* first = ++p;
                int digits = 0;
                for (; p < m_end && *p >= '0' && *p <= '9'; ++p) {
                    // Digits after the ninth are passed over, not rounded: ".1234567899" gives
                    // 123,456,789 ns.
                    if (digits < 9) {
                        nanoseconds = nanoseconds * 10 + (*p - '0');
                        ++digits;
                    }
                }
                plain = p != first;
                // Scales a short fraction up to nanoseconds: ".75" has been read as 75 and becomes
                // 750,000,000.
                for (; digits < 9; ++digits)
                    nanoseconds *= 10;
            }
            plain = plain && !(p < m_end && (*p == 'e' || *p == 'E'));
            if (plain) {
                // Tested while still unsigned, before the conversion and negation below, which a
                // huge value would not survive.
                if (whole > quint64(FileTime::secondsLimit))
                    return fail(QStringLiteral("A date is out of range."));
                qint64 seconds = negative ? -qint64(whole) : qint64(whole);
                // Reverses the writer's step: "-1.75" arrives as 1 and 750,000,000 ns and becomes
                // second -2 plus 250,000,000 ns.
                if (negative && nanoseconds > 0) {
                    seconds -= 1;
                    nanoseconds = 1'000'000'000 - nanoseconds;
                }
                const FileTime time(seconds + qint64(referenceEpochOffset), qint32(nanoseconds));
                if (!time.isValid())
                    return fail(QStringLiteral("A date is out of range."));
                m_p = p;
                out = time;
                return true;
            }
        }
        // Exponents, and whole parts too long for 64 bits, end up here; this way keeps whole
        // microseconds only.
        double seconds = 0;
        if (!number(seconds))
            return false;
        out = fileTimeFromReferenceSeconds(seconds);
        return out.has_value() || fail(QStringLiteral("A date is out of range."));
    }

    bool boolean(bool& out)
    {
        whitespace();
        if (m_end - m_p >= 4 && QByteArrayView(m_p, 4) == "true") {
            m_p += 4;
            out = true;
            return true;
        }
        if (m_end - m_p >= 5 && QByteArrayView(m_p, 5) == "false") {
            m_p += 5;
            out = false;
            return true;
        }
        return fail(QStringLiteral("Expected true or false at byte %1.").arg(offset()));
    }

    // Reads a value of any type and drops it. Since it goes through the normal readers, malformed
    // JSON under an unknown key still fails.
    bool skip()
    {
        whitespace();
        if (m_p == m_end)
            return fail(QStringLiteral("Unexpected end of data."));
        switch (*m_p) {
        case '{':
            return object([this](QByteArrayView) { return skip(); });
        case '[':
            return array([this] { return skip(); });
        case '"': {
            QString ignored;
            return string(ignored);
        }
        case 't':
        case 'f': {
            bool ignored;
            return boolean(ignored);
        }
        case 'n':
            return null() || fail(QStringLiteral("Unexpected value at byte %1.").arg(offset()));
        // Whatever starts none of the other types has to be a number.
        default: {
            double ignored;
            return number(ignored);
        }
        }
    }

private:
    qsizetype offset() const { return m_p - m_begin; }

    // Keys are plain ASCII in practice; an escaped key is decoded into a buffer.
    bool key(QByteArrayView& out)
    {
        if (!expect('"'))
            return false;
        const char* start = m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        if (m_p < m_end && *m_p == '"') {
            // Points straight into the input, so an ordinary key costs no allocation.
            out = QByteArrayView(start, m_p - start);
            ++m_p;
            return true;
        }
        // Goes back to the opening quote, which string() expects to read itself.
        m_p = start - 1;
        QString decoded;
        if (!string(decoded))
            return false;
        m_keyBuffer = decoded.toUtf8();
        out = m_keyBuffer;
        return true;
    }

    bool escape(QString& out)
    {
        // The position is still on the backslash, so two bytes are needed for it and the letter
        // after it.
        if (m_end - m_p < 2)
            return fail(QStringLiteral("Unterminated escape."));
        const char c = m_p[1];
        m_p += 2;
        switch (c) {
        case '"': out.append(u'"'); return true;
        case '\\': out.append(u'\\'); return true;
        case '/': out.append(u'/'); return true;
        case 'b': out.append(u'\b'); return true;
        case 'f': out.append(u'\f'); return true;
        case 'n': out.append(u'\n'); return true;
        case 'r': out.append(u'\r'); return true;
        case 't': out.append(u'\t'); return true;
        case 'u': {
            if (m_end - m_p < 4)
                return fail(QStringLiteral("Short unicode escape."));
            unsigned value = 0;
            const auto result = std::from_chars(m_p, m_p + 4, value, 16);
            // All four digits must have been used: "00g1" stops at the g and is refused.
            if (result.ptr != m_p + 4)
                return fail(QStringLiteral("Bad unicode escape."));
            m_p += 4;
            out.append(QChar(char16_t(value)));
            return true;
        }
        default:
            return fail(QStringLiteral("Bad escape."));
        }
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    // Backs the view returned for an escaped key. The next escaped key overwrites it, so callbacks
    // compare the key before they read nested objects.
    QByteArray m_keyBuffer;
};

// Fills the record in place and then checks it as a whole. The table is shared by all records of
// one decoding and maps a text to itself, so that equal paths and extensions use one buffer.
bool readRecord(Reader& in, FileRecord& r, QHash<QString, QString>& shared)
{
    enum : quint32 {
        // One bit per required key. Identity, parent path and modification time have none, since
        // the writer omits them when absent.
        idBit = 1 << 0, pathBit = 1 << 1, nameBit = 1 << 2, kindBit = 1 << 3, logicalBit = 1 << 4,
        allocatedBit = 1 << 5, aggregateBit = 1 << 6, extensionBit = 1 << 7, hiddenBit = 1 << 8,
        cloudBit = 1 << 9, duplicateBit = 1 << 10, riskBit = 1 << 11, allBits = (1 << 12) - 1,
    };
    quint32 seen = 0;
    const bool ok = in.object([&](QByteArrayView key) -> bool {
        if (key == "id") {
            QString text;
            if (!in.string(text))
                return false;
            r.id = QUuid::fromString(text);
            // An unreadable text also yields the null id, so the text itself tells a bad id from a
            // written null one.
            if (r.id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
                return in.fail(QStringLiteral("Bad record id \"%1\".").arg(text));
            seen |= idBit;
            return true;
        }
        if (key == "identity") {
            if (in.null()) {
                r.identity.reset();
                return true;
            }
            FileIdentity identity;
            quint32 parts = 0;
            if (!in.object([&](QByteArrayView field) -> bool {
                    if (field == "device")
                        return (parts |= 1, in.integer(identity.device));
                    if (field == "inode")
                        return (parts |= 2, in.integer(identity.inode));
                    return in.skip();
                }))
                return false;
            // Bit 1 for the device and bit 2 for the inode: half an identity is an error, not a
            // missing one.
            if (parts != 3)
                return in.fail(QStringLiteral("An identity lacks its device or inode."));
            r.identity = identity;
            return true;
        }
        if (key == "parentPath") {
            if (in.null()) {
                r.parentPath.reset();
                return true;
            }
            QString text;
            if (!in.string(text))
                return false;
            // Children share their parent's path text instead of holding a copy each.
            const auto found = shared.constFind(text);
            // A parent stored after its child is not in the table yet; the child then keeps the
            // text just read.
            r.parentPath = found == shared.constEnd() ? text : *found;
            return true;
        }
        if (key == "path")
            return (seen |= pathBit, in.string(r.path));
        if (key == "name")
            return (seen |= nameBit, in.string(r.name));
        if (key == "kind" || key == "risk") {
            // Read as a wide integer and mapped afterwards, so that an unknown number becomes an
            // error and not an enum value without meaning.
            qint64 raw = 0;
            if (!in.integer(raw))
                return false;
            if (key == "kind") {
                const auto kind = fileKindFromRaw(raw);
                if (!kind)
                    return in.fail(QStringLiteral("Unknown kind %1.").arg(raw));
                r.kind = *kind;
                seen |= kindBit;
            } else {
                const auto risk = riskLevelFromRaw(raw);
                if (!risk)
                    return in.fail(QStringLiteral("Unknown risk %1.").arg(raw));
                r.risk = *risk;
                seen |= riskBit;
            }
            return true;
        }
        if (key == "logicalBytes")
            return (seen |= logicalBit, in.integer(r.logicalBytes));
        if (key == "allocatedBytes")
            return (seen |= allocatedBit, in.integer(r.allocatedBytes));
        if (key == "aggregateAllocatedBytes")
            return (seen |= aggregateBit, in.integer(r.aggregateAllocatedBytes));
        if (key == "modifiedAt") {
            if (in.null()) {
                r.modifiedAt.reset();
                return true;
            }
            return in.fileTime(r.modifiedAt);
        }
        if (key == "fileExtension") {
            QString text;
            if (!in.string(text))
                return false;
            const auto found = shared.constFind(text);
            // The first record with an extension enters it, and later ones take the stored string
            // and share its text.
            r.fileExtension = found == shared.constEnd() ? *shared.insert(text, text) : *found;
            seen |= extensionBit;
            return true;
        }
        if (key == "isHidden")
            return (seen |= hiddenBit, in.boolean(r.isHidden));
        if (key == "isCloudPlaceholder")
            return (seen |= cloudBit, in.boolean(r.isCloudPlaceholder));
        if (key == "isHardLinkDuplicate")
            return (seen |= duplicateBit, in.boolean(r.isHardLinkDuplicate));
        return in.skip();
    });
    if (!ok)
        return false;
    if (seen != allBits)
        return in.fail(QStringLiteral("A record lacks a required key."));
    // Sizes are added up and subtracted when items are removed: a negative one would break that.
    if (r.logicalBytes < 0 || r.allocatedBytes < 0 || r.aggregateAllocatedBytes < 0)
        return in.fail(QStringLiteral("The record \"%1\" has a negative size.").arg(r.path));
    if (!r.path.startsWith(u'/'))
        return in.fail(QStringLiteral("The record path \"%1\" is not absolute.").arg(r.path));
    // A stated parent must be the one the path implies, because child lists are built from
    // parentPath alone. A record without a parent counts as a root.
    if (r.parentPath && *r.parentPath != StoragePath::parent(r.path))
        return in.fail(QStringLiteral("The record \"%1\" names \"%2\" as its parent.").arg(r.path, *r.parentPath));
    // Entered only once the record has passed its checks, ready for the children that follow.
    if (r.isContainer())
        shared.insert(r.path, r.path);
    return true;
}

bool readScope(Reader& in, std::optional<ScanScope>& scope)
{
    QString root, displayName, volume;
    quint32 seen = 0;
    if (!in.object([&](QByteArrayView key) -> bool {
            if (key == "root")
                return (seen |= 1, in.string(root));
            if (key == "displayName")
                return (seen |= 2, in.string(displayName));
            if (key == "volumeIdentifier")
                return (seen |= 4, in.string(volume));
            return in.skip();
        }))
        return false;
    // The sum of the three bits 1, 2 and 4, so every key was there.
    if (seen != 7)
        return in.fail(QStringLiteral("The scope lacks a required key."));
    // The root is stored as a file URL, unlike the record paths, which are plain text.
    const std::optional<QString> rootPath = StoragePath::fromFileUrl(root);
    if (!rootPath)
        return in.fail(QStringLiteral("The scope root \"%1\" is not a file URL.").arg(root));
    scope = ScanScope(*rootPath, displayName, volume);
    return true;
}

bool readIssue(Reader& in, QList<ScanIssue>& issues)
{
    ScanIssue issue;
    quint32 seen = 0;
    if (!in.object([&](QByteArrayView key) -> bool {
            if (key == "path")
                return (seen |= 1, in.string(issue.path));
            if (key == "message")
                return (seen |= 2, in.string(issue.message));
            return in.skip();
        }))
        return false;
    if (seen != 3)
        return in.fail(QStringLiteral("An issue lacks its path or message."));
    issues.append(std::move(issue));
    return true;
}

// For the scan's own start and end, which are kept to the millisecond, unlike the file times of
// the records.
bool readDate(Reader& in, QDateTime& date)
{
    double seconds = 0;
    if (!in.number(seconds))
        return false;
    const auto value = fromReferenceSeconds(seconds);
    if (!value)
        return in.fail(QStringLiteral("A date is out of range."));
    date = *value;
    return true;
}

} // namespace

double referenceSeconds(const QDateTime& date)
{
    // One and a half seconds into 2001 is 978,307,201,500 ms, which gives 1.5.
    return double(date.toMSecsSinceEpoch()) / 1000.0 - referenceEpochOffset;
}

std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond, because the double may lie slightly below the value that
    // was written and cutting it off would lose one.
    const double msecs = std::round((seconds + referenceEpochOffset) * 1000.0);
    constexpr double limit = 8.0e15; // about 250,000 years either side
    // Has to come before the cast, as converting a double that does not fit a 64-bit integer is
    // undefined.
    if (!std::isfinite(msecs) || std::abs(msecs) > limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
}

// Rounds to what a double can hold; the writer's fileTime() keeps the full nanoseconds.
double referenceSeconds(const FileTime& time)
{
    return double(time.seconds - qint64(referenceEpochOffset)) + double(time.nanoseconds) / 1e9;
}

std::optional<FileTime> fileTimeFromReferenceSeconds(double seconds)
{
    // The limit is lowered by the offset, so that adding the offset back at the end cannot exceed
    // the limit of FileTime.
    if (!std::isfinite(seconds) || std::abs(seconds) > double(FileTime::secondsLimit - qint64(referenceEpochOffset)))
        return std::nullopt;
    // Rounds down also below zero, so the fraction is never negative: -1.75 splits into -2 and
    // 0.25.
    double whole = std::floor(seconds);
    // A double of seconds since 2001 resolves a tenth of a microsecond: keep whole microseconds.
    qint64 nanoseconds = qint64(std::llround((seconds - whole) * 1e6)) * 1000;
    // Rounding can fill up the second: a fraction of 0.9999999 becomes 1,000,000 microseconds,
    // which is carried over as one whole second.
    if (nanoseconds >= 1'000'000'000) {
        whole += 1;
        nanoseconds -= 1'000'000'000;
    }
    return FileTime(qint64(whole) + qint64(referenceEpochOffset), qint32(nanoseconds));
}

QByteArray encode(const ScanSnapshot& snapshot)
{
    // An estimate for the first allocation and not a limit: 1,000 records reserve 361,024 bytes.
    constexpr qsizetype bytesPerRecord = 360;
    Writer w(snapshot.records().size() * bytesPerRecord + 1024);
    w.open('{');
    w.key("id");
    w.uuid(snapshot.id());
    w.key("scope");
    w.open('{');
    w.key("root");
    w.string(StoragePath::toFileUrl(snapshot.scope().root));
    w.key("displayName");
    w.string(snapshot.scope().displayName);
    w.key("volumeIdentifier");
    w.string(snapshot.scope().volumeIdentifier);
    w.close('}');
    w.key("startedAt");
    w.number(referenceSeconds(snapshot.startedAt()));
    w.key("completedAt");
    w.number(referenceSeconds(snapshot.completedAt()));
    w.key("records");
    w.open('[');
    // Keeps the stored order, which decides between records of equal size and between records with
    // the same path.
    for (const FileRecord& record : snapshot.records()) {
        w.separate();
        writeRecord(w, record);
    }
    w.close(']');
    w.key("issues");
    w.open('[');
    for (const ScanIssue& issue : snapshot.issues()) {
        w.separate();
        w.open('{');
        w.key("path");
        w.string(issue.path);
        w.key("message");
        w.string(issue.message);
        w.close('}');
    }
    w.close(']');
    w.close('}');
    return w.take();
}

std::expected<ScanSnapshot, QString> decode(QByteArrayView json)
{
    Reader in(json);
    QUuid id;
    std::optional<ScanScope> scope;
    QDateTime startedAt, completedAt;
    QList<FileRecord> records;
    QList<ScanIssue> issues;
    QHash<QString, QString> shared;
    quint32 seen = 0;
    const bool ok = in.object([&](QByteArrayView key) -> bool {
        if (key == "id") {
            QString text;
            if (!in.string(text))
                return false;
            id = QUuid::fromString(text);
            // Unlike a record, a snapshot may not have the null id, since its id is all that
            // equality looks at.
            return (seen |= 1, !id.isNull() || in.fail(QStringLiteral("Bad snapshot id \"%1\".").arg(text)));
        }
        if (key == "scope")
            return (seen |= 2, readScope(in, scope));
        if (key == "startedAt")
            return (seen |= 4, readDate(in, startedAt));
        if (key == "completedAt")
            return (seen |= 8, readDate(in, completedAt));
        if (key == "records") {
            seen |= 16;
            return in.array([&] {
                // Appended first and filled in place, which saves a move. A record that fails
                // halfway stays in the list, but the list is then discarded with the error.
                records.emplace_back();
                return readRecord(in, records.last(), shared);
            });
        }
        if (key == "issues") {
            seen |= 32;
            return in.array([&] { return readIssue(in, issues); });
        }
        return in.skip();
    });
    // Whitespace may follow the closing brace, anything else is an error. Both checks only set the
    // message, which the test below turns into the result.
    if (ok && !in.atEnd())
        in.fail(QStringLiteral("Data follows the snapshot."));
    else if (ok && seen != 63)
        in.fail(QStringLiteral("The snapshot lacks a required key."));
    if (!in.error.isEmpty())
        return std::unexpected(in.error);
    // Frees the table before the snapshot is built; the texts live on in the records that share
    // them.
    shared = {};
    // The scope is certain to be set here: its bit was seen, and readScope() succeeds only after
    // filling it.
    return ScanSnapshot(id, std::move(*scope), startedAt, completedAt, std::move(records), std::move(issues));
}

} // namespace SnapshotJson
