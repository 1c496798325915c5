/*
 * Checks what the chat's view model offers its view: key prompt, labels, agent and provider lists,
 * waiting attachments and the rows of the conversation. The fixture ties a view model to a real
 * chat model and preferences, so tests change those two and read the result from the view. Some
 * results follow a change only after the event loop has run, hence the processEvents calls. The
 * streaming tests talk to a local fake server and count model signals to see how much each chunk
 * disturbs.
 */
#include "VantrelLauncher/Views/ChatViewModel.h"
#include "support/FakeAIServer.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A small but real encoded picture, for telling attachments that decode from bytes that do not.
QByteArray png(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ChatViewModelTest : public ::testing::Test {
protected:
    ChatViewModelTest()
    {
        // Two opposites: "keyed" needs a key and brings the model "k-1", while "local" needs no
        // key and names no model.
        preferences.setCustomProviders({
            AIProvider { "keyed", "Keyed Service", AIProvider::Kind::openAICompatible, "http://127.0.0.1:9/v1", true, "k-1" },
            AIProvider { "local", "Local Runner", AIProvider::Kind::openAICompatible, "http://127.0.0.1:9/v1", false, "" },
        });
        view.setChat(&chat);
        view.setPreferences(&preferences);
        // The check is set on the class, not on one view, so each fixture sets its own, which
        // reads that fixture's list. A test grants a key by adding the account to the list.
        ChatViewModel::setKeyCheck([this](const QString& account) { return accountsWithKeys.contains(account); });
    }

    // The order matters: the chat takes a reference to the preferences when it is built, and the
    // view, declared after both, is destroyed before the objects it points to.
    TempHome home;
    Preferences preferences;
    AIChatModel chat { preferences };
    ChatViewModel view;
    QStringList accountsWithKeys;
};

TEST_F(ChatViewModelTest, TheEmptyChatAsksForAMissingKeyElseShowsTheKeys)
{
    preferences.setSelectedProviderID("keyed");
    EXPECT_TRUE(view.isEmpty());
    QCoreApplication::processEvents(); // the keyring is asked outside the view's bindings
    EXPECT_TRUE(view.needsKey());
    EXPECT_EQ(view.needsKeyMessage(), "Add your Keyed Service API key to start.");

    // Only the id is filled in; the object serves to get the account name the key check will be
    // asked about.
    AIProvider keyed;
    keyed.id = QStringLiteral("keyed");
    accountsWithKeys << keyed.keychainAccount();
    // Takes effect at once: needsKey() is read right after it without running the event loop.
    view.refreshKeys();
    EXPECT_FALSE(view.needsKey());
    EXPECT_EQ(view.emptyHint(), "Ask Assistant anything. ↩ send · Ctrl+Shift+S attach screen · Ctrl+Y history · "
                                "Ctrl+N new chat");
    EXPECT_EQ(view.modelLabel(), "k-1");

    // A provider without a chosen model shows "No model"; one that needs no key never asks.
    preferences.setSelectedProviderID("local");
    QCoreApplication::processEvents();
    EXPECT_EQ(view.modelLabel(), "No model");
    EXPECT_FALSE(view.needsKey());

    // The override of this chat wins over the selected provider.
    chat.setProviderOverride(AIChatModel::ProviderOverride { "keyed", "k-2" });
    EXPECT_EQ(view.modelLabel(), "k-2");
}

TEST_F(ChatViewModelTest, AgentsAndProvidersMarkTheCurrentOne)
{
    preferences.setModelByProvider({ { "local", "tiny" } });
    preferences.setSelectedProviderID("local");
    QSignalSpy changed(&view, &ChatViewModel::changed);
    const QVariantList agents = view.agents();
    ASSERT_FALSE(agents.isEmpty());
    EXPECT_TRUE(agents.first().toMap().value("selected").toBool());
    // The first agent is the selected one at the start, so choosing the second is a real change
    // that has to emit the signal.
    const QString second = agents.value(1).toMap().value("id").toString();
    view.selectAgent(second);
    EXPECT_EQ(preferences.selectedAgentID(), second);
    EXPECT_GE(changed.count(), 1) << "the header follows the agent at once";
    EXPECT_EQ(view.agentName(), agents.value(1).toMap().value("name").toString());

    QCoreApplication::processEvents();
    QStringList providers;
    // Each provider becomes its title, with " *" added if selected, so one comparison covers the
    // name, the model and the mark.
    for (const QVariant& provider : view.providers())
        providers << provider.toMap().value("title").toString() + (provider.toMap().value("selected").toBool() ? " *" : "");
    EXPECT_TRUE(providers.contains("Local Runner · tiny *")) << providers.join(" | ").toStdString();
}

TEST_F(ChatViewModelTest, WaitingPicturesAndContext)
{
    EXPECT_FALSE(view.showsAttachmentBar());
    chat.setAttachments({ png(Qt::red), QByteArray("not a picture"), png(Qt::blue) });
    EXPECT_TRUE(view.showsAttachmentBar());
    QList<int> shown;
    // The index is the place in the chat's own list, not among the pictures shown: of red, text
    // and blue, 0 and 2 are listed.
    for (const QVariant& attachment : view.attachments())
        shown << attachment.toMap().value("index").toInt();
    EXPECT_EQ(shown, QList<int>({ 0, 2 })) << "bytes that are no picture are sent but not shown";
    // Takes that same index, so 2 removes the blue picture and leaves the red one and the text;
    // counted among the shown pictures it would be out of range.
    view.removeAttachment(2);
    EXPECT_EQ(chat.attachments().size(), 2);
    EXPECT_EQ(chat.attachments().value(1), QByteArray("not a picture"));

    // Emptied first, so that the bar can only be showing because of the context.
    chat.setAttachments({});
    chat.setPendingContext(QString("first line\nsecond line\nthird line that runs on and on"));
    EXPECT_TRUE(view.showsAttachmentBar());
    // Line breaks become spaces and the text is cut at 40 characters: 11 for "first line ", 12 for
    // "second line ", 11 for "third line " and 6 for "that r".
    EXPECT_EQ(view.contextChip(), "first line second line third line that r");
    EXPECT_EQ(view.contextChip().size(), ChatViewModel::contextChipLength);
}

TEST_F(ChatViewModelTest, AStreamingAnswerChangesOnlyItsOwnRow)
{
    FakeAIServer server;
    ASSERT_TRUE(server.start());
    server.on("POST", "/v1/chat/completions",
              FakeResponse::sse(FakeResponse::openAIEvents({ "Hel", "lo", " there" }), std::chrono::milliseconds(40)));
    preferences.setCustomProviders({ AIProvider { "local", "Local Runner", AIProvider::Kind::openAICompatible,
                                                  server.url("/v1"), false, "tiny" } });
    preferences.setSelectedProviderID("local");
    // Answers that there is no key, which keeps the keyring out of the test; the provider needs
    // none.
    chat.setKeyLookup([](const QString&) { return std::optional<QString>(); });

    ChatTurnListModel* turns = view.turns();
    // Watches the model's signals and aborts the test program as soon as they break the rules of
    // Qt's item models, such as a row count that changes unannounced.
    QAbstractItemModelTester tester(turns, QAbstractItemModelTester::FailureReportingMode::Fatal);
    chat.send("hello");
    // Both rows are there as soon as send() returns: the question and an answer still waiting for
    // its first text.
    ASSERT_EQ(turns->rowCount(), 2);
    EXPECT_TRUE(turns->data(turns->index(0), ChatTurnListModel::IsUserRole).toBool());
    EXPECT_EQ(turns->data(turns->index(0), ChatTurnListModel::ShownTextRole), "hello");
    EXPECT_TRUE(turns->data(turns->index(1), ChatTurnListModel::IsWaitingRole).toBool());

    // The spies start after send(), so the insertion of the two rows is not counted, only what the
    // stream does.
    QSignalSpy reset(turns, &QAbstractItemModel::modelReset);
    QSignalSpy changed(turns, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.isStreaming(); }, 10000));
    EXPECT_EQ(turns->data(turns->index(1), ChatTurnListModel::TextRole), "Hello there");
    EXPECT_FALSE(turns->data(turns->index(1), ChatTurnListModel::IsWaitingRole).toBool());
    EXPECT_EQ(reset.count(), 0) << "the rows above keep their views";
    // The 40 ms between events spread the answer out, so it has to show in at least two steps.
    // Each of them must name row 1, the answer, as its first changed row.
    ASSERT_GE(changed.count(), 2);
    for (const QList<QVariant>& change : changed)
        EXPECT_EQ(change.value(0).toModelIndex().row(), 1);

    chat.newChat();
    EXPECT_EQ(turns->rowCount(), 0);
}

TEST_F(ChatViewModelTest, AnAnswerStreamedFasterThanFramesChangesItsRowOnceAFrameAndLosesNoChunk)
{
    QStringList chunks;
    // Numbered chunks, "word0 " to "word299 ", make a lost, doubled or misplaced one visible in
    // the joined text.
    for (int chunk = 0; chunk < 300; ++chunk)
        chunks << QString("word%1 ").arg(chunk);
    FakeAIServer server;
    ASSERT_TRUE(server.start());
    // Every chunk at once, then the first three again with the stream left open.
    server.on("POST", "/whole/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents(chunks)));
    // Only the first four events made for these three chunks are sent, then the connection stalls:
    // the chat gets the text but no end of the answer.
    server.on("POST", "/open/v1/chat/completions",
              FakeResponse::sse(FakeResponse::openAIEvents(chunks.mid(0, 3)).mid(0, 4)).endWith(FakeResponse::Ending::stall));
    chat.setKeyLookup([](const QString&) { return std::optional<QString>(); });
    ChatTurnListModel* turns = view.turns();
    QAbstractItemModelTester tester(turns, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row 1 is the answer in both parts of the test, as each send() starts from an empty chat.
    const auto answerShown = [&] { return turns->data(turns->index(1), ChatTurnListModel::TextRole).toString(); };

    preferences.setCustomProviders({ AIProvider { "local", "Local Runner", AIProvider::Kind::openAICompatible,
                                                  server.url("/whole/v1"), false, "tiny" } });
    preferences.setSelectedProviderID("local");
    QSignalSpy rowChanged(turns, &QAbstractItemModel::dataChanged);
    QSignalSpy viewChanged(&view, &ChatViewModel::changed);
    QElapsedTimer clock;
    clock.start();
    chat.send("hello");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.isStreaming(); }, 10000));
    // The whole answer is shown as the stream ends, after at most one change a frame before.
    EXPECT_EQ(answerShown(), chunks.join(""));
    // One change for each frame that has passed, plus two to spare. If a frame took 16 ms, 160 ms
    // would allow 12 changes, far fewer than the 300 chunks. The clock starts before send(), so it
    // covers everything the spy counts.
    EXPECT_LE(rowChanged.count(), clock.elapsed() / FrameThrottle::frameMilliseconds + 2);
    // The view's other parts heard of the question and the stream's start and end, not of each chunk.
    EXPECT_LT(viewChanged.count(), 10);

    chat.newChat();
    preferences.setCustomProviders({ AIProvider { "local", "Local Runner", AIProvider::Kind::openAICompatible,
                                                  server.url("/open/v1"), false, "tiny" } });
    chat.send("again");
    // A stream that stops sending shows what it sent within a frame or two, still streaming.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerShown() == chunks.mid(0, 3).join(""); }, 10000));
    EXPECT_TRUE(chat.isStreaming());
    // The stalled stream would not end by itself.
    chat.cancel();
}

} // namespace
