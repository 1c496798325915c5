/*
 * Drives the chat through the launcher's window with key presses and checks what is shown, copied
 * and pasted. Each test first tells a local fake server how to answer, then opens the launcher,
 * types and waits for the chat model to reach a state. The view is read only after settle(), since
 * items follow the model with a delay. The platform's log records the order of copying, closing
 * and pasting.
 */
#include "LauncherViewFixture.h"

#include <QJsonObject>

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;

class ChatViewTest : public LauncherViewFixture {
protected:
    void SetUp() override
    {
        // The server comes first because its address goes into the provider, and the preferences
        // are complete before makeModel() builds on them. The key lookup needs the finished model,
        // so it is set last; it finds no key, and this provider needs none.
        ASSERT_TRUE(ai.start());
        preferences.setCustomProviders({
            AIProvider { "fake-local", "Fake Local", AIProvider::Kind::openAICompatible, ai.url("/l/v1"), false, "" },
        });
        preferences.setModelByProvider({ { "fake-local", "local-model" } });
        preferences.setSelectedProviderID("fake-local");
        makeModel();
        model->chat().setKeyLookup([](const QString&) { return std::optional<QString>(); });
    }

    // Sets what the next question gets; a test may call it again between questions. The gap
    // between pieces decides how long the answer can be observed while it streams.
    void answerWith(const QStringList& pieces, std::chrono::milliseconds gap = 30ms)
    {
        ai.on("POST", "/l/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents(pieces), gap));
    }

    // The answers' code blocks and prose as the chat view shows them.
    QStringList shownBlocks()
    {
        settle();
        QStringList shown;
        QQuickItem* chat = item("chatView");
        if (!chat)
            return shown;
        for (QQuickItem* answer : findItems(chat, "answer")) {
            if (!answer->isVisible())
                continue;
            QList<QQuickItem*> blocks = answer->childItems();
            // Child items come in no promised visual order, so they are sorted from top to bottom,
            // on positions that are final after settle().
            std::sort(blocks.begin(), blocks.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
            for (QQuickItem* loader : blocks) {
                // Each block is tagged with its kind. For code, the first child holds the text;
                // prose goes through plainText(), so "**loop**" is read as "loop".
                if (auto* code = findItem(loader, "codeBlock"))
                    shown << "code: " + code->childItems().value(0)->property("text").toString();
                else if (auto* prose = findItem(loader, "prose"))
                    shown << "prose: " + plainText(prose);
            }
        }
        return shown;
    }

    // A rich text view's text as the user reads it.
    static QString plainText(QQuickItem* edit)
    {
        QString text;
        // Called by name because the text item's C++ class is not public in Qt. getText() returns
        // the characters without formatting, where the text property could hold markup.
        QMetaObject::invokeMethod(edit, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                  Q_ARG(int, edit->property("length").toInt()));
        return text;
    }

    FakeAIServer ai;
};

TEST_F(ChatViewTest, AStreamedAnswerAppearsWithItsCodeBlocks)
{
    // The second piece opens the fence and the third closes it, so for about 120 ms the code block
    // is incomplete, which is the state looked for below.
    answerWith({ "Use a **loop**:\n", "```python\nfor i in range(3):\n", "    print(i)\n```\n", "Done." }, 120ms);
    open();
    type("how do I count");
    // Tab turns the typed query into the chat's first question and sends it; no Return follows.
    press(Qt::Key_Tab);
    ASSERT_EQ(model->property("mode").toString(), "aiChat");
    settle();
    ASSERT_TRUE(item("chatView"));
    EXPECT_EQ(view()->footerLabel(), "Fake Local · local-model");
    EXPECT_EQ(text("agentName"), "Assistant");
    EXPECT_EQ(text("modelLabel"), "local-model");
    EXPECT_EQ(text("question"), "how do I count");

    // While the answer streams the search bar spins, and part of an open fence is already code.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->chat().isStreaming(); }, 5000));
    EXPECT_TRUE(item("streamingSpinner")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBlocks().join("|").contains("code: for i in range(3):"); }, 10000))
        << shownBlocks().join(" | ").toStdString();
    EXPECT_EQ(hints(), QStringList({ "Paste Answer Ctrl+↩", "Send ↩" })) << "a partial answer is already an answer";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->chat().isStreaming(); }, 10000));
    EXPECT_EQ(shownBlocks(),
              QStringList({ "prose: Use a loop:", "code: for i in range(3):\n    print(i)", "prose: Done." }));
    settle();
    EXPECT_FALSE(item("streamingSpinner")->isVisible());

    // Ctrl+Shift+C copies the answer and says so.
    press(Qt::Key_C, Ctrl | Shift);
    // The copy is the answer's Markdown source, not the text as displayed: the paste below still
    // begins with "Use a **loop**:".
    EXPECT_EQ(platform.clipboard, model->chat().lastAnswer());
    EXPECT_EQ(model->toast(), "Copied answer");

    // Ctrl+Return pastes it where the user came from.
    platform.log.clear();
    // The answer is copied, the launcher closes, and only then is it pasted, so that the paste
    // reaches the editor and not the launcher itself.
    press(Qt::Key_Return, Ctrl);
    ASSERT_EQ(platform.log.size(), 3);
    EXPECT_TRUE(platform.log[0].startsWith("copy Use a **loop**:"));
    EXPECT_EQ(platform.log.mid(1), QStringList({ "close", "paste into editor" }));
}

TEST_F(ChatViewTest, ReturnSendsEmptiesTheFieldAndNewChatStartsOver)
{
    answerWith({ "Hi", " there" });
    open(LauncherMode::aiChat());
    settle();
    EXPECT_EQ(hints(), QStringList({ "Send ↩" }));
    EXPECT_TRUE(text("chatEmptyHint").startsWith("Ask Assistant anything. ↩ send · Ctrl+Shift+S attach screen"))
        << text("chatEmptyHint").toStdString();

    type("hello");
    press(Qt::Key_Return);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(text("searchInput"), "");
    // Not streaming alone would also be true before the answer has begun, so a finished answer is
    // asked for as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->chat().isStreaming() && model->chat().lastAnswer(); }, 10000));
    EXPECT_EQ(model->chat().lastAnswer(), "Hi there");

    // While an answer is being written Ctrl+Return pastes nothing.
    answerWith({ "slow", " answer" }, 400ms);
    type("again");
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->chat().isStreaming(); }, 5000));
    platform.log.clear();
    press(Qt::Key_Return, Ctrl);
    // The chat already holds the finished "Hi there", so an empty log also means that the older
    // answer is not pasted in place of the unfinished one.
    EXPECT_TRUE(platform.log.isEmpty());

    // Ctrl+N stops it and starts an empty chat.
    press(Qt::Key_N, Ctrl);
    // Checked without waiting: the stream is stopped and the turns are gone by the time the key
    // press returns.
    EXPECT_FALSE(model->chat().isStreaming());
    EXPECT_TRUE(model->chat().turns().isEmpty());
    settle();
    EXPECT_TRUE(item("chatEmptyHint")->isVisible());

    // Ctrl+Y lists the saved chats.
    press(Qt::Key_Y, Ctrl);
    EXPECT_EQ(model->property("mode").toString(), "aiHistory");
}

TEST_F(ChatViewTest, AFailedAnswerShowsTheErrorCard)
{
    // The failure comes as an HTTP status with a JSON body, and the message inside that body has
    // to reach the user.
    ai.on("POST", "/l/v1/chat/completions", FakeResponse::json(500, { { "error", QJsonObject { { "message", "model melted" } } } }));
    open();
    type("break please");
    press(Qt::Key_Tab);
    // Waiting for a value also makes it valid to read the error's text below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->chat().error().has_value(); }, 10000));
    settle();
    QQuickItem* card = item("errorCard");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(model->chat().error()->contains("model melted")) << model->chat().error()->toStdString();
}

} // namespace
