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

QString trimmedInline(const QString& line)
{
    qsizetype start = 0, end = line.size();
    while (start < end && isInlineSpace(line[start]))
        ++start;
    while (end > start && isInlineSpace(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

QString trimmedLineBreaks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u'\n' || text[start] == u'\r'))
        ++start;
    while (end > start && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    return text.mid(start, end - start);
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

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        appendEscaped(out, c);
    return out;
}

bool isAsciiPunctuation(QChar c)
{
    return (c.unicode() < 128 && c.isPunct()) || QStringView(u"$+<=>^`|~").contains(c);
}

// Nesting deeper than this is shown as written; it keeps hostile input from recursing far.
constexpr int maxDepth = 16;

// Every search the renderer makes (the bracket that closes a "[", the ")" that ends a link, the
// backticks that close a code span, the end of an autolink, the marker that closes an emphasis)
// is answered from tables built in one pass, or remembered once it failed, so a block renders in
// time linear in its length whatever it holds (80 KB of unmatched "**" included).
class InlineRenderer {
public:
    InlineRenderer(const QString& text, const QString& linkColor) : s(text), linkColor(linkColor)
    {
        const qsizetype n = s.size();
        bracketMatch.assign(n, -1);
        parenMatch.assign(n, -1);
        nextStop.assign(n + 1, n);
        runStart.assign(n, -1);
        std::vector<qsizetype> brackets;
        std::vector<qsizetype> parens;
        for (qsizetype j = 0; j < n; ++j) {
            const QChar c = s[j];
            if (c == u'\\') {
                // An escaped character never opens or closes anything; a line break after it
                // does not end the line for a link either, as the scans below never saw it.
                ++j;
            } else if (c == u'[') {
                brackets.push_back(j);
            } else if (c == u']' && !brackets.empty()) {
                bracketMatch[brackets.back()] = j;
                brackets.pop_back();
            } else if (c == u'(') {
                parens.push_back(j);
            } else if (c == u')' && !parens.empty()) {
                parenMatch[parens.back()] = j;
                parens.pop_back();
            } else if (c == u'\n') {
                parens.clear();
            }
        }
        for (qsizetype j = n - 1; j >= 0; --j) {
            const QChar c = s[j];
            nextStop[j] = (c == u'>' || c == u'<' || c.isSpace()) ? j : nextStop[j + 1];
        }
        for (qsizetype j = 0; j < n;) {
            if (s[j] != u'`') {
                ++j;
                continue;
            }
            qsizetype end = j;
            while (end < n && s[end] == u'`')
                runStart[end++] = j;
            runsOfLength[end - j].push_back(j);
            j = end;
        }
    }

    QString render(qsizetype from, qsizetype to, int depth)
    {
        QString out;
        qsizetype i = from;
        while (i < to) {
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < to && isAsciiPunctuation(s[i + 1])) {
                appendEscaped(out, s[i + 1]);
                i += 2;
            } else if (c == u'`') {
                i = codeSpan(i, to, out);
            } else if (c == u'!' && i + 1 < to && s[i + 1] == u'[') {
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
        return out;
    }

private:
    qsizetype runLength(qsizetype i, qsizetype to, QChar c) const
    {
        qsizetype n = 0;
        while (i + n < to && s[i + n] == c)
            ++n;
        return n;
    }

    // Where the run of exactly `length` backticks (as far as `to`) after `after` starts; -1 when
    // none does before `to`. Runs are whole runs of the text, except one that `to` cuts short.
    qsizetype matchingRun(qsizetype after, qsizetype length, qsizetype to) const
    {
        qsizetype found = -1;
        if (const auto runs = runsOfLength.constFind(length); runs != runsOfLength.cend()) {
            const auto next = std::lower_bound(runs->cbegin(), runs->cend(), after);
            if (next != runs->cend() && *next + length <= to)
                found = *next;
        }
        if (to > after && to - 1 < qsizetype(runStart.size()) && s[to - 1] == u'`') {
            const qsizetype cut = runStart[to - 1];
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
            QString code = s.mid(i + n, j - i - n);
            code.replace(u'\n', u' ');
            if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !code.trimmed().isEmpty())
                code = code.mid(1, code.size() - 2);
            out += QLatin1String("<code style=\"background-color:#2a2c33\">") + escaped(code) + QLatin1String("</code>");
            return j + n;
        }
        out += QString(n, u'`');
        return i + n;
    }

    // The "]" that closes the "[" at `open`, skipping escaped brackets and nested pairs.
    qsizetype closingBracket(qsizetype open, qsizetype to) const
    {
        const qsizetype close = bracketMatch[open];
        return close >= 0 && close < to ? close : -1;
    }

    // "[text](destination "title")", or "![alt](...)" for an image, whose alt text is all it shows.
    qsizetype link(qsizetype open, qsizetype to, int depth, QString& out, bool image)
    {
        const qsizetype start = image ? open - 1 : open;
        const qsizetype close = closingBracket(open, to);
        if (close < 0 || close + 1 >= to || s[close + 1] != u'(' || depth >= maxDepth) {
            appendEscaped(out, s[start]);
            return start + 1;
        }
        // The destination runs to the ")" that balances the "(" on the same line, with an optional
        // title after a space.
        const qsizetype j = parenMatch[close + 1];
        if (j < 0 || j >= to) {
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
        QString destination = s.mid(close + 2, (destinationEnd < 0 ? j : destinationEnd) - close - 2).trimmed();
        if (destination.startsWith(u'<') && destination.endsWith(u'>'))
            destination = destination.mid(1, destination.size() - 2);
        const QString label = image ? escaped(QStringView(s).mid(open + 1, close - open - 1))
                                    : render(open + 1, close, depth + 1);
        const QUrl url(destination, QUrl::StrictMode);
        if (!image && MarkdownText::isLiveLink(url))
            out += anchor(url, label);
        else
            out += label;
        return j + 1;
    }

    // "<https://example.com>" and "<mailto:someone@example.com>".
    qsizetype autolink(qsizetype i, qsizetype to, QString& out)
    {
        const qsizetype j = std::min(nextStop[i + 1], to);
        if (j < to && s[j] == u'>' && j > i + 1) {
            const QString target = s.mid(i + 1, j - i - 1);
            const QUrl url(target, QUrl::StrictMode);
            if (MarkdownText::isLiveLink(url)) {
                out += anchor(url, escaped(target));
                return j + 1;
            }
        }
        appendEscaped(out, s[i]);
        return i + 1;
    }

    QString anchor(const QUrl& url, const QString& label) const
    {
        const QString href = escaped(QString::fromLatin1(url.toEncoded()));
        if (linkColor.isEmpty())
            return QLatin1String("<a href=\"") + href + QLatin1String("\">") + label + QLatin1String("</a>");
        return QLatin1String("<a href=\"") + href + QLatin1String("\" style=\"color:") + escaped(linkColor)
            + QLatin1String("; text-decoration:none\">") + label + QLatin1String("</a>");
    }

    bool isWordCharacter(qsizetype i, qsizetype from, qsizetype to) const
    {
        return i >= from && i < to && s[i].isLetterOrNumber();
    }

    // Where a run of `marker` of at least `length` closes an opener, skipping code spans and
    // escapes; -1 when nothing does. A longer closing run gives its last characters.
    //
    // From any position the scan goes on the same way, and the position right after the opener
    // can never close; so a position a failed scan passed fails again from there, and each
    // position is scanned at most once per marker, length and end.
    qsizetype closer(qsizetype from, qsizetype to, QChar marker, qsizetype length, qsizetype openerEnd)
    {
        // Positions are marked within the range the first failed scan for this key started in.
        FailedScan& failed = failedScans[(quint64(to) << 8) | (quint64(length) << 2)
                                         | (marker == u'*' ? 0 : marker == u'_' ? 1 : 2)];
        if (failed.passed.empty()) {
            failed.base = from;
            failed.passed.assign(std::max<qsizetype>(0, to - from), false);
        }
        std::vector<qsizetype> passed;
        for (qsizetype j = from; j < to;) {
            if (j >= failed.base && failed.passed[j - failed.base])
                break;
            passed.push_back(j);
            const QChar c = s[j];
            if (c == u'\\') {
                j += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype n = runLength(j, to, u'`');
                const qsizetype k = matchingRun(j + n, n, to);
                j = k >= 0 ? k + n : j + n;
                continue;
            }
            if (c != marker) {
                ++j;
                continue;
            }
            const qsizetype m = runLength(j, to, marker);
            const bool afterText = j > openerEnd && !s[j - 1].isSpace();
            const bool intraword = marker == u'_' && isWordCharacter(j + m, 0, to);
            if (m >= length && afterText && !intraword && (marker != u'~' || m == 2))
                return j + m - length;
            j += m;
        }
        for (qsizetype j : passed) {
            if (j >= failed.base)
                failed.passed[j - failed.base] = true;
        }
        return -1;
    }

    qsizetype emphasis(qsizetype i, qsizetype to, int depth, QString& out)
    {
        const QChar marker = s[i];
        const qsizetype n = runLength(i, to, marker);
        const bool canOpen = i + n < to && !s[i + n].isSpace() && depth < maxDepth
            && !(marker == u'_' && isWordCharacter(i - 1, 0, to));
        QList<qsizetype> lengths;
        if (marker == u'~') {
            if (n == 2)
                lengths = { 2 };
        } else if (n >= 2 && n <= 3) {
            lengths = { 2, 1 };
        } else if (n == 1) {
            lengths = { 1 };
        }
        if (canOpen) {
            for (qsizetype length : lengths) {
                const qsizetype start = i + length;
                const qsizetype end = closer(i + n, to, marker, length, i + n);
                if (end < 0)
                    continue;
                const char* tag = marker == u'~' ? "s" : length == 2 ? "b" : "i";
                out += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>') + render(start, end, depth + 1)
                    + QLatin1String("</") + QLatin1String(tag) + QLatin1Char('>');
                return end + length;
            }
        }
        out += escaped(QStringView(s).mid(i, n));
        return i + n;
    }

    const QString& s;
    const QString& linkColor;
    std::vector<qsizetype> bracketMatch; // "[" -> its "]", or -1
    std::vector<qsizetype> parenMatch;   // "(" -> its ")" on the same line, or -1
    std::vector<qsizetype> nextStop;     // the next ">", "<" or space at or after a position
    std::vector<qsizetype> runStart;     // a backtick -> where its run starts
    QHash<qsizetype, std::vector<qsizetype>> runsOfLength; // run length -> starts of runs, in order
    struct FailedScan {
        qsizetype base = 0;
        std::vector<bool> passed; // from base on: a failed closer search passed this position
    };
    QHash<quint64, FailedScan> failedScans; // by the search's end, length and marker
};

} // namespace

QList<MarkdownText::Block> MarkdownText::blocks(const QString& text)
{
    QList<Block> result;
    QStringList collected;
    bool inFence = false;
    const auto flush = [&](bool isCode) {
        const QString joined = trimmedLineBreaks(collected.join(u'\n'));
        if (!joined.isEmpty())
            result.append(Block { joined, isCode });
        collected.clear();
    };
    for (QString line : text.split(u'\n')) {
        // A carriage return before the line feed belongs to the line break.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (trimmedInline(line).startsWith(QLatin1String("```"))) {
            flush(inFence);
            inFence = !inFence;
        } else {
            collected.append(line);
        }
    }
    flush(inFence);
    return result;
}

QString MarkdownText::inlineHtml(const QString& prose, const QString& linkColor)
{
    InlineRenderer renderer(prose, linkColor);
    return QLatin1String("<p style=\"white-space:pre-wrap; line-height:125%; margin:0\">")
        + renderer.render(0, prose.size(), 0) + QLatin1String("</p>");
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
