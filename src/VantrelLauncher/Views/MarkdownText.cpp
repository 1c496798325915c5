#include "VantrelLauncher/Views/MarkdownText.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// White space other than line breaks, as fence lines are trimmed.
bool isInlineSpace(QChar c)
{
    return c.isSpace() && c != u'\n' && c != u'\r';
}

} // namespace

bool MarkdownText::isFenceLine(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && isInlineSpace(line[start]))
        ++start;
    return line.sliced(start).startsWith(QLatin1String("```"));
}

namespace {

// Characters that are written as entities or tags rather than as themselves.
constexpr bool needsEscape(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'' || c == u'\n' || c == u'\r';
}

void appendEscaped(QString& out, QChar c)
{
    switch (c.unicode()) {
    case '&':
        out += QLatin1String("&amp;");
        break;
    case '<':
        out += QLatin1String("&lt;");
        break;
    case '>':
        out += QLatin1String("&gt;");
        break;
    case '"':
        out += QLatin1String("&quot;");
        break;
    case '\'':
        out += QLatin1String("&#39;");
        break;
    case '\n':
        out += QLatin1String("<br/>");
        break;
    case '\r':
        break;
    default:
        out += c;
    }
}

// Copies the runs between characters that need escaping whole, rather than one character at a time.
void appendEscaped(QString& out, QStringView text)
{
    const QChar* const data = text.data();
    const qsizetype n = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!needsEscape(data[i].unicode()))
            continue;
        out.append(data + plain, i - plain);
        appendEscaped(out, data[i]);
        plain = i + 1;
    }
    out.append(data + plain, n - plain);
}

bool isAsciiPunctuation(QChar c)
{
    return (c.unicode() < 128 && c.isPunct()) || QStringView(u"$+<=>^`|~").contains(c);
}

// Characters the inline renderer stops at: the start of some syntax, or one that needs escaping.
constexpr bool isInlineStop(char16_t c)
{
    return needsEscape(c) || c == u'\\' || c == u'`' || c == u'!' || c == u'[' || c == u'*' || c == u'_'
        || c == u'~';
}

// Only these schemes can make a live link; anything else is known dead without parsing it.
bool mayBeLiveLink(QStringView target)
{
    return target.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

// Tags written often, in the string's own encoding so that they are copied rather than converted.
const QString codeStart = QStringLiteral("<code style=\"background-color:#2a2c33\">");
const QString codeEnd = QStringLiteral("</code>");

// Nesting deeper than this is shown as written; it keeps hostile input from recursing far.
constexpr int maxDepth = 16;

// An opening character and the one that closes it, or -1.
struct Pair {
    qsizetype open;
    qsizetype close;
    bool operator<(qsizetype position) const { return open < position; }
};

// A run of backticks.
struct Run {
    qsizetype start;
    qsizetype length;
};

// Every search the renderer makes (the bracket that closes a "[", the ")" that ends a link, the
// backticks that close a code span, the marker that closes an emphasis) is answered from tables
// built in one pass, or remembered once it failed, so a block renders in time linear in its length
// whatever it holds (80 KB of unmatched "**" included). The tables hold only the characters that
// occur, and everything is written into one output string.
class InlineRenderer {
public:
    InlineRenderer(const QString& text, const QString& linkColor) : s(text), linkColor(linkColor)
    {
        const qsizetype n = s.size();
        const QChar* const data = s.constData();
        // Counted first, so that each table is allocated once.
        const qsizetype bracketCount = QStringView(s).count(u'[');
        const qsizetype parenCount = QStringView(s).count(u'(');
        brackets.reserve(bracketCount);
        parens.reserve(parenCount);
        std::vector<qsizetype> openBrackets;
        std::vector<qsizetype> openParens;
        qsizetype escapes = 0;
        qsizetype markers = 0;
        openBrackets.reserve(bracketCount);
        openParens.reserve(parenCount);
        for (qsizetype j = 0; j < n; ++j) {
            switch (data[j].unicode()) {
            case u'\\':
                // An escaped character never opens or closes anything; a line break after it
                // does not end the line for a link either, as the scans below never saw it.
                ++j;
                break;
            case u'[':
                openBrackets.push_back(qsizetype(brackets.size()));
                brackets.push_back({ j, -1 });
                break;
            case u']':
                if (!openBrackets.empty()) {
                    brackets[openBrackets.back()].close = j;
                    openBrackets.pop_back();
                }
                break;
            case u'(':
                openParens.push_back(qsizetype(parens.size()));
                parens.push_back({ j, -1 });
                break;
            case u')':
                if (!openParens.empty()) {
                    parens[openParens.back()].close = j;
                    openParens.pop_back();
                }
                break;
            case u'\n':
                openParens.clear();
                ++escapes;
                break;
            case u'&':
            case u'<':
            case u'>':
            case u'"':
            case u'\'':
                ++escapes;
                break;
            case u'*':
            case u'_':
            case u'~':
                ++markers;
                break;
            default:
                break;
            }
        }
        // Backticks count whether escaped or not.
        for (qsizetype j = QStringView(s).indexOf(u'`'); j >= 0; j = QStringView(s).indexOf(u'`', j)) {
            qsizetype end = j;
            while (end < n && data[end] == u'`')
                ++end;
            runs.push_back({ j, end - j });
            j = end;
        }
        // Sorted by length, and by position within a length. Lengths add up to at most the text's
        // length, so a counting sort does unless one run is longer than there are runs.
        qsizetype longest = 0;
        for (const Run& run : runs)
            longest = std::max(longest, run.length);
        runsByLength.resize(runs.size());
        if (longest <= qsizetype(runs.size())) {
            std::vector<qsizetype> next(longest + 2, 0);
            for (const Run& run : runs)
                ++next[run.length + 1];
            for (qsizetype length = 1; length <= longest; ++length)
                next[length + 1] += next[length];
            for (const Run& run : runs)
                runsByLength[next[run.length]++] = { run.length, run.start };
        } else {
            std::transform(runs.cbegin(), runs.cend(), runsByLength.begin(),
                           [](const Run& run) { return std::pair(run.length, run.start); });
            std::sort(runsByLength.begin(), runsByLength.end());
        }
        if (!linkColor.isEmpty()) {
            linkStyle = QLatin1String("\" style=\"color:");
            appendEscaped(linkStyle, linkColor);
            linkStyle += QLatin1String("; text-decoration:none");
        }
        qsizetype links = 0;
        for (const Pair& bracket : brackets)
            links += bracket.close >= 0 && closing(parens, bracket.close + 1, n) >= 0;
        estimatedSize = n + 5 * escapes + 2 * markers + 24 * qsizetype(runs.size()) + (100 + linkStyle.size()) * links;
    }

    // About what the whole text renders to: room made once is cheaper than growing large strings.
    qsizetype estimatedSize = 0;

    void render(qsizetype from, qsizetype to, int depth, QString& out)
    {
        const QChar* const data = s.constData();
        qsizetype i = from;
        while (i < to) {
            qsizetype plain = i;
            while (plain < to && !isInlineStop(data[plain].unicode()))
                ++plain;
            if (plain > i) {
                out.append(data + i, plain - i);
                i = plain;
                if (i >= to)
                    break;
            }
            const QChar c = data[i];
            if (c == u'\\' && i + 1 < to && isAsciiPunctuation(data[i + 1])) {
                appendEscaped(out, data[i + 1]);
                i += 2;
            } else if (c == u'`') {
                i = codeSpan(i, to, out);
            } else if (c == u'!' && i + 1 < to && data[i + 1] == u'[') {
                i = link(i + 1, to, depth, out, true);
            } else if (c == u'[') {
                i = link(i, to, depth, out, false);
            } else if (c == u'<') {
                i = autolink(i, to, out);
            } else if (c == u'*' || c == u'_' || c == u'~') {
                i = emphasis(i, to, depth, out);
            } else {
                appendEscaped(out, c);
                ++i;
            }
        }
    }

private:
    qsizetype runLength(qsizetype i, qsizetype to, QChar c) const
    {
        qsizetype n = 0;
        while (i + n < to && s[i + n] == c)
            ++n;
        return n;
    }

    // Where the run of backticks holding position `i` starts.
    qsizetype runStart(qsizetype i) const
    {
        const auto next = std::upper_bound(runs.cbegin(), runs.cend(), i,
                                           [](qsizetype position, const Run& run) { return position < run.start; });
        return std::prev(next)->start;
    }

    // Where the run of exactly `length` backticks (as far as `to`) after `after` starts; -1 when
    // none does before `to`. Runs are whole runs of the text, except one that `to` cuts short.
    qsizetype matchingRun(qsizetype after, qsizetype length, qsizetype to) const
    {
        qsizetype found = -1;
        const auto next = std::lower_bound(runsByLength.cbegin(), runsByLength.cend(), std::pair(length, after));
        if (next != runsByLength.cend() && next->first == length && next->second + length <= to)
            found = next->second;
        if (to > after && s[to - 1] == u'`') {
            const qsizetype cut = runStart(to - 1);
            if (cut >= after && to - cut == length && (found < 0 || cut < found))
                found = cut;
        }
        return found;
    }

    // A run of backticks, then the text up to a run of the same length.
    qsizetype codeSpan(qsizetype i, qsizetype to, QString& out)
    {
        const qsizetype n = runLength(i, to, u'`');
        if (const qsizetype j = matchingRun(i + n, n, to); j >= 0) {
            // Line breaks inside show as spaces; one space on each side is dropped when both are
            // there and the code is not all spaces.
            QStringView code = QStringView(s).mid(i + n, j - i - n);
            const auto isBlank = [](QChar c) { return c == u' ' || c == u'\n'; };
            if (code.size() >= 2 && isBlank(code.front()) && isBlank(code.back()) && !code.trimmed().isEmpty())
                code = code.mid(1, code.size() - 2);
            out += codeStart;
            qsizetype plain = 0;
            for (qsizetype k = 0; k < code.size(); ++k) {
                if (!needsEscape(code[k].unicode()))
                    continue;
                out.append(code.data() + plain, k - plain);
                if (code[k] == u'\n')
                    out += u' ';
                else
                    appendEscaped(out, code[k]);
                plain = k + 1;
            }
            out.append(code.data() + plain, code.size() - plain);
            out += codeEnd;
            return j + n;
        }
        out.append(QStringView(s).mid(i, n));
        return i + n;
    }

    // What the pair opened at `open` closes at, before `to`, or -1.
    static qsizetype closing(const std::vector<Pair>& pairs, qsizetype open, qsizetype to)
    {
        const auto pair = std::lower_bound(pairs.cbegin(), pairs.cend(), open);
        if (pair == pairs.cend() || pair->open != open)
            return -1;
        return pair->close >= 0 && pair->close < to ? pair->close : -1;
    }

    // "[text](destination "title")", or "![alt](...)" for an image, whose alt text is all it shows.
    qsizetype link(qsizetype open, qsizetype to, int depth, QString& out, bool image)
    {
        const qsizetype start = image ? open - 1 : open;
        // The "]" that closes the "[", skipping escaped brackets and nested pairs.
        const qsizetype close = closing(brackets, open, to);
        if (close < 0 || close + 1 >= to || s[close + 1] != u'(' || depth >= maxDepth) {
            appendEscaped(out, s[start]);
            return start + 1;
        }
        // The destination runs to the ")" that balances the "(" on the same line, with an optional
        // title after a space.
        const qsizetype j = closing(parens, close + 1, to);
        if (j < 0) {
            appendEscaped(out, s[start]);
            return start + 1;
        }
        qsizetype destinationEnd = -1;
        for (qsizetype k = close + 2; k < j; ++k) {
            if (s[k] == u'\\') {
                ++k;
            } else if (s[k].isSpace()) {
                destinationEnd = k;
                break;
            }
        }
        QStringView destination
            = QStringView(s).mid(close + 2, (destinationEnd < 0 ? j : destinationEnd) - close - 2).trimmed();
        if (destination.startsWith(u'<') && destination.endsWith(u'>'))
            destination = destination.mid(1, destination.size() - 2);
        if (image) {
            appendEscaped(out, QStringView(s).mid(open + 1, close - open - 1));
            return j + 1;
        }
        const QByteArray href = liveHref(destination);
        if (!href.isEmpty())
            openAnchor(out, href);
        render(open + 1, close, depth + 1, out);
        if (!href.isEmpty())
            out += QLatin1String("</a>");
        return j + 1;
    }

    // "<https://example.com>" and "<mailto:someone@example.com>".
    qsizetype autolink(qsizetype i, qsizetype to, QString& out)
    {
        // A failed search stops at the next "<", where the next one starts: no text is searched twice.
        qsizetype j = i + 1;
        while (j < to && s[j] != u'>' && s[j] != u'<' && !s[j].isSpace())
            ++j;
        if (j < to && s[j] == u'>' && j > i + 1) {
            const QStringView target = QStringView(s).mid(i + 1, j - i - 1);
            if (const QByteArray href = liveHref(target); !href.isEmpty()) {
                openAnchor(out, href);
                appendEscaped(out, target);
                out += QLatin1String("</a>");
                return j + 1;
            }
        }
        appendEscaped(out, s[i]);
        return i + 1;
    }

    // The encoded address of a link that may be opened, or empty.
    QByteArray liveHref(QStringView target) const
    {
        if (!mayBeLiveLink(target))
            return {};
        const QUrl url(target.toString(), QUrl::StrictMode);
        return MarkdownText::isLiveLink(url) ? url.toEncoded() : QByteArray();
    }

    void openAnchor(QString& out, const QByteArray& href) const
    {
        out += QLatin1String("<a href=\"");
        appendEscaped(out, QString::fromLatin1(href));
        out += linkStyle;
        out += QLatin1String("\">");
    }

    bool isWordCharacter(qsizetype i, qsizetype from, qsizetype to) const
    {
        return i >= from && i < to && s[i].isLetterOrNumber();
    }

    // One step of the search for a closer, from position `j`: the next position it looks at, or
    // -1 when the run at `j` closes, with `closesAt` where the closing markers start.
    qsizetype step(qsizetype j, qsizetype to, QChar marker, qsizetype length, qsizetype openerEnd,
                   qsizetype& closesAt) const
    {
        const QChar c = s[j];
        if (c == u'\\')
            return j + 2;
        if (c == u'`') {
            const qsizetype n = runLength(j, to, u'`');
            const qsizetype k = matchingRun(j + n, n, to);
            return k >= 0 ? k + n : j + n;
        }
        if (c != marker)
            return j + 1;
        const qsizetype m = runLength(j, to, marker);
        const bool afterText = j > openerEnd && !s[j - 1].isSpace();
        const bool intraword = marker == u'_' && isWordCharacter(j + m, 0, to);
        if (m >= length && afterText && !intraword && (marker != u'~' || m == 2)) {
            closesAt = j + m - length;
            return -1;
        }
        return j + m;
    }

    // Where a run of `marker` of at least `length` closes an opener, skipping code spans and
    // escapes; -1 when nothing does. A longer closing run gives its last characters.
    //
    // From any position the search goes on the same way, and the position right after the opener
    // can never close; so a position a failed search passed fails again from there, and each
    // position is searched at most once per marker, length and end (and once more when found).
    qsizetype closer(qsizetype from, qsizetype to, QChar marker, qsizetype length, qsizetype openerEnd)
    {
        // Positions are marked within the range the first search for this key started in.
        FailedScan& failed = failedScans[(quint64(to) << 8) | (quint64(length) << 2)
                                         | (marker == u'*' ? 0 : marker == u'_' ? 1 : 2)];
        if (failed.passed.empty()) {
            failed.base = from;
            failed.passed.assign(std::max<qsizetype>(0, to - from), false);
        }
        const auto mark = [&failed](qsizetype j, bool passed) {
            if (j >= failed.base)
                failed.passed[j - failed.base] = passed;
        };
        qsizetype closesAt = -1;
        for (qsizetype j = from; j < to;) {
            if (j >= failed.base && failed.passed[j - failed.base])
                return -1;
            // Marked as it is passed; a search that succeeds takes its marks back.
            mark(j, true);
            const qsizetype next = step(j, to, marker, length, openerEnd, closesAt);
            if (next < 0) {
                qsizetype ignored;
                for (qsizetype k = from; k != j; k = step(k, to, marker, length, openerEnd, ignored))
                    mark(k, false);
                mark(j, false);
                return closesAt;
            }
            j = next;
        }
        return -1;
    }

    qsizetype emphasis(qsizetype i, qsizetype to, int depth, QString& out)
    {
        const QChar marker = s[i];
        const qsizetype n = runLength(i, to, marker);
        const bool canOpen = i + n < to && !s[i + n].isSpace() && depth < maxDepth
            && !(marker == u'_' && isWordCharacter(i - 1, 0, to));
        // The closing lengths to try, longest first.
        qsizetype lengths[2] = {};
        int tries = 0;
        if (marker == u'~') {
            if (n == 2)
                lengths[tries++] = 2;
        } else if (n >= 2 && n <= 3) {
            lengths[tries++] = 2;
            lengths[tries++] = 1;
        } else if (n == 1) {
            lengths[tries++] = 1;
        }
        for (int t = 0; canOpen && t < tries; ++t) {
            const qsizetype length = lengths[t];
            const qsizetype start = i + length;
            const qsizetype end = closer(i + n, to, marker, length, i + n);
            if (end < 0)
                continue;
            const bool strike = marker == u'~';
            out += QStringView(strike ? u"<s>" : length == 2 ? u"<b>" : u"<i>");
            render(start, end, depth + 1, out);
            out += QStringView(strike ? u"</s>" : length == 2 ? u"</b>" : u"</i>");
            return end + length;
        }
        // Markers need no escaping.
        out.append(QStringView(s).mid(i, n));
        return i + n;
    }

    const QString& s;
    const QString& linkColor;
    QString linkStyle;            // what follows the address in a live link's tag
    std::vector<Pair> brackets;   // every "[" in order, with its "]"
    std::vector<Pair> parens;     // every "(" in order, with its ")" on the same line
    std::vector<Run> runs;        // every run of backticks, in order
    std::vector<std::pair<qsizetype, qsizetype>> runsByLength; // (length, start) of every run, sorted
    struct FailedScan {
        qsizetype base = 0;
        std::vector<bool> passed; // from base on: a failed closer search passed this position
    };
    QHash<quint64, FailedScan> failedScans; // by the search's end, length and marker
};

} // namespace

QList<MarkdownText::Block> MarkdownText::blocks(QStringView text, bool inFence)
{
    QList<Block> result;
    QList<QStringView> collected;
    const auto flush = [&](bool isCode) {
        // The lines joined, without the line breaks at either end.
        qsizetype first = 0;
        qsizetype last = collected.size();
        while (first < last && collected[first].isEmpty())
            ++first;
        while (last > first && collected[last - 1].isEmpty())
            --last;
        QString joined;
        if (first < last) {
            qsizetype size = last - first - 1;
            for (qsizetype index = first; index < last; ++index)
                size += collected[index].size();
            joined.reserve(size);
            for (qsizetype index = first; index < last; ++index) {
                if (index > first)
                    joined += u'\n';
                joined += collected[index];
            }
            // Carriage returns left inside the lines at either end go as well.
            qsizetype start = 0;
            qsizetype end = joined.size();
            while (start < end && (joined[start] == u'\n' || joined[start] == u'\r'))
                ++start;
            while (end > start && (joined[end - 1] == u'\n' || joined[end - 1] == u'\r'))
                --end;
            joined.truncate(end);
            joined.remove(0, start);
        }
        if (!joined.isEmpty())
            result.append(Block { joined, isCode });
        collected.clear();
    };
    for (qsizetype start = 0;;) {
        const qsizetype lineFeed = text.indexOf(u'\n', start);
        QStringView line = text.sliced(start, (lineFeed < 0 ? text.size() : lineFeed) - start);
        // A carriage return before the line feed belongs to the line break.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (isFenceLine(line)) {
            flush(inFence);
            inFence = !inFence;
        } else {
            collected.append(line);
        }
        if (lineFeed < 0)
            break;
        start = lineFeed + 1;
    }
    flush(inFence);
    return result;
}

QString MarkdownText::inlineHtml(const QString& prose, const QString& linkColor)
{
    static constexpr QLatin1String paragraph("<p style=\"white-space:pre-wrap; line-height:125%; margin:0\">");
    static constexpr QLatin1String paragraphEnd("</p>");
    InlineRenderer renderer(prose, linkColor);
    QString out;
    out.reserve(paragraph.size() + renderer.estimatedSize + paragraphEnd.size());
    out += paragraph;
    renderer.render(0, prose.size(), 0, out);
    out += paragraphEnd;
    if (out.capacity() - out.size() > out.size() / 4)
        out.squeeze();
    return out;
}

bool MarkdownText::isLiveLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}
