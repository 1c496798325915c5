#include "AITestSupport.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using K = AIProvider::Kind;
using Role = AIMessage::Role;

const QString anthropicKey = "sk-ant-api03-CHATTESTKEY0123456789";
const QString openAIKey = "sk-proj-CHATTESTKEY9876543210";

class AIChatModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        preferences = std::make_unique<Preferences>();
        preferences->setCustomProviders({
            AIProvider { "fake-anthropic", "Fake Anthropic", K::anthropic, server.url("/a/v1"), true, "" },
            AIProvider { "fake-openai", "Fake OpenAI", K::openAICompatible, server.url("/o/v1"), true, "" },
            AIProvider { "fake-local", "Fake Local", K::openAICompatible, server.url("/l/v1"), false, "" },
        });
        preferences->setModelByProvider({ { "fake-anthropic", "claude-test" }, { "fake-openai", "gpt-test" } });
        preferences->setSelectedProviderID("fake-anthropic");
        keys = { { "provider.fake-anthropic", anthropicKey }, { "provider.fake-openai", openAIKey } };
        chat = std::make_unique<AIChatModel>(*preferences);
        chat->setKeyLookup([this](const QString& account) -> std::optional<QString> {
            lookedUp << account;
            return keys.contains(account) ? std::optional(keys.value(account)) : std::nullopt;
        });
        answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "Hello", " there" }), 5ms));
        answerWith(K::openAICompatible, FakeResponse::sse(FakeResponse::openAIEvents({ "Hi", "!" }), 5ms));
    }

    void answerWith(K kind, const FakeResponse& response)
    {
        if (kind == K::anthropic)
            server.on("POST", "/a/v1/messages", response);
        else
            server.on("POST", "/o/v1/chat/completions", response);
    }

    bool waitUntilIdle() { return spinUntil([&] { return !chat->isStreaming(); }, 10s); }

    QList<AIConversation> saved() { return chat->history().all(); }

    QStringList texts() const
    {
        QStringList result;
        for (const AIChatModel::Turn& turn : chat->turns())
            result << (turn.isUser() ? "user: " : "assistant: ") + turn.text;
        return result;
    }

    // Every byte the data folder holds, to look for secrets.
    QByteArray everythingSaved() const
    {
        QByteArray all;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    TempHome home;
    FakeAIServer server;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AIChatModel> chat;
    QHash<QString, QString> keys;
    QStringList lookedUp;
};

TEST_F(AIChatModelTest, AQuestionStreamsIntoAPlaceholderAndIsSavedOnce)
{
    const struct {
        const char* provider;
        QStringList chunks;
        QByteArray path;
    } cases[] = {
        { "fake-anthropic", { "Hello", " there" }, "/a/v1/messages" },
        { "fake-openai", { "Hi", "!" }, "/o/v1/chat/completions" },
    };
    EXPECT_EQ(chat->history().folder(), home.launcherData() + "/Chats");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.provider);
        chat->newChat();
        preferences->setSelectedProviderID(test.provider);
        QStringList grown;
        const auto connection = QObject::connect(chat.get(), &AIChatModel::turnsChanged, [&] {
            if (!chat->turns().isEmpty() && !chat->turns().last().isUser())
                grown << chat->turns().last().text;
        });

        chat->send("  What's up?\n");
        EXPECT_TRUE(chat->isStreaming());
        ASSERT_EQ(chat->turns().size(), 2);
        EXPECT_EQ(chat->turns()[0].text, "What's up?");
        EXPECT_EQ(chat->turns()[1].text, "");
        ASSERT_TRUE(waitUntilIdle());
        QObject::disconnect(connection);

        EXPECT_EQ(texts(), (QStringList { "user: What's up?", "assistant: " + test.chunks.join("") }));
        EXPECT_TRUE(grown.contains(test.chunks[0])) << "the answer grows chunk by chunk";
        EXPECT_FALSE(chat->error());
        EXPECT_EQ(chat->lastAnswer(), test.chunks.join(""));

        const FakeRequest request = server.lastRequest();
        EXPECT_EQ(request.path, test.path);
        const QJsonArray messages = request.json()["messages"].toArray();
        const QJsonObject question = messages.last().toObject();
        EXPECT_EQ(question, (QJsonObject { { "role", "user" }, { "content", "What's up?" } })) << "no placeholder sent";
        if (QByteArray(test.provider) == "fake-anthropic") {
            EXPECT_EQ(request.json()["system"].toString(), AIAgent::general().instructions);
            EXPECT_EQ(request.json()["model"].toString(), "claude-test");
            EXPECT_EQ(messages.size(), 1);
        } else {
            EXPECT_EQ(messages.first()["content"].toString(), AIAgent::general().instructions);
            EXPECT_EQ(request.json()["model"].toString(), "gpt-test");
        }

        const QList<AIConversation> conversations = saved();
        const auto it = std::find_if(conversations.cbegin(), conversations.cend(),
                                     [&](const AIConversation& c) { return c.id == chat->conversationID(); });
        ASSERT_NE(it, conversations.cend());
        EXPECT_EQ(it->title, "What's up?");
        EXPECT_EQ(it->agentID, "general");
        EXPECT_EQ(it->messages, (QList<AIMessage> { { Role::user, "What's up?", {} },
                                                    { Role::assistant, test.chunks.join(""), {} } }));
        EXPECT_LE(qAbs(it->updatedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    }
    EXPECT_EQ(saved().size(), 2);
}

TEST_F(AIChatModelTest, NothingToSendOrAnAnswerStreamingChangesNothing)
{
    QSignalSpy turns(chat.get(), &AIChatModel::turnsChanged);
    chat->send(" \n\t ");
    EXPECT_TRUE(turns.isEmpty());

    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "a" }).mid(0, 4)).endWith(FakeResponse::Ending::stall));
    chat->send("first");
    ASSERT_TRUE(server.waitForRequests(1));
    chat->setAttachments({ "\x89PNG" });
    chat->send("second");
    EXPECT_EQ(chat->turns().size(), 2);
    EXPECT_EQ(chat->attachments().size(), 1) << "the attachment waits for the next question";
    chat->regenerate();
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(AIChatModelTest, AnImageAloneIsAQuestion)
{
    const QByteArray jpeg("\xFF\xD8 picture", 10);
    chat->setAttachments({ jpeg });
    chat->send("");
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_GE(chat->turns().size(), 1);
    EXPECT_EQ(chat->turns()[0].text, "");
    EXPECT_EQ(chat->turns()[0].images, QList<QByteArray> { jpeg });
    EXPECT_TRUE(chat->attachments().isEmpty());
    const QJsonArray content = server.lastRequest().json()["messages"][0]["content"].toArray();
    ASSERT_EQ(content.size(), 2);
    EXPECT_EQ(content[1]["text"].toString(), "What's in this image?");
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].title, "Image question");
    EXPECT_EQ(saved()[0].messages[0].images, QList<QByteArray> { jpeg });
}

TEST_F(AIChatModelTest, PendingContextTravelsWithTheNextQuestionOnly)
{
    const struct {
        QString typed;
        std::optional<QString> display;
        QString sent;
        QString shown;
    } cases[] = {
        { "", std::nullopt, "Explain this.\n\n<context>\nlet x = 1\n</context>", "Explain this." },
        { "  What is x?  ", std::nullopt, "What is x?\n\n<context>\nlet x = 1\n</context>", "What is x?" },
        { "What is x?", QString("Ask about x"), "What is x?\n\n<context>\nlet x = 1\n</context>", "Ask about x" },
    };
    for (const auto& test : cases) {
        chat->newChat();
        chat->setPendingContext(QString("let x = 1"));
        chat->send(test.typed, test.display);
        EXPECT_FALSE(chat->pendingContext());
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(chat->turns()[0].text, test.sent);
        EXPECT_EQ(chat->turns()[0].shownText(), test.shown);
        EXPECT_EQ(server.lastRequest().json()["messages"][0]["content"].toString(), test.sent);
        const QList<AIConversation> conversations = saved();
        const auto it = std::find_if(conversations.cbegin(), conversations.cend(),
                                     [&](const AIConversation& c) { return c.id == chat->conversationID(); });
        ASSERT_NE(it, conversations.cend());
        EXPECT_EQ(it->title, test.shown) << "titled by the question, never the context";
    }
}

TEST_F(AIChatModelTest, NoModelMeansNoRequestAndTheQuestionIsSaved)
{
    preferences->setSelectedProviderID("fake-local"); // keyless and without a chosen model
    QSignalSpy streaming(chat.get(), &AIChatModel::isStreamingChanged);
    chat->send("Hello?");
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_TRUE(streaming.isEmpty());
    EXPECT_EQ(chat->error(), "Pick a model for Fake Local in Settings → AI.");
    EXPECT_EQ(texts(), QStringList { "user: Hello?" });
    settle();
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].messages.size(), 1);
}

TEST_F(AIChatModelTest, FailuresShowTheirTextAndKeepThePartialAnswer)
{
    const struct {
        const char* what;
        FakeResponse response;
        QString error;
        QStringList turns;
    } cases[] = {
        { "status", FakeResponse::json(529, { { "error", QJsonObject { { "message", "Overloaded" } } } }), "Overloaded (529)",
          { "user: Q" } },
        { "in-stream", FakeResponse::sse(FakeResponse::anthropicEvents({ "Part" }).mid(0, 4) << FakeResponse::anthropicError("api_error", "Internal")),
          "Internal (0)", { "user: Q", "assistant: Part" } },
        { "refusal", FakeResponse::sse(FakeResponse::anthropicEvents({ "No" }, "refusal")), "The model declined this request.",
          { "user: Q", "assistant: No" } },
        // The body ends cleanly but before the answer's end: an error, and the text so far stays.
        { "cut off", FakeResponse::sse(FakeResponse::anthropicEvents({ "Half an", " answer" }).mid(0, 5)),
          "The answer was cut off before the provider finished it.", { "user: Q", "assistant: Half an answer" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        chat->newChat();
        answerWith(K::anthropic, test.response);
        chat->send("Q");
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(chat->error(), test.error);
        EXPECT_EQ(texts(), test.turns);
        const QList<AIConversation> conversations = saved();
        const auto it = std::find_if(conversations.cbegin(), conversations.cend(),
                                     [&](const AIConversation& c) { return c.id == chat->conversationID(); });
        ASSERT_NE(it, conversations.cend());
        EXPECT_EQ(it->messages.size(), test.turns.size());
    }
    // A missing key is a failure of the stream like any other, and costs no traffic.
    chat->newChat();
    keys.clear();
    const int requests = server.requestCount();
    chat->send("Q");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(chat->error(), "Add your Fake Anthropic API key in Settings → AI.");
    EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(AIChatModelTest, AChatThatCannotBeSavedSaysSoAndIsSavedLater)
{
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "First" })));
    // A file where the chats folder should be: no chat can be written.
    const QString folder = chat->history().folder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    chat->send("Q1");
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(chat->error());
    EXPECT_TRUE(chat->error()->startsWith("Couldn't save")) << chat->error()->toStdString();
    EXPECT_TRUE(chat->error()->endsWith("The chat is kept and saved again after the next answer."));
    const QUuid first = chat->conversationID();

    // Another chat is started while the first is still unsaved; once the folder can be written,
    // the next save writes both.
    chat->newChat();
    ASSERT_TRUE(QFile::remove(folder));
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "Second" })));
    chat->send("Q2");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(chat->error());
    QList<QUuid> ids;
    for (const AIConversation& conversation : saved())
        ids << conversation.id;
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(first));
    EXPECT_TRUE(ids.contains(chat->conversationID()));
}

TEST_F(AIChatModelTest, StoppingKeepsWhatArrivedWithoutAnError)
{
    const struct {
        const char* what;
        int events; // sent before the server stalls
        QStringList turns;
        std::optional<QString> lastAnswer;
    } cases[] = {
        { "before the first chunk", 2, { "user: Q" }, std::nullopt },
        { "after some chunks", 5, { "user: Q", "assistant: Hello there" }, QString("Hello there") },
    };
    int disconnects = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        chat->newChat();
        answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "Hello", " there", "!" }).mid(0, test.events))
                                     .endWith(FakeResponse::Ending::stall));
        const int requests = server.requestCount();
        chat->send("Q");
        ASSERT_TRUE(server.waitForRequests(requests + 1));
        if (test.events > 4) {
            ASSERT_TRUE(spinUntil([&] { return chat->turns().last().text == "Hello there"; }));
        }
        chat->cancel();
        EXPECT_FALSE(chat->isStreaming());
        EXPECT_TRUE(server.waitForClientDisconnects(++disconnects)) << "the transfer is closed";
        settle();
        EXPECT_EQ(texts(), test.turns);
        EXPECT_FALSE(chat->error());
        EXPECT_EQ(chat->lastAnswer(), test.lastAnswer);
        const QList<AIConversation> conversations = saved();
        const auto it = std::find_if(conversations.cbegin(), conversations.cend(),
                                     [&](const AIConversation& c) { return c.id == chat->conversationID(); });
        ASSERT_NE(it, conversations.cend());
        EXPECT_EQ(it->messages.size(), test.turns.size());
    }
}

TEST_F(AIChatModelTest, AStoppedAnswerNeverTouchesTheNextChat)
{
    // The first answer sends a chunk, then stalls; its conversation is left for a new one.
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "old", " answer" }).mid(0, 4))
                                 .then(FakeResponse::anthropicEvents({ "old", " answer" })[4], 300ms)
                                 .then(FakeResponse::anthropicEvents({ "old", " answer" }).last()));
    chat->send("First question");
    ASSERT_TRUE(spinUntil([&] { return chat->turns().size() == 2 && chat->turns()[1].text == "old"; }));
    const QUuid first = chat->conversationID();

    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "new" }), 20ms));
    chat->newChat();
    chat->send("Second question");
    ASSERT_TRUE(waitUntilIdle());
    settle(500ms); // past the moment the old answer's rest would have come
    EXPECT_EQ(texts(), (QStringList { "user: Second question", "assistant: new" }));

    QHash<QUuid, AIConversation> byID;
    for (const AIConversation& conversation : saved())
        byID.insert(conversation.id, conversation);
    ASSERT_EQ(byID.size(), 2);
    EXPECT_EQ(byID[first].messages, (QList<AIMessage> { { Role::user, "First question", {} }, { Role::assistant, "old", {} } }));
    EXPECT_EQ(byID[chat->conversationID()].messages.size(), 2);
    EXPECT_EQ(byID[chat->conversationID()].messages[1].text, "new");
}

TEST_F(AIChatModelTest, OpeningAChatWhileAnAnswerStreamsLeavesBothIntact)
{
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "streaming" }).mid(0, 4))
                                 .endWith(FakeResponse::Ending::stall));
    chat->send("Ongoing");
    ASSERT_TRUE(spinUntil([&] { return chat->lastAnswer() == "streaming"; }));
    const QUuid ongoing = chat->conversationID();

    preferences->setAgents(AIAgent::defaults());
    preferences->setSelectedAgentID("general");
    const AIConversation stored { QUuid::createUuid(), "Saved", "tutor",
                                  { { Role::user, "Old\n\n<context>\nctx\n</context>", {} }, { Role::assistant, "Old answer", {} } },
                                  QDateTime::currentDateTimeUtc().addDays(-1) };
    chat->setPendingContext(QString("kept"));
    chat->setSelection(QString("selected"));
    chat->setProviderOverride(AIChatModel::ProviderOverride { "fake-openai", "" });
    chat->open(stored);
    settle();

    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->conversationID(), stored.id);
    EXPECT_EQ(preferences->selectedAgentID(), "tutor");
    EXPECT_EQ(texts(), (QStringList { "user: Old\n\n<context>\nctx\n</context>", "assistant: Old answer" }));
    EXPECT_FALSE(chat->turns()[0].display) << "a reopened question shows what was sent";
    EXPECT_NE(chat->turns()[0].id, chat->turns()[1].id);
    EXPECT_FALSE(chat->selection());
    EXPECT_FALSE(chat->providerOverride());
    EXPECT_EQ(chat->pendingContext(), "kept");

    const QList<AIConversation> conversations = saved();
    ASSERT_EQ(conversations.size(), 1);
    EXPECT_EQ(conversations[0].id, ongoing);
    EXPECT_EQ(conversations[0].messages.last().text, "streaming");

    // A later answer rewrites the opened conversation's file.
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "More" })));
    chat->setPendingContext(std::nullopt);
    chat->send("And?");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(server.lastRequest().json()["system"].toString(), AIAgent::defaults()[3].instructions);
    const QList<AIConversation> after = saved();
    ASSERT_EQ(after.size(), 2);
    const auto reopened = std::find_if(after.cbegin(), after.cend(), [&](const AIConversation& c) { return c.id == stored.id; });
    ASSERT_NE(reopened, after.cend());
    EXPECT_EQ(reopened->messages.size(), 4);
    EXPECT_EQ(reopened->agentID, "tutor");
    EXPECT_EQ(reopened->title, "Old");
}

TEST_F(AIChatModelTest, OpeningAChatOfADeletedAgentKeepsTheSelectedAgent)
{
    preferences->setAgents(AIAgent::defaults());
    preferences->setSelectedAgentID("editor");
    chat->open(AIConversation { QUuid::createUuid(), "x", "gone", { { Role::user, "q", {} } }, QDateTime::currentDateTimeUtc() });
    EXPECT_EQ(preferences->selectedAgentID(), "editor");
}

TEST_F(AIChatModelTest, RegenerateAsksAgainForTheLastQuestion)
{
    chat->regenerate();
    EXPECT_TRUE(chat->turns().isEmpty());
    EXPECT_EQ(server.requestCount(), 0);

    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "Half" }).mid(0, 4)
                                               << FakeResponse::anthropicError("api_error", "Broke")));
    chat->send("Q");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(chat->error(), "Broke (0)");

    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "Whole" })));
    QSignalSpy errors(chat.get(), &AIChatModel::errorChanged);
    chat->regenerate();
    EXPECT_FALSE(chat->error());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(texts(), (QStringList { "user: Q", "assistant: " }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(texts(), (QStringList { "user: Q", "assistant: Whole" }));
    EXPECT_EQ(server.lastRequest().json()["messages"].toArray().size(), 1);
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].messages.last().text, "Whole");
}

TEST_F(AIChatModelTest, NewChatResetsEverything)
{
    chat->send("Q");
    ASSERT_TRUE(waitUntilIdle());
    const QUuid before = chat->conversationID();
    chat->setAttachments({ "img" });
    chat->setPendingContext(QString("ctx"));
    chat->setSelection(QString("sel"));
    chat->setProviderOverride(AIChatModel::ProviderOverride { "fake-openai", "gpt-test" });
    chat->newChat();
    EXPECT_TRUE(chat->turns().isEmpty());
    EXPECT_FALSE(chat->error());
    EXPECT_TRUE(chat->attachments().isEmpty());
    EXPECT_FALSE(chat->pendingContext());
    EXPECT_FALSE(chat->selection());
    EXPECT_FALSE(chat->providerOverride());
    EXPECT_NE(chat->conversationID(), before);
    EXPECT_FALSE(chat->lastAnswer());
    chat->send("Q2");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(saved().size(), 2) << "the next answer writes a new file";
}

TEST_F(AIChatModelTest, WhoAnswersFollowsOverrideThenAgentThenSelection)
{
    QList<AIAgent> agents = AIAgent::defaults();
    agents.append(AIAgent { "pinned", "Pinned", "Pinned instructions.", "pin", "fake-openai", "gpt-pinned" });
    agents.append(AIAgent { "provider-only", "P", "Provider only.", "pin", "fake-openai", "" });
    agents.append(AIAgent { "model-only", "M", "Model only.", "pin", "", "orphan-model" });
    preferences->setAgents(agents);
    const struct {
        const char* agent;
        std::optional<AIChatModel::ProviderOverride> override;
        QByteArray path;
        QString model;
        QString system;
    } cases[] = {
        { "general", std::nullopt, "/a/v1/messages", "claude-test", AIAgent::general().instructions },
        { "pinned", std::nullopt, "/o/v1/chat/completions", "gpt-pinned", "Pinned instructions." },
        { "provider-only", std::nullopt, "/o/v1/chat/completions", "gpt-test", "Provider only." },
        // A model without its provider is not used: the selected provider answers with its model.
        { "model-only", std::nullopt, "/a/v1/messages", "claude-test", "Model only." },
        { "pinned", AIChatModel::ProviderOverride { "fake-anthropic", "claude-override" }, "/a/v1/messages",
          "claude-override", "Pinned instructions." },
        { "general", AIChatModel::ProviderOverride { "no-such-provider", "x" }, "/a/v1/messages", "claude-test",
          AIAgent::general().instructions },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.agent);
        chat->newChat();
        preferences->setSelectedAgentID(test.agent);
        chat->setProviderOverride(test.override);
        chat->send("Q");
        ASSERT_TRUE(waitUntilIdle());
        const FakeRequest request = server.lastRequest();
        EXPECT_EQ(request.path, test.path);
        EXPECT_EQ(request.json()["model"].toString(), test.model);
        const QString system = request.path.startsWith("/a/") ? request.json()["system"].toString()
                                                              : request.json()["messages"][0]["content"].toString();
        EXPECT_EQ(system, test.system);
    }
}

TEST_F(AIChatModelTest, SilentCommandsLeaveTheChatAlone)
{
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "  Fixed", " text.\n" })));
    preferences->setAgents(AIAgent::defaults());
    preferences->setSelectedAgentID("editor");
    QSignalSpy turns(chat.get(), &AIChatModel::turnsChanged);
    QSignalSpy streaming(chat.get(), &AIChatModel::isStreamingChanged);

    const struct {
        AICommand command;
        QByteArray path;
        QString model;
    } cases[] = {
        { AICommand::defaults()[1], "/a/v1/messages", "claude-test" },
        { AICommand { "c", "C", "Do.", "i", "no-such-provider", "x", false }, "/a/v1/messages", "claude-test" },
        { AICommand { "c", "C", "Do.", "i", "fake-openai", "gpt-special", false }, "/o/v1/chat/completions", "gpt-special" },
    };
    for (const auto& test : cases) {
        std::optional<AIChatModel::SilentResult> result;
        chat->runSilently(test.command, "teh text", [&](const AIChatModel::SilentResult& r) { result = r; });
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(*result);
        EXPECT_EQ(**result, test.path.startsWith("/a/") ? "Fixed text." : "Hi!");
        const FakeRequest request = server.lastRequest();
        EXPECT_EQ(request.path, test.path);
        EXPECT_EQ(request.json()["model"].toString(), test.model);
        const QJsonArray messages = request.json()["messages"].toArray();
        EXPECT_EQ(messages.last()["content"].toString(), test.command.message("teh text"));
        const QString system = test.path.startsWith("/a/") ? request.json()["system"].toString() : messages[0]["content"].toString();
        EXPECT_EQ(system, AIAgent::general().instructions) << "not the selected agent's";
    }
    answerWith(K::anthropic, FakeResponse::json(401, { { "error", QJsonObject { { "message", "nope" } } } }));
    std::optional<AIChatModel::SilentResult> failure;
    chat->runSilently(AICommand::defaults()[0], "x", [&](const AIChatModel::SilentResult& r) { failure = r; });
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    ASSERT_FALSE(*failure);
    EXPECT_EQ(failure->error(), AIError::http(401, "nope"));
    // A rewrite cut off on the way is no rewrite: it never replaces the user's text.
    answerWith(K::anthropic, FakeResponse::sse(FakeResponse::anthropicEvents({ "Fixed", " te" }).mid(0, 5)));
    failure.reset();
    chat->runSilently(AICommand::defaults()[0], "x", [&](const AIChatModel::SilentResult& r) { failure = r; });
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    ASSERT_FALSE(*failure);
    EXPECT_EQ(failure->error(), AIError::cutOff());

    EXPECT_TRUE(turns.isEmpty());
    EXPECT_TRUE(streaming.isEmpty());
    EXPECT_FALSE(chat->error());
    EXPECT_TRUE(saved().isEmpty());
}

TEST_F(AIChatModelTest, KeysStayOutOfErrorsLogsAndSavedChats)
{
    // A server that quotes the key back in its error and in its answer's error event.
    server.on("POST", "/o/v1/chat/completions", [](const FakeRequest& request) {
        return FakeResponse::json(401, { { "error", QJsonObject { { "message", "Rejected: " + QString(request.header("Authorization")) } } } });
    });
    preferences->setSelectedProviderID("fake-openai");

    static QStringList logLines;
    logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logLines << text;
    });
    QLoggingCategory::setFilterRules("com.vantrel.launcher.ai.info=true");
    chat->send("Hello");
    const bool idle = waitUntilIdle();
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);
    ASSERT_TRUE(idle);

    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer " + openAIKey.toUtf8());
    ASSERT_TRUE(chat->error());
    EXPECT_TRUE(chat->error()->startsWith("Rejected: Bearer "));
    EXPECT_FALSE(chat->error()->contains(openAIKey));
    EXPECT_FALSE(logLines.isEmpty()) << "the failure is logged";
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(openAIKey)) << line.toStdString();
    ASSERT_EQ(saved().size(), 1);
    EXPECT_FALSE(everythingSaved().contains(openAIKey.toUtf8()));
    EXPECT_FALSE(everythingSaved().contains(anthropicKey.toUtf8()));
}

} // namespace
