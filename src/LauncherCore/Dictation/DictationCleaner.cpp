#include "LauncherCore/Dictation/DictationCleaner.h"

#include "LauncherCore/Text/BlankTrimming.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace DictationCleaner {

const QString polishPrompt = QStringLiteral(
    "You clean up dictated text. Fix punctuation and capitalization, remove filler words, stutters and false "
    "starts, and apply the speaker's own corrections (for example \"at 2, no, 3\" becomes \"at 3\"). Keep their "
    "words, tone and language; do not add content or answer questions in the text. Format lists as lists when "
    "the speaker clearly lists items. Reply with only the cleaned text.");

const QStringList& fillers()
{
    static const QStringList words { QStringLiteral("um"), QStringLiteral("umm"), QStringLiteral("uh"),
                                     QStringLiteral("uhh"), QStringLiteral("uhm"), QStringLiteral("erm"),
                                     QStringLiteral("er"), QStringLiteral("hmm"), QStringLiteral("mm"),
                                     QStringLiteral("ah") };
    return words;
}

namespace {

// A dictation is a few sentences and an entry may stand for a long phrase or a signature, so the
// dictionary may make a text ten times as long, and any text up to this many characters.
constexpr qsizetype dictionaryTextFloor = 100'000;
constexpr qsizetype dictionaryGrowthFactor = 10;

// Unicode properties make \b, \s and case folding follow Unicode rather than ASCII.
QRegularExpression pattern(const QString& source)
{
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

// Replaces every non-overlapping match, left to right. The replacement is built by `make` from
// the match, so texts from the user are inserted as they are, never read as a template. Gives up
// (nullopt) as soon as the result would be longer than `limit` characters.
std::optional<QString> replaceWithin(const QString& text, const QRegularExpression& re,
                                     const std::function<QString(const QRegularExpressionMatch&)>& make,
                                     qsizetype limit)
{
    if (!re.isValid())
        return text;
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringView before = QStringView(text).sliced(last, match.capturedStart() - last);
        const QString replacement = make(match);
        if (out.size() + before.size() + replacement.size() > limit)
            return std::nullopt;
        out += before;
        out += replacement;
        last = match.capturedEnd();
    }
    if (out.size() + (text.size() - last) > limit)
        return std::nullopt;
    out += QStringView(text).sliced(last);
    return out;
}

QString replaceAll(const QString& text, const QRegularExpression& re,
                   const std::function<QString(const QRegularExpressionMatch&)>& make)
{
    return *replaceWithin(text, re, make, std::numeric_limits<qsizetype>::max());
}

QString replaceAll(const QString& text, const QString& source, const QString& literal)
{
    return replaceAll(text, pattern(source), [&](const QRegularExpressionMatch&) { return literal; });
}

// The first capture group followed by `suffix`.
QString replaceKeepingGroup(const QString& text, const QString& source, const QString& suffix = QString())
{
    return replaceAll(text, pattern(source),
                      [&](const QRegularExpressionMatch& match) { return match.captured(1) + suffix; });
}

bool isSentenceEndOrComma(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u',';
}

// Each "scratch that" / "delete that" takes itself and the sentence or line before it.
QString applySpokenDeletions(QString text)
{
    const QRegularExpression deletion = pattern(QStringLiteral("(?i)\\b(scratch that|delete that)\\b[,.!?]?"));
    for (;;) {
        const QRegularExpressionMatch match = deletion.match(text);
        if (!match.hasMatch())
            return text;
        const QStringView prefix = QStringView(text).first(match.capturedStart());
        qsizetype end = prefix.size();
        while (end > 0 && (prefix[end - 1].isSpace() || isSentenceEndOrComma(prefix[end - 1])))
            --end;
        QString kept;
        if (end > 0) {
            for (qsizetype i = end - 1; i >= 0; --i) {
                const QChar c = prefix[i];
                if (c == u'.' || c == u'!' || c == u'?' || c == u'\n') {
                    kept = prefix.first(i + 1).toString();
                    break;
                }
            }
        }
        text = kept + u' ' + text.sliced(match.capturedEnd());
    }
}

// Rules whose written form holds their heard form multiply the text with every rule; past the
// limit the rest of the list is left out, and the rule that crossed it is not applied.
QString applyDictionary(QString text, const QList<DictionaryEntry>& dictionary)
{
    const qsizetype limit = dictionaryTextLimit(text.size());
    for (const DictionaryEntry& entry : dictionary) {
        if (!entry.isReplacementRule())
            continue;
        const QRegularExpression rule = pattern(QStringLiteral("(?i)(?<![\\p{L}\\p{N}])")
                                                + QRegularExpression::escape(entry.trimmedHeard())
                                                + QStringLiteral("(?![\\p{L}\\p{N}])"));
        std::optional<QString> replaced
            = replaceWithin(text, rule, [&](const QRegularExpressionMatch&) { return entry.written; }, limit);
        if (!replaced)
            break;
        text = std::move(*replaced);
    }
    return text;
}

QString trimLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = BlankTrimming::trimmedSpacesAndTabs(line).toString();
    return lines.join(u'\n').trimmed();
}

} // namespace

qsizetype dictionaryTextLimit(qsizetype textSize)
{
    return std::max(dictionaryTextFloor, textSize * dictionaryGrowthFactor);
}

QString clean(const QString& text, const QList<DictionaryEntry>& dictionary)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString working = u' ' + trimmed + u' ';

    working = replaceAll(working, QStringLiteral("(?i)\\s*\\bnew paragraph\\b[,.]?\\s*"), QStringLiteral("\n\n"));
    working = replaceAll(working, QStringLiteral("(?i)\\s*\\bnew line\\b[,.]?\\s*"), QStringLiteral("\n"));
    working = replaceAll(working,
                         QStringLiteral("(?i)(?<![\\p{L}'])(?:") + fillers().join(u'|')
                             + QStringLiteral(")(?![\\p{L}'])[,.]?"),
                         QString());
    working = applySpokenDeletions(working);
    working = applyDictionary(working, dictionary);
    working = replaceAll(working, QStringLiteral("[ \\t]+"), QStringLiteral(" "));
    working = replaceKeepingGroup(working, QStringLiteral(" +([,.!?;:])"));
    working = replaceKeepingGroup(working, QStringLiteral("([,;:])(?=[\\p{L}])"), QStringLiteral(" "));
    working = replaceKeepingGroup(working, QStringLiteral(",\\s*([.!?])"));
    working = replaceAll(working, QStringLiteral("^[,.]\\s*"), QString());
    working = trimLines(working);
    working = replaceAll(working, QStringLiteral("^[,;:]\\s*"), QString());
    return capitalizeSentences(working);
}

QString capitalizeSentences(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool capitalizeNext = true;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        start = end;
        const char32_t first = character.size() > 1 && character[0].isHighSurrogate()
            ? QChar::surrogateToUcs4(character[0], character[1])
            : char32_t(character[0].unicode());
        if (capitalizeNext && QChar::isLetter(first)) {
            out += character.toString().toUpper();
            capitalizeNext = false;
            continue;
        }
        out += character;
        if (first == U'.' || first == U'!' || first == U'?' || first == U'\n')
            capitalizeNext = true;
        else if (!QChar::isSpace(first))
            capitalizeNext = false;
    }
    return out;
}

} // namespace DictationCleaner
