#include "AITestSupport.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "support/KeyringWait.h"
#include "support/TempHome.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

// The one path that reads API keys from the real keyring of the test session
// (gnome-keyring, see scripts/test-session); the other chat tests inject their keys.
namespace {

TEST(AIChatModelKeyringTest, TheKeyComesFromTheKeyringAndGoesNowhereElse)
{
    TempHome home;
    FakeAIServer server;
    ASSERT_TRUE(server.start());
    server.on("POST", "/v1/messages", FakeResponse::sse(FakeResponse::anthropicEvents({ "Hi" })));

    // An id of its own, so that parallel test runs never share the keyring item.
    const QString id = "keyring-" + QUuid::createUuid().toString(QUuid::Id128);
    const AIProvider provider { id, "Keyring Provider", AIProvider::Kind::anthropic, server.url("/v1"), true, "claude-test" };
    const QString key = "sk-ant-api03-KEYRINGTEST-" + QUuid::createUuid().toString(QUuid::Id128);
    Preferences preferences;
    preferences.setCustomProviders({ provider });
    preferences.setSelectedProviderID(id);
    AIChatModel chat(preferences);

    chat.send("Without a key");
    ASSERT_TRUE(spinUntil([&] { return !chat.isStreaming(); }));
    EXPECT_EQ(chat.error(), "Add your Keyring Provider API key in Settings → AI.");
    EXPECT_EQ(server.requestCount(), 0);

    ASSERT_TRUE(KeyringWait::set("  " + key + "\n", provider.keychainAccount()));
    chat.newChat();
    chat.send("With a key");
    ASSERT_TRUE(spinUntil([&] { return !chat.isStreaming(); }, std::chrono::seconds(30)));
    KeyringWait::remove(provider.keychainAccount());

    EXPECT_FALSE(chat.error());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().header("x-api-key"), key.toUtf8());
    EXPECT_EQ(chat.lastAnswer(), "Hi");

    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << file.fileName().toStdString();
        ++files;
    }
    EXPECT_GE(files, 2) << "both chats were saved";
}

} // namespace
