#include "VantrelLauncher/Settings/AISettingsModel.h"
#include "VantrelLauncher/Settings/CustomProviderSheetModel.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "support/KeyringWait.h"
#include "support/FakeAIServer.h"
#include "support/TempHome.h"

#include "SettingsTestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Check = CustomProviderSheetModel::URLCheck;

TEST(CustomProviderSheetTest, IdsAreCustomAndEightRandomHexDigits)
{
    const QRegularExpression pattern(QStringLiteral("^custom-[0-9a-f]{8}$"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString id = CustomProviderSheetModel::newProviderID();
        EXPECT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 18);
}

TEST(CustomProviderSheetTest, TheBaseURLIsStoredTrimmedOfBlanksAndSlashes)
{
    const struct {
        QString typed;
        QString stored;
    } cases[] {
        { "http://localhost:1234/v1", "http://localhost:1234/v1" },
        { "http://host/v1///", "http://host/v1" },
        { " \thttp://host/v1/ \t", "http://host/v1" },
        { "https://host", "https://host" },
        { "https://host/", "https://host" },
        // Only blanks and tabs are trimmed, and slashes after them.
        { "/http://host/v1", "http://host/v1" },
        { "\nhttp://host/v1", "\nhttp://host/v1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomProviderSheetModel::normalizedBaseURL(c.typed), c.stored) << c.typed.toStdString();
}

TEST(CustomProviderSheetTest, OnlyWebAddressesPassAndKeysTravelOverTLSUnlessTheServerIsLocal)
{
    const struct {
        QString typed;
        bool needsKey;
        Check check;
    } cases[] {
        { "http://localhost:1234/v1", false, Check::ok },
        { "http://localhost:1234/v1", true, Check::ok },
        { "http://LOCALHOST:1234/v1", true, Check::ok },
        { "http://127.0.0.1:8000/v1", true, Check::ok },
        { "http://127.1.2.3:8000/v1", true, Check::ok },
        { "http://[::1]:8000/v1", true, Check::ok },
        { "http://example.com/v1", false, Check::ok },
        { "http://example.com/v1", true, Check::needsHTTPS },
        { "http://192.168.1.20:1234/v1", true, Check::needsHTTPS },
        { "http://localhost.example.com/v1", true, Check::needsHTTPS },
        { "https://example.com/v1", true, Check::ok },
        { "HTTPS://example.com/v1", true, Check::ok },
        { "ftp://example.com/v1", false, Check::notWeb },
        { "file:///tmp/socket", false, Check::notWeb },
        { "javascript:alert(1)", false, Check::notWeb },
        { "localhost:1234", false, Check::notWeb },
        { "example.com/v1", false, Check::notURL },
        { "", false, Check::notURL },
        { "http://", false, Check::notURL },
        { "http://exa mple.com", false, Check::notURL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomProviderSheetModel::checkURL(c.typed, c.needsKey), c.check) << c.typed.toStdString() << " key " << c.needsKey;
}

class CustomProviderSheetModelTest : public ::testing::Test {
protected:
    CustomProviderSheetModelTest()
    {
        EXPECT_TRUE(server.start());
        AISettingsModel::Services services;
        services.confirm = &confirm;
        services.keySetup.forgetCopiedText = [this](const QString& text) { forgotten << text; };
        tab = std::make_unique<AISettingsModel>(preferences, services);
        tab->enter();
        tab->addCustomServer();
        sheet = tab->customSheet();
    }
    ~CustomProviderSheetModelTest() override
    {
        for (const AIProvider& provider : preferences.customProviders())
            KeyringWait::remove(provider.keychainAccount());
    }

    TempHome home;
    Preferences preferences;
    FakeAIServer server;
    AnsweringConfirm confirm;
    std::unique_ptr<AISettingsModel> tab;
    CustomProviderSheetModel* sheet = nullptr;
    // What the sheet asked the clipboard history to forget.
    QStringList forgotten;
};

// Longer than the pause after which a server without a key is asked for its models.
void waitPastTheTypingPause()
{
    spinUntil([] { return false; }, 2 * CustomProviderSheetModel::modelLookupPause);
}

TEST_F(CustomProviderSheetModelTest, StartsOnALocalServerAndNeedsANameAndAModel)
{
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->baseURL(), "http://localhost:1234/v1");
    EXPECT_FALSE(sheet->needsKey());
    EXPECT_FALSE(sheet->canAdd());
    sheet->setName(" ");
    EXPECT_FALSE(sheet->canAdd()) << "no model yet";
    sheet->setModel("local-model");
    EXPECT_TRUE(sheet->canAdd());
    sheet->setNeedsKey(true);
    EXPECT_FALSE(sheet->canAdd()) << "a key is needed";
    sheet->setApiKey("  ");
    EXPECT_FALSE(sheet->canAdd());
    sheet->setApiKey("sk-local-key");
    EXPECT_TRUE(sheet->canAdd()) << "a key may go to a server on this computer over http";
    sheet->setBaseURL("http://models.example.com/v1");
    EXPECT_FALSE(sheet->canAdd());
    EXPECT_EQ(sheet->urlProblem(), "A server that needs a key must use https://, unless it runs on this computer.");
    sheet->setNeedsKey(false);
    EXPECT_TRUE(sheet->canAdd());
    EXPECT_EQ(sheet->urlProblem(), "");

    QSignalSpy done(sheet, &CustomProviderSheetModel::done);
    sheet->cancel();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][0].toString(), "");
    EXPECT_EQ(tab->customSheet(), nullptr);
    EXPECT_TRUE(preferences.customProviders().isEmpty());
}

TEST_F(CustomProviderSheetModelTest, AServerWithAKeyIsAddedListedAndAnswersAChat)
{
    const QString key = "sk-own-server-" + QUuid::createUuid().toString(QUuid::Id128);
    server.on("GET", "/v1/models", FakeResponse::modelList({ "text-embedding-3", "served-chat-model" }));
    server.on("POST", "/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents({ "Hello ", "there" })));

    sheet->setName("My Server");
    sheet->setNeedsKey(true);
    sheet->setApiKey(key);
    // The address typed a character at a time, pausing: the key waits for Check or Add.
    const QString address = server.url("/v1/");
    for (qsizetype typed = 1; typed <= address.size(); ++typed)
        sheet->setBaseURL(address.left(typed));
    waitPastTheTypingPause();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(sheet->canAdd()) << "Add asks the server for its models";

    sheet->checkServer();
    ASSERT_TRUE(spinUntil([&] { return !sheet->models().isEmpty(); }));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer " + key.toUtf8());
    EXPECT_EQ(sheet->models(), QStringList({ "served-chat-model", "text-embedding-3" }));
    EXPECT_EQ(sheet->model(), "served-chat-model") << "a chat model is picked from the list";
    ASSERT_TRUE(sheet->canAdd());

    QSignalSpy done(sheet, &CustomProviderSheetModel::done);
    ASSERT_TRUE(sheet->add());
    // The keyring answers later; nothing is added before it has the key.
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(preferences.customProviders().isEmpty());
    EXPECT_FALSE(sheet->add()) << "a second click while the key is stored adds nothing more";
    ASSERT_TRUE(spinUntil([&] { return done.count() == 1; }));
    ASSERT_GE(server.requestCount(), 2) << "Add asked the server once more";
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer " + key.toUtf8());
    const QString id = done[0][0].toString();
    ASSERT_EQ(preferences.customProviders().size(), 1);
    const AIProvider added = preferences.customProviders().first();
    EXPECT_EQ(added, (AIProvider { id, "My Server", AIProvider::Kind::openAICompatible, server.url("/v1"), true, "" }));
    EXPECT_EQ(preferences.modelByProvider().value(id), "served-chat-model");
    EXPECT_EQ(KeyringWait::get("provider." + id), key);
    ASSERT_FALSE(tab->providerRows().isEmpty());
    EXPECT_EQ(tab->providerRows().last()->providerID(), id) << "the new server has its row";

    // The server is usable at once: no other provider can answer, so the chat uses it and sends
    // the key and the chosen model.
    EXPECT_EQ(preferences.selectedProviderID(), id);
    AIChatModel chat(preferences);
    chat.send("Hi");
    ASSERT_TRUE(spinUntil([&] { return !chat.isStreaming(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(chat.error());
    EXPECT_EQ(chat.lastAnswer(), "Hello there");
    const FakeRequest request = server.lastRequest();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + key.toUtf8());
    EXPECT_EQ(request.json().value("model").toString(), "served-chat-model");

    // The key is in the keyring only.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << file.fileName().toStdString();
    }

    // Removed from its row: server, model choice and key are gone.
    confirm.answer = true;
    ASSERT_TRUE(tab->providerRows().last()->remove());
    EXPECT_TRUE(preferences.customProviders().isEmpty());
    EXPECT_FALSE(preferences.modelByProvider().contains(id));
    EXPECT_FALSE(KeyringWait::get("provider." + id).has_value());
    ASSERT_TRUE(spinUntil([&] {
        return std::ranges::none_of(tab->providerRows(), [&](ProviderRowModel* row) { return row->providerID() == id; });
    }));
}

TEST_F(CustomProviderSheetModelTest, AServerThatListsNoModelsTakesATypedOne)
{
    server.on("GET", "/v1/models", FakeResponse::json(404, { { "error", QJsonObject { { "message", "no such route" } } } }));
    sheet->setName("Bare");
    sheet->setBaseURL(server.url("/v1"));
    ASSERT_TRUE(spinUntil([&] { return sheet->modelStatus().startsWith("Couldn't"); }));
    EXPECT_EQ(sheet->modelStatus(), "Couldn't load models: no such route (404)");
    EXPECT_TRUE(sheet->models().isEmpty());
    EXPECT_FALSE(sheet->canAdd());
    sheet->setModel("typed-model");
    ASSERT_TRUE(sheet->add());
    const AIProvider added = preferences.customProviders().first();
    EXPECT_FALSE(added.needsKey);
    EXPECT_EQ(preferences.modelByProvider().value(added.id), "typed-model");
    EXPECT_TRUE(preferences.configuredProviders().contains(added)) << "a keyless server with a model is configured";
}

TEST_F(CustomProviderSheetModelTest, AnAnswerForAnEarlierAddressIsDropped)
{
    FakeResponse slow = FakeResponse::modelList({ "from-the-old-address" });
    slow.pieces.first().delay = std::chrono::milliseconds(600);
    server.on("GET", "/old/models", slow);
    server.on("GET", "/new/models", FakeResponse::modelList({ "from-the-new-address" }));
    sheet->setBaseURL(server.url("/old"));
    ASSERT_TRUE(server.waitForRequests(1));
    sheet->setBaseURL(server.url("/new"));
    ASSERT_TRUE(spinUntil([&] { return !sheet->models().isEmpty(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(900));
    EXPECT_EQ(sheet->models(), QStringList({ "from-the-new-address" }));
    EXPECT_EQ(sheet->model(), "from-the-new-address");
}

TEST_F(CustomProviderSheetModelTest, NoKeyIsSentToAnAddressThatMayNotHaveIt)
{
    server.on("GET", "/v1/models", FakeResponse::modelList({ "m" }));
    sheet->setName("Remote");
    sheet->setNeedsKey(true);
    // Without a key nothing is asked; with one, only a valid address is.
    sheet->setBaseURL(server.url("/v1"));
    spinUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(server.requestCount(), 0);
    sheet->setApiKey("sk-not-for-everyone-0123456789");
    sheet->setBaseURL("ftp://127.0.0.1/v1");
    spinUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(sheet->add());
    EXPECT_TRUE(preferences.customProviders().isEmpty());
}

TEST_F(CustomProviderSheetModelTest, AddChecksTheKeyPicksAModelAndForgetsThePastedKey)
{
    const QString key = "sk-pasted-" + QUuid::createUuid().toString(QUuid::Id128);
    const QString pasted = "  " + key + "\n";
    server.on("GET", "/v1/models", FakeResponse::modelList({ "served-chat-model" }));
    sheet->setName("Pasted");
    sheet->setBaseURL(server.url("/v1"));
    sheet->setNeedsKey(true);
    sheet->setApiKey(pasted);
    EXPECT_EQ(sheet->keyProblem(), "") << "the blanks and line break around a pasted key are dropped";
    ASSERT_TRUE(sheet->canAdd());
    EXPECT_TRUE(sheet->model().isEmpty());

    QSignalSpy done(sheet, &CustomProviderSheetModel::done);
    ASSERT_TRUE(sheet->add());
    EXPECT_FALSE(sheet->canAdd()) << "while the server is asked";
    ASSERT_TRUE(spinUntil([&] { return done.count() == 1; }));
    ASSERT_GE(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer " + key.toUtf8());
    const QString id = done[0][0].toString();
    EXPECT_EQ(preferences.modelByProvider().value(id), "served-chat-model") << "the model comes from the server's list";
    EXPECT_EQ(KeyringWait::get("provider." + id), key);
    EXPECT_EQ(forgotten, QStringList({ pasted, key })) << "the pasted key leaves the clipboard history";
}

TEST_F(CustomProviderSheetModelTest, AServerThatRefusesTheKeyIsNotAdded)
{
    server.on("GET", "/v1/models", FakeResponse::json(401, { { "error", QJsonObject { { "message", "Invalid key" } } } }));
    sheet->setName("Strict");
    sheet->setBaseURL(server.url("/v1"));
    sheet->setNeedsKey(true);
    sheet->setApiKey("sk-wrong-" + QUuid::createUuid().toString(QUuid::Id128));
    // A typed model does not let a refused key through.
    sheet->setModel("typed-model");
    QSignalSpy done(sheet, &CustomProviderSheetModel::done);
    ASSERT_TRUE(sheet->add());
    ASSERT_TRUE(spinUntil([&] { return sheet->canAdd(); }));
    EXPECT_EQ(sheet->modelStatus(), "Couldn't load models: Invalid key (401)");
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(preferences.customProviders().isEmpty());
    EXPECT_TRUE(preferences.modelByProvider().isEmpty());
    EXPECT_TRUE(forgotten.isEmpty());
}

TEST_F(CustomProviderSheetModelTest, AKeyWithAControlCharacterInsideIsRefused)
{
    server.on("GET", "/v1/models", FakeResponse::modelList({ "m" }));
    sheet->setName("Local");
    sheet->setBaseURL(server.url("/v1"));
    sheet->setNeedsKey(true);
    sheet->setModel("m");
    for (const QString& key : { QString("sk-one\nX-Other: 1"), QString("sk-one\tsk-two"), QString("sk-one") + QChar(0) + "two" }) {
        SCOPED_TRACE(key.toStdString());
        sheet->setApiKey(key);
        EXPECT_EQ(sheet->keyProblem(),
                  "The key has a line break or another hidden character inside. Copy only the key and paste it again.");
        EXPECT_FALSE(sheet->canCheck());
        EXPECT_FALSE(sheet->canAdd());
        sheet->checkServer();
        EXPECT_FALSE(sheet->add());
    }
    waitPastTheTypingPause();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(preferences.customProviders().isEmpty());
    sheet->setApiKey(" sk-one ");
    EXPECT_EQ(sheet->keyProblem(), "");
    EXPECT_TRUE(sheet->canAdd());
}

TEST_F(CustomProviderSheetModelTest, TheNewServerIsSelectedOnlyWhenTheSelectedProviderCannotAnswer)
{
    const struct {
        const char* what;
        bool selectedAnswers;
    } cases[] { { "nothing configured", false }, { "a configured provider is selected", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AIProvider desk = ownServer("Desk", "http://localhost:1234/v1", false);
        preferences.setCustomProviders({ desk });
        preferences.setModelByProvider(c.selectedAnswers ? Preferences::ModelMap { { desk.id, "desk-model" } }
                                                         : Preferences::ModelMap {});
        preferences.setSelectedProviderID(desk.id);
        tab->addCustomServer();
        CustomProviderSheetModel* added = tab->customSheet();
        ASSERT_TRUE(added);
        QSignalSpy done(added, &CustomProviderSheetModel::done);
        added->setName("Second");
        added->setModel("second-model");
        ASSERT_TRUE(added->add());
        ASSERT_EQ(done.count(), 1);
        const QString id = done[0][0].toString();
        EXPECT_EQ(preferences.selectedProviderID(), c.selectedAnswers ? desk.id : id);
    }
}

} // namespace
