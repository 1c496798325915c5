/*
 * Feeds Markdown answers to the block model and checks that its pieces do not depend on how the
 * text arrived. wholeRender gives the reference: a fresh model that gets the text in a single
 * call. The streaming tests call setText on one model with longer and longer prefixes and compare
 * its pieces with that reference, and another test swaps in a text that does not continue the
 * shown one. The last two tests check that pieces join back into the blocks of MarkdownText and
 * that growth renders and signals only the end.
 */
#include "VantrelLauncher/Views/MarkdownBlockModel.h"
#include "VantrelLauncher/Views/MarkdownText.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The streaming test and the joining test both run over this list, so an entry added here is
// checked prefix by prefix and as a whole.
const QString answers[] = {
    "Plain answer without markup.",
    "First *paragraph* with `code`.\n\nSecond **one**,\nstill second.\n\n\n\nThird after blank lines.\n",
    "Here:\n```cpp\nint x = 1;\n\nint y = 2;\n```\nAfter the code, a [link](https://example.com).\n\nEnd.",
    "*Emphasis that\n\nspans a blank line* and ~~strike~~\r\n\r\nwith carriage returns.",
    "```\nunclosed fence\n\nstill code",
    "\n\n  leading blank lines\n\n",
    // Lines of carriage returns between blank lines, a fence that grows out of backticks, blank
    // and carriage-return lines at the start of a block, and blank lines at the end.
    "a\n\n\r\n\nb\r\n\r\n\r\r\nc\n\n\rd",
    "```\n\r\n\nb\n\nc\n```\n\n\nd\n\ne",
    "x\n\n ``\n`` still\n\n```\ncode\n\n\nmore\n```\r\n\r\n\r\ny",
    "  ```js\nA\n\n  ```  \nB\n\n\n",
    "p\n\n*q\n\nr* [s](https://example.com/\n\nt)\n\n\n\n",
    "\r\r\n\nb\n\nc\n```\nx\n```\n\r\r\n\nd\n\ne",
};

// What a view shows: the pieces' texts, kinds and rendered html, in order.
QList<MarkdownBlockModel::Piece> wholeRender(const QString& text)
{
    MarkdownBlockModel model;
    // The tester listens to the model's signals and, in Fatal mode, aborts at the first broken
    // model rule, so it is attached before setText.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The colour ends up in the html of links, so a model compared with this one needs the same
    // colour if its text can hold a link.
    model.setLinkColor(QColor("#6f86ff"));
    model.setText(text);
    return model.pieces();
}

TEST(MarkdownBlockModelTest, StreamingInAnyChunksEndsAsAWholeRenderAtEveryStep)
{
    for (const QString& answer : answers) {
        // One character at a time passes every chunk boundary a stream could have.
        MarkdownBlockModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setLinkColor(QColor("#6f86ff"));
        // A new character can change what the ones before it mean: after two backticks at the
        // start of a line, a third turns prose into a fence. The model has to redo that piece
        // instead of adding to it.
        for (qsizetype length = 1; length <= answer.size(); ++length) {
            const QString prefix = answer.left(length);
            model.setText(prefix);
            ASSERT_EQ(model.pieces(), wholeRender(prefix)) << answer.toStdString() << " at " << length;
        }
    }
}

TEST(MarkdownBlockModelTest, TextsThatDoNotGoOnFromTheShownOneEndAsAWholeRender)
{
    // In the fence case "b" starts as code inside an open fence and ends as prose after a closed
    // one, so its kind changes along with its place.
    const std::pair<QString, QString> cases[] = {
        { "One\n\nTwo\n\nThree", "One\n\nTwo" },                      // shorter
        { "One\n\nTwo\n\nThree", "Another\n\nanswer\n\naltogether" }, // replaced
        { "One\n\nTwo\n\nThree", "One\n\nTwo\n\n```\nThree" },        // changed before the end
        { "```\na\n\nb", "```\na\n```\n\nb" },
        { "a\n\nb\n\nc", "" },
    };
    for (const auto& [before, after] : cases) {
        MarkdownBlockModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setLinkColor(QColor("#6f86ff"));
        model.setText(before);
        model.setText(after);
        EXPECT_EQ(model.pieces(), wholeRender(after)) << before.toStdString() << " then " << after.toStdString();
    }
}

TEST(MarkdownBlockModelTest, StreamedTextsOfLineBreaksFencesAndCarriageReturnsEndAsAWholeRender)
{
    // Texts made of the characters that decide where pieces start, a character at a time.
    const QStringList parts = { "a", " ", "\n", "\n\n", "\r", "`", "```", "*" };
    // The fixed seed makes each run build the same 300 texts, so a failure can be repeated. The
    // upper bound is left out: a text has 1 to 23 parts.
    QRandomGenerator random(14);
    for (int text = 0; text < 300; ++text) {
        QString answer;
        for (int part = random.bounded(1, 24); part > 0; --part)
            answer += parts[random.bounded(int(parts.size()))];
        // No link colour is set here, unlike in wholeRender. The parts hold no brackets, so no
        // link can form and the html still matches.
        MarkdownBlockModel model;
        for (qsizetype length = 1; length <= answer.size(); ++length) {
            model.setText(answer.left(length));
            // Percent encoding makes line breaks and carriage returns readable in the failure
            // message.
            ASSERT_EQ(model.pieces(), wholeRender(answer.left(length))) << QString(answer).toUtf8().toPercentEncoding().constData();
        }
    }
}

TEST(MarkdownBlockModelTest, PiecesReadLikeTheBlocksTheyCameFrom)
{
    for (const QString& answer : answers) {
        const QList<MarkdownBlockModel::Piece> pieces = wholeRender(answer);
        QList<MarkdownText::Block> joined;
        for (const MarkdownBlockModel::Piece& piece : pieces) {
            // The first piece must start a block, or last() would be called on an empty list.
            // Later pieces are joined by one line break, so for "One\n\nTwo" the pieces themselves
            // must account for the other one.
            if (piece.startsBlock)
                joined.append(MarkdownText::Block { piece.text, piece.isCode });
            else
                joined.last().text += "\n" + piece.text;
            EXPECT_EQ(piece.html.isEmpty(), piece.isCode) << answer.toStdString();
        }
        EXPECT_EQ(joined, MarkdownText::blocks(answer)) << answer.toStdString();
    }
}

TEST(MarkdownBlockModelTest, AGrowingAnswerRendersAndSignalsOnlyItsLastPiece)
{
    QString answer;
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        answer += QString("Paragraph %1 with *some* words.\n\n").arg(paragraph);
    MarkdownBlockModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The first piece is in place before the spies are made, so its insertion is not counted
    // below.
    model.setText(answer.left(10));
    QSignalSpy changed(&model, &MarkdownBlockModel::dataChanged);
    QSignalSpy inserted(&model, &MarkdownBlockModel::rowsInserted);
    QSignalSpy removed(&model, &MarkdownBlockModel::rowsRemoved);
    int renders = model.renderCount();
    // A step of 10 is shorter than a paragraph of 32 or 33 characters, so at most one paragraph
    // starts in each step. The texts add up to 1310 characters, so the last step shows the whole
    // answer.
    for (qsizetype length = 20; length <= answer.size(); length += 10) {
        model.setText(answer.left(length));
        // The last paragraph grows, or a new one starts: one or two pieces, never the earlier ones.
        EXPECT_LE(model.renderCount() - renders, 2);
        renders = model.renderCount();
        // Argument 0 of dataChanged is the top left index, the first row that changed.
        for (const QList<QVariant>& signal : std::as_const(changed))
            EXPECT_GE(signal.at(0).toModelIndex().row(), model.rowCount() - 2);
        changed.clear();
    }
    EXPECT_EQ(model.rowCount(), 40);
    EXPECT_TRUE(removed.isEmpty());
    // 40 pieces less the one shown before the spies, each inserted by a signal of its own.
    EXPECT_EQ(inserted.size(), 39);
}

} // namespace
