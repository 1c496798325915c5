/*
 * Turns the asynchronous answers of an X11SelectionReader into calls that return at once.
 * Callbacks on the reader's thread post targets and content to this object's thread, where
 * takeTargets() and takeContent() store them for the current generation. The public getters go
 * through read(), which either answers from that store or notes the target as missing;
 * requestMissing() then sends the noted reads, and a later call finds the result. Apart from the
 * set of targets to decode, which a mutex guards, the stored state is touched on this object's
 * thread alone.
 */
#include "Platform/Clipboard/X11ClipboardReader.h"

#include "Platform/Clipboard/ClipboardDecoding.h"

using namespace ClipboardDecoding;

namespace {

constexpr const char* uriListTarget = "text/uri-list";
constexpr const char* pngTarget = "image/png";
const QString plainTextType = QStringLiteral("text/plain");

// Text targets in order of preference, with how their bytes are encoded.
struct TextTarget {
    const char* name;
    bool utf8;
};
// The first entry that the owner offers wins, both in text() and in the text/plain fallback of
// data(), so the order matters: STRING comes last because Latin-1 can't hold most scripts.
constexpr TextTarget textTargets[] = {
    { "UTF8_STRING", true },
    { "text/plain;charset=utf-8", true },
    { "text/plain", true },
    { "STRING", false }, // ISO 8859-1 by definition
};

// The pointer leads into the constant table, so it stays valid; null means the target is not text.
const TextTarget* textTarget(const QByteArray& name)
{
    for (const TextTarget& target : textTargets) {
        if (name == target.name)
            return &target;
    }
    return nullptr;
}

QString decodedText(const TextTarget& target, QByteArray raw)
{
    // Some owners count a C string's terminator in the value.
    while (raw.endsWith('\0'))
        raw.chop(1);
    return target.utf8 ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

// Targets that are part of the selection protocol, not content.
bool isProtocolTarget(const QByteArray& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS"
        || name == "DELETE";
}

} // namespace

X11ClipboardReader::X11ClipboardReader(X11SelectionReader::Limits limits, QObject* parent)
    : X11ClipboardReader(X11SelectionSource {}, limits, parent)
{
}

// Until the first targets arrive, `m_targets` holds `unavailable`, so the getters report that the
// answer is unknown instead of an empty clipboard.
X11ClipboardReader::X11ClipboardReader(X11SelectionSource source, X11SelectionReader::Limits limits, QObject* parent)
    : QObject(parent)
    , m_targets(std::unexpected(ClipboardReadError::unavailable))
{
    X11SelectionReader::Callbacks callbacks;
    // Both run on the reader's thread: hand the result to this object's thread.
    callbacks.targetsRead = [this](X11SelectionReader::Targets targets) {
        QMetaObject::invokeMethod(
            this, [this, targets = std::move(targets)]() mutable { takeTargets(std::move(targets)); },
            Qt::QueuedConnection);
    };
    callbacks.contentRead = [this](X11SelectionReader::Content content) {
        // Text is decoded here rather than on the thread that asks for it: a huge copy takes a while.
        std::optional<QString> text;
        // Decoding happens just for bytes that arrived and that text() has asked for; a read made
        // through data() alone skips the work.
        if (const TextTarget* target = textTarget(content.target); target && content.bytes && decodes(content.target))
            text = decodedText(*target, *content.bytes);
        QMetaObject::invokeMethod(
            this,
            [this, content = std::move(content), text = std::move(text)]() mutable {
                takeContent(std::move(content), std::move(text));
            },
            Qt::QueuedConnection);
    };
    // Queued after the targets of every change the catching up found, so they are taken first.
    callbacks.synced = [this](std::uint64_t token) {
        QMetaObject::invokeMethod(this, [this, token] { emit synced(token); }, Qt::QueuedConnection);
    };
    m_selection = std::make_unique<X11SelectionReader>(std::move(callbacks), limits, std::move(source));
}

X11ClipboardReader::~X11ClipboardReader()
{
    // Joins the reader's thread while the object is still whole, as its callbacks use `this` and
    // the decode mutex. Calls already queued but not delivered are dropped by Qt along with the
    // object.
    m_selection.reset();
}

bool X11ClipboardReader::isRunning() const
{
    return m_selection->isRunning();
}

void X11ClipboardReader::takeTargets(X11SelectionReader::Targets targets)
{
    m_generation = targets.generation;
    m_targets = std::move(targets.names);
    {
        // The reader's thread looks into this set through decodes(), hence the lock; the other
        // containers here belong to this thread.
        const std::scoped_lock lock(m_decodeMutex);
        m_decodeTargets.clear();
    }
    // Results, notes and pending reads all belong to the previous owner. With `m_inFlight`
    // emptied, late answers for it can't complete a round of the new generation.
    m_reads.clear();
    m_missing.clear();
    m_inFlight.clear();
    ++m_changeCount;
    emit selectionChanged();
}

void X11ClipboardReader::takeContent(X11SelectionReader::Content content, std::optional<QString> text)
{
    // An answer for an older change, or one asked for again in the meantime, changes nothing.
    if (content.generation != m_generation || !m_inFlight.remove(content.target))
        return;
    m_reads.insert(content.target, Read { content.maxBytes, std::move(content.bytes), std::move(text) });
    // One rise for a whole round: with three reads sent, the first two answers are stored silently
    // and the third one announces them together.
    if (!m_inFlight.isEmpty())
        return;
    ++m_changeCount;
    emit contentArrived();
}

void X11ClipboardReader::sync(quint64 token)
{
    m_selection->sync(token);
}

bool X11ClipboardReader::requestMissing()
{
    for (auto it = m_missing.cbegin(); it != m_missing.cend(); ++it) {
        // A target already on its way is not sent twice, even if the new cap is larger. Its note
        // is dropped below, but asking again after the answer notes it anew if the smaller cap was
        // the problem.
        if (m_inFlight.contains(it.key()))
            continue;
        m_inFlight.insert(it.key());
        m_selection->read(m_generation, it.key(), it.value());
    }
    m_missing.clear();
    return !m_inFlight.isEmpty();
}

std::expected<QByteArray, ClipboardReadError> X11ClipboardReader::read(const QByteArray& target, qsizetype maxBytes)
{
    if (!m_targets)
        return std::unexpected(m_targets.error());
    if (const auto it = m_reads.constFind(target); it != m_reads.cend()) {
        // The stored bytes may have been read under a larger cap than this caller's, so the size
        // is checked again.
        if (it->bytes && it->bytes->size() > maxBytes)
            return std::unexpected(ClipboardReadError::tooLarge);
        if (it->bytes)
            return it->bytes;
        // Too large under a smaller cap says nothing about a larger one.
        if (it->bytes.error() != ClipboardReadError::tooLarge || maxBytes <= it->maxBytes)
            return it->bytes;
    }
    // A new entry starts at 0 and grows to the largest cap asked for, so one transfer serves
    // callers wanting 100 and 400 bytes.
    qsizetype& cap = m_missing[target];
    cap = std::max(cap, maxBytes);
    return std::unexpected(ClipboardReadError::unavailable);
}

bool X11ClipboardReader::decodes(const QByteArray& target)
{
    const std::scoped_lock lock(m_decodeMutex);
    return m_decodeTargets.contains(target);
}

bool X11ClipboardReader::offers(const char* target) const
{
    return m_targets && m_targets->contains(QByteArray(target));
}

std::expected<QStringList, ClipboardReadError> X11ClipboardReader::types()
{
    if (!m_targets)
        return std::unexpected(m_targets.error());
    QStringList types;
    for (const QByteArray& name : *m_targets) {
        if (isProtocolTarget(name))
            continue;
        // Several text targets collapse into one type: TARGETS, UTF8_STRING, STRING and image/png
        // give text/plain and image/png, in the owner's order.
        const QString type = name == "UTF8_STRING" || name == "STRING" ? plainTextType : QString::fromUtf8(name);
        if (!types.contains(type))
            types.append(type);
    }
    return types;
}

std::expected<QByteArray, ClipboardReadError> X11ClipboardReader::data(const QString& type, qsizetype maxBytes)
{
    if (!m_targets)
        return std::unexpected(m_targets.error());
    const QByteArray target = type.toUtf8();
    if (m_targets->contains(target))
        return read(target, maxBytes);
    // Reached when the owner has no literal text/plain target. Since types() reports UTF8_STRING
    // and STRING under that name, asking for it has to lead back to one of them.
    if (type == plainTextType) {
        for (const TextTarget& text : textTargets) {
            if (offers(text.name))
                return read(text.name, maxBytes);
        }
    }
    return QByteArray(); // not offered
}

std::expected<QList<QUrl>, ClipboardReadError> X11ClipboardReader::fileURLs(qsizetype maxBytes)
{
    if (!m_targets)
        return std::unexpected(m_targets.error());
    if (!offers(uriListTarget))
        return QList<QUrl>();
    const auto list = read(uriListTarget, maxBytes);
    if (!list)
        return std::unexpected(list.error());
    return localFiles(*list);
}

std::expected<std::optional<ClipboardImage>, ClipboardReadError> X11ClipboardReader::image(qsizetype maxBytes)
{
    if (!m_targets)
        return std::unexpected(m_targets.error());
    // PNG is stored as it came; other encodings are decoded once and written as PNG.
    if (offers(pngTarget)) {
        const auto png = read(pngTarget, maxBytes);
        if (!png)
            return std::unexpected(png.error());
        if (auto image = pngImage(*png))
            return image;
    }
    for (const QByteArray& target : *m_targets) {
        if (!target.startsWith("image/") || target == pngTarget)
            continue;
        // An encoding that has not arrived ends the call with `unavailable`, so candidates are
        // fetched one at a time: the next is requested once this one has arrived and proved
        // unusable.
        const auto encoded = read(target, maxBytes);
        if (!encoded)
            return std::unexpected(encoded.error());
        if (auto image = convertedImage(*encoded))
            return image;
    }
    return std::optional<ClipboardImage>();
}

std::expected<std::optional<QString>, ClipboardReadError> X11ClipboardReader::text(qsizetype maxBytes)
{
    if (!m_targets)
        return std::unexpected(m_targets.error());
    for (const TextTarget& target : textTargets) {
        if (!offers(target.name))
            continue;
        const QByteArray name(target.name);
        {
            // Marked before the read is noted, so that by the time requestMissing() sends it the
            // reader's thread knows to decode the bytes.
            const std::scoped_lock lock(m_decodeMutex);
            m_decodeTargets.insert(name);
        }
        const auto bytes = read(name, maxBytes);
        if (!bytes)
            return std::unexpected(bytes.error());
        // Decoded on the reader's thread; handed out once, as the text is read once per change.
        const auto it = m_reads.find(name);
        // The local decode covers bytes that came in through data() before text() was asked, and a
        // second call in the same generation, when the prepared text has already been taken.
        const QString text = it != m_reads.end() && it->text ? *std::exchange(it->text, std::nullopt)
                                                             : decodedText(target, *bytes);
        if (text.isEmpty())
            return std::optional<QString>();
        return std::optional<QString>(text);
    }
    return std::optional<QString>();
}
