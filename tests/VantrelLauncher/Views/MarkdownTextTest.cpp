/*
 * Checks how MarkdownText splits an answer into prose and code blocks, turns inline markup into
 * html and decides which links are live. Some tests load the html into a QTextDocument through
 * show() and compare what a reader would see, so they do not depend on the exact tags. Others
 * compare the html string itself, where nesting, escaping and the choice of closing marker matter.
 * The last one feeds in long runs of unmatched markers.
 */
#include "VantrelLauncher/Views/MarkdownText.h"

#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

using Block = MarkdownText::Block;

// Builds an expected block outside a fence; the flag is isCode.
Block prose(const QString& text)
{
    return { text, false };
}

Block code(const QString& text)
{
    return { text, true };
}

TEST(MarkdownTextTest, SplitsFencedCodeFromProse)
{
    // Blank lines at the ends of a block go, while those inside it and the indentation of code
    // stay. A fence with nothing in it gives no block but still parts the prose around it, so "a"
    // and "b" come out as two blocks. An unclosed fence is code up to the end of the text.
    const struct Case {
        const char* name;
        QString text;
        QList<Block> expected;
    } cases[] = {
        { "no fence", "\n\nOne\n\nTwo\n\n", { prose("One\n\nTwo") } },
        { "fence with language", "Before:\n```swift\nlet x = 1\n  indented()\n```\nAfter.",
          { prose("Before:"), code("let x = 1\n  indented()"), prose("After.") } },
        { "indented fences", "a\n  ```\ncode\n\t```\nb", { prose("a"), code("code"), prose("b") } },
        { "text before backticks is no fence", "say ```hi```\nmore", { prose("say ```hi```\nmore") } },
        { "unclosed fence while streaming", "Here:\n```\nline 1\nline 2", { prose("Here:"), code("line 1\nline 2") } },
        { "empty fence pair", "a\n```\n```\nb", { prose("a"), prose("b") } },
        { "blank lines around a fence", "a\n\n```\n\nx\n\n```\n\nb", { prose("a"), code("x"), prose("b") } },
        { "carriage returns", "a\r\n```\r\nx\r\n```\r\nb", { prose("a"), code("x"), prose("b") } },
        { "empty", "", {} },
    };
    for (const Case& c : cases) {
        const QList<Block> got = MarkdownText::blocks(c.text);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The text a rich-text view shows for the html, and the anchors it holds.
struct Shown {
    QString text;
    QStringList anchors;
    // One entry for each run of text with that style; a run that is both bold and italic is in
    // both lists.
    QStringList bold, italic, monospace;
};

// Lets Qt parse the html and reads the result back, so entities are decoded and a tag that was not
// escaped would vanish from the text instead of showing.
Shown show(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    Shown shown;
    // Line breaks made by br tags come back as "\n" here, which lets the tests compare with plain
    // strings.
    shown.text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of text with one format, so it ends wherever the style changes.
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The address is added once per fragment, so a link whose text mixes styles would be
            // listed more than once.
            if (format.isAnchor())
                shown.anchors << format.anchorHref();
            if (format.fontWeight() >= QFont::Bold)
                shown.bold << fragment.text();
            if (format.fontItalic())
                shown.italic << fragment.text();
            // Code may be marked by fixed pitch or by its font family; either one counts.
            if (format.fontFixedPitch() || format.fontFamilies().toStringList().contains("monospace"))
                shown.monospace << fragment.text();
        }
    }
    return shown;
}

TEST(MarkdownTextTest, InlineStylesBecomeTags)
{
    const Shown shown = show(MarkdownText::inlineHtml("Use **bold**, *it*, _also it_ and `a < b` here."));
    EXPECT_EQ(shown.text, "Use bold, it, also it and a < b here.");
    EXPECT_EQ(shown.bold, QStringList({ "bold" }));
    EXPECT_EQ(shown.italic, QStringList({ "it", "also it" }));
    EXPECT_EQ(shown.monospace, QStringList({ "a < b" }));

    // Markers that cannot open stay literal; headings and list markers are not block syntax here.
    const Shown literal = show(MarkdownText::inlineHtml("# Title\n* item one\n2 * 3 = 6\nsnake_case_name"));
    // The stars here are followed by a space and the underscores stand between letters, so none of
    // them opens emphasis.
    EXPECT_EQ(literal.text, "# Title\n* item one\n2 * 3 = 6\nsnake_case_name");
    EXPECT_TRUE(literal.italic.isEmpty());

    const Shown nested = show(MarkdownText::inlineHtml("***both*** and **bold *inner***"));
    EXPECT_EQ(nested.text, "both and bold inner");
    // The lists are searched, not compared whole, because the bold text around "inner" makes a run
    // of its own.
    EXPECT_TRUE(nested.bold.contains("both"));
    EXPECT_TRUE(nested.italic.contains("inner"));
}

TEST(MarkdownTextTest, AnswersCannotInjectMarkupOrDangerousLinks)
{
    // A link with a refused address keeps its text and loses the address: the javascript case
    // shows "click", with the inner pair of parentheses taken as part of the address so that no
    // ")" is left over. A link that is never closed is no link at all, so its source shows
    // unchanged.
    const struct Case {
        const char* name;
        QString markdown;
        QString shownText;
        QStringList anchors;
    } cases[] = {
        { "raw tags are text", "<b>hi</b> <img src=\"file:///etc/passwd\">", "<b>hi</b> <img src=\"file:///etc/passwd\">", {} },
        { "entities stay literal", "&lt;b&gt; &amp;", "&lt;b&gt; &amp;", {} },
        { "https link", "see [the docs](https://example.com/a?b=1&c=2)", "see the docs", { "https://example.com/a?b=1&c=2" } },
        { "http autolink", "<http://example.com>", "http://example.com", { "http://example.com" } },
        { "mailto", "[mail](mailto:someone@example.com)", "mail", { "mailto:someone@example.com" } },
        { "javascript link shows its text only", "[click](javascript:alert(1))", "click", {} },
        { "file link shows its text only", "[passwd](file:///etc/passwd)", "passwd", {} },
        { "data link", "[x](data:text/html,<script>alert(1)</script>)", "x", {} },
        { "quote in destination cannot break out", "[x](https://e.com/\"onmouseover=\"alert(1))", "x", {} },
        { "image shows its alt text, never loads", "![a cat](https://example.com/cat.png)", "a cat", {} },
        { "link text is escaped", "[<i>x</i>](https://e.com)", "<i>x</i>", { "https://e.com" } },
        { "unclosed link", "[not a link](https://e.com", "[not a link](https://e.com", {} },
    };
    for (const Case& c : cases) {
        const Shown shown = show(MarkdownText::inlineHtml(c.markdown));
        EXPECT_EQ(shown.text, c.shownText) << c.name;
        EXPECT_EQ(shown.anchors, c.anchors) << c.name;
    }
}

TEST(MarkdownTextTest, OnlyWebAndMailLinksAreLive)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://example.com", true }, { "HTTP://EXAMPLE.COM/x", true }, { "mailto:a@b.c", true },
        { "http://", false },            { "mailto:", false },             { "javascript:alert(1)", false },
        { "file:///etc/passwd", false }, { "ftp://example.com", false },   { "/relative/path", false },
        { "qrc:/Vantrel/qml/Main.qml", false },
    };
    for (const auto& [link, live] : cases)
        EXPECT_EQ(MarkdownText::isLiveLink(QUrl(link)), live) << link;
}

TEST(MarkdownTextTest, KeepsLineBreaksAndRunsOfSpaces)
{
    // Html normally folds runs of spaces into one; the pre-wrap style on the paragraph is what
    // keeps the two after "a".
    const Shown shown = show(MarkdownText::inlineHtml("a  b\nc\n\nd"));
    EXPECT_EQ(shown.text, "a  b\nc\n\nd");
}

TEST(MarkdownTextTest, ClosersAreFoundAcrossNestingEscapesCodeSpansAndLines)
{
    // Calls without a colour write links with no style attribute, so the anchors expected here
    // hold only the address.
    const QString code = "<code style=\"background-color:#2a2c33\">";
    // In "_a_b_ c_ d_" the second underscore stands between letters and cannot close, so the third
    // one does. A code span closes only at a run of backticks as long as the one that opened it,
    // so the single backtick passes over both pairs. Parentheses in an address must balance:
    // "(a)(b)" stays in the address and the title is dropped, while the line break after "(c)"
    // keeps the last link from forming.
    const std::pair<QString, QString> cases[] = {
        { "*a **b** c* and *d", "<i>a <i>*b</i></i> c* and *d" },
        { "[a [b](https://b.com) c](https://a.com) [x](y",
          "<a href=\"https://a.com\">a <a href=\"https://b.com\">b</a> c</a> [x](y" },
        { "`a ``b`` c` then ``d`", code + "a ``b`` c</code> then ``d`" },
        { "~~a ~b~~ c~~", "<s>a ~b</s> c~~" },
        { "_a_b_ c_ d_", "<i>a_b</i> c_ d_" },
        { "<a <https://e.com> b>", "&lt;a <a href=\"https://e.com\">https://e.com</a> b&gt;" },
        { "[x](https://e.com/(a)(b) \"t\") and [y](https://f.com/(c)\n)",
          "<a href=\"https://e.com/(a)(b)\">x</a> and [y](https://f.com/(c)<br/>)" },
        { "**a `**` b** *c\\*d*", "<b>a " + code + "**</code> b</b> <i>c*d</i>" },
        { "***a** b*", "<b>*a</b> b*" },
    };
    // The strings are compared exactly, so a change to the paragraph or code style has to be made
    // in both tests that spell it out.
    const QString paragraph = "<p style=\"white-space:pre-wrap; line-height:125%; margin:0\">";
    // A long tail that closes nothing leaves what came before it as it was.
    const QString tail = QString(" *a [b <c _e ~~f (g").repeated(500);
    for (const auto& [markdown, html] : cases) {
        EXPECT_EQ(MarkdownText::inlineHtml(markdown), paragraph + html + "</p>") << markdown.toStdString();
        // Each marker in the tail follows a space and so cannot close one left open before it,
        // such as the star of "*d". The line break between the two becomes the br tag.
        EXPECT_TRUE(MarkdownText::inlineHtml(markdown + "\n" + tail).startsWith(paragraph + html + "<br/>"))
            << markdown.toStdString();
    }
}

TEST(MarkdownTextTest, CodeSpansEscapesAndLinksAreWrittenExactly)
{
    const QString code = "<code style=\"background-color:#2a2c33\">";
    // With a colour passed in, each live link gets this style; the leading quote ends the address
    // before it.
    const QString live = "\" style=\"color:#6f86ff; text-decoration:none\">";
    // Line breaks turn into spaces before the sides are trimmed: a span of "\na\n" becomes " a "
    // and then "a". A span of two spaces is all spaces, so it keeps both.
    const std::pair<QString, QString> cases[] = {
        // Code spans: line breaks show as spaces, one space on each side goes unless all are spaces.
        { "`a\nb`", code + "a b</code>" },
        { "` a `", code + "a</code>" },
        { "`  `", code + "  </code>" },
        { "`\na\n`", code + "a</code>" },
        { "` <&> `", code + "&lt;&amp;&gt;</code>" },
        // A backslash escapes nothing inside a code span, so an escaped backtick can close one.
        { "`a\\`", code + "a\\</code>" },
        { "\\`a`", "`a`" },
        { "``a`b``", code + "a`b</code>" },
        { "`````a`````", code + "a</code>" },
        // Escaping between plain runs, with carriage returns dropped.
        { "x\r\ny", "x<br/>y" },
        { "\"q\" & 'a'", "&quot;q&quot; &amp; &#39;a&#39;" },
        // Links: schemes in any case, addresses in angle brackets, titles left out, dead schemes.
        { "[x](HTTPS://E.COM/a b)", "<a href=\"https://e.com/a" + live + "x</a>" },
        { "[x](<https://e.com>)", "<a href=\"https://e.com" + live + "x</a>" },
        { "<MAILTO:a@b.c>", "<a href=\"mailto:a@b.c" + live + "MAILTO:a@b.c</a>" },
        { "![a & b](https://e.com/p.png)", "a &amp; b" },
        { "[x](ftp://e.com) <ftp://e.com>", "x &lt;ftp://e.com&gt;" },
    };
    const QString paragraph = "<p style=\"white-space:pre-wrap; line-height:125%; margin:0\">";
    for (const auto& [markdown, html] : cases)
        EXPECT_EQ(MarkdownText::inlineHtml(markdown, "#6f86ff"), paragraph + html + "</p>") << markdown.toStdString();
}

TEST(MarkdownTextTest, HostileInputRendersQuickly)
{
    // Deep nesting and long runs of unmatched markers must neither recurse without end nor stall.
    QString hostile = QString("[").repeated(2000) + QString("*a").repeated(2000) + QString("`").repeated(3000);
    // That makes 9000 characters. A stall or runaway recursion would show as this call not
    // returning, since the checks below look only at the output.
    const QString html = MarkdownText::inlineHtml(hostile);
    EXPECT_FALSE(html.isEmpty());
    // None of the 2000 opening brackets has a closing one, so no link may come out.
    EXPECT_FALSE(html.contains("<a "));
}

} // namespace
