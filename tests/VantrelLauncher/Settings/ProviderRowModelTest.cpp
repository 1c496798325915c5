#include "VantrelLauncher/Settings/AISettingsModel.h"
#include "VantrelLauncher/Settings/ProviderRowModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "support/KeyringWait.h"
#include "support/FakeAIServer.h"
#include "support/TempHome.h"

#include "SettingsTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Provider rows against the loopback AI server and the test session's keyring. Every provider
// here is a server of the test's own with a fresh id, so keyring items never clash with other
// tests; built-in providers whose keys another test holds still count as configured, and the
// expectations take them into account.
namespace {

QStringList providerIDs(const QList<ProviderRowModel*>& rows)
{
    QStringList ids;
    for (const ProviderRowModel* row : rows)
        ids << row->providerID();
    return ids;
}

FakeResponse emptyAnswer(int status)
{
    FakeResponse response;
    response.status = status;
    response.framing = FakeResponse::Framing::contentLength;
    return response;
}

class ProviderRowModelTest : public ::testing::Test {
protected:
    ProviderRowModelTest()
    {
        EXPECT_TRUE(server.start());
    }
    ~ProviderRowModelTest() override
    {
        for (const QString& account : std::as_const(accounts))
            KeyringWait::remove(account);
    }

    void storeKey(const AIProvider& provider, const QString& key)
    {
        ASSERT_TRUE(KeyringWait::set(key, provider.keychainAccount()));
        accounts << provider.keychainAccount();
    }
    // A built-in provider whose key the test session's keyring holds comes before any server.
    static std::optional<QString> presetWithKey()
    {
        for (const AIProvider& preset : AIProvider::presets()) {
            if (preset.needsKey && Keychain::hasKey(preset.keychainAccount()))
                return preset.id;
        }
        return std::nullopt;
    }

    TempHome home;
    Preferences preferences;
    FakeAIServer server;
    AnsweringConfirm confirm;
    QStringList accounts;
};

TEST(ProviderRowPickerTest, OptionsPutAnUnlistedCurrentModelFirst)
{
    const struct {
        QString current;
        QStringList models;
        QStringList options;
    } cases[] {
        { "b", { "a", "b" }, { "a", "b" } },
        { "typed", { "a", "b" }, { "typed", "a", "b" } },
        { "", { "a" }, { "", "a" } },
        { "x", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProviderRowModel::pickerOptions(c.current, c.models), c.options) << c.current.toStdString();
}

TEST_F(ProviderRowModelTest, FetchedModelsMakeAPickerAndChoicesAreStored)
{
    server.on("GET", "/v1/models", FakeResponse::modelList({ "zeta", "alpha" }));
    const AIProvider keyed = ownServer("Keyed", server.url("/v1"), true);
    storeKey(keyed, "sk-test-row-key-0123456789");
    ProviderRowModel row(preferences, keyed, &confirm);
    EXPECT_FALSE(row.usesPicker());
    row.loadModels();
    EXPECT_TRUE(row.loading());
    ASSERT_TRUE(spinUntil([&] { return !row.loading(); }));
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer sk-test-row-key-0123456789");
    EXPECT_TRUE(row.usesPicker());
    // No model chosen and no default model: the empty string is the first option, selected.
    EXPECT_EQ(row.modelOptions(), QStringList({ "", "alpha", "zeta" }));
    EXPECT_EQ(row.modelIndex(), 0);

    row.chooseModel(2);
    EXPECT_EQ(preferences.modelByProvider().value(keyed.id), "zeta");
    EXPECT_EQ(row.modelOptions(), QStringList({ "alpha", "zeta" }));
    EXPECT_EQ(Preferences().modelByProvider().value(keyed.id), "zeta") << "written at once";
}

TEST_F(ProviderRowModelTest, AFailedFetchSaysWhyAndKeepsTheField)
{
    const AIProvider keyed = ownServer("Keyed", server.url("/v1"), true);
    const AIProvider keyless = ownServer("Local", server.url("/v1"), false);
    const AIProvider down = ownServer("Down", QStringLiteral("http://127.0.0.1:1/v1"), false);
    const struct {
        const char* name;
        AIProvider provider;
        FakeResponse response;
        QString key;
        QString error;
    } cases[] {
        { "rejected key", keyed, FakeResponse::json(401, { { "error", QJsonObject { { "message", "Invalid API key" } } } }),
          "sk-rejected-0123456789abc", "Couldn't load models: Invalid API key (401)" },
        { "rejected without a message", keyed, emptyAnswer(403), "sk-rejected-0123456789abc",
          "Couldn't load models: The provider returned an error (403)." },
        { "no key stored", keyed, FakeResponse::modelList({ "never" }), "",
          "Couldn't load models: Add your Keyed API key in Settings → AI." },
        { "empty list", keyless, FakeResponse::modelList({}), "", "" },
        { "nobody listening", down, FakeResponse::modelList({}), "", "Couldn't load models: " },
    };
    for (const auto& c : cases) {
        server.on("GET", "/v1/models", c.response);
        if (!c.key.isEmpty())
            storeKey(c.provider, c.key);
        else
            KeyringWait::remove(c.provider.keychainAccount());
        ProviderRowModel row(preferences, c.provider, &confirm);
        row.loadModels();
        ASSERT_TRUE(spinUntil([&] { return !row.loading(); })) << c.name;
        if (c.error.isEmpty()) {
            EXPECT_EQ(row.loadError(), "") << c.name;
        } else {
            EXPECT_TRUE(row.loadError().startsWith(c.error)) << c.name << ": " << row.loadError().toStdString();
        }
        EXPECT_FALSE(row.usesPicker()) << c.name;
        if (!c.key.isEmpty()) {
            EXPECT_FALSE(row.loadError().contains(c.key)) << c.name;
        }
    }
}

TEST_F(ProviderRowModelTest, ASuccessfulFetchClearsAnEarlierError)
{
    const AIProvider keyless = ownServer("Local", server.url("/v1"), false);
    server.on("GET", "/v1/models", FakeResponse::json(500, { { "error", QJsonObject { { "message", "warming up" } } } }));
    ProviderRowModel row(preferences, keyless, &confirm);
    row.loadModels();
    ASSERT_TRUE(spinUntil([&] { return !row.loading(); }));
    EXPECT_EQ(row.loadError(), "Couldn't load models: warming up (500)");
    server.on("GET", "/v1/models", FakeResponse::modelList({ "m1" }));
    row.loadModels();
    ASSERT_TRUE(spinUntil([&] { return !row.loading(); }));
    EXPECT_EQ(row.loadError(), "");
    EXPECT_EQ(row.models(), QStringList({ "m1" }));
}

TEST_F(ProviderRowModelTest, RemovalAsksAndThenForgetsEverythingOfTheProvider)
{
    const AIProvider first = ownServer("First", server.url("/v1"), false);
    const AIProvider keyed = ownServer("Keyed", server.url("/v1"), true);
    const AIProvider last = ownServer("Last", server.url("/v1"), false);
    const std::optional<QString> preset = presetWithKey();
    const struct {
        const char* name;
        bool confirmed;
        QList<AIProvider> configured; // this test's servers that are configured
        AIProvider removed;
        QString selectedBefore;
        QString selectedAfter;
    } cases[] {
        { "declined", false, { first, keyed }, keyed, keyed.id, keyed.id },
        { "the selected one, another configured", true, { first, keyed, last }, first, first.id,
          preset.value_or(keyed.id) },
        { "the selected one, the last configured", true, { keyed }, keyed, keyed.id, preset.value_or("anthropic") },
        { "not the selected one", true, { first, keyed }, keyed, first.id, first.id },
    };
    for (const auto& c : cases) {
        preferences.setCustomProviders({ first, keyed, last });
        Preferences::ModelMap models;
        for (const AIProvider& provider : c.configured) {
            models.insert(provider.id, "model-of-" + provider.name);
            if (provider.needsKey)
                storeKey(provider, "sk-remove-test-0123456789");
        }
        preferences.setModelByProvider(models);
        preferences.setSelectedProviderID(c.selectedBefore);
        confirm.answer = c.confirmed;
        confirm.asked.clear();

        ProviderRowModel row(preferences, c.removed, &confirm);
        QSignalSpy removed(&row, &ProviderRowModel::removed);
        EXPECT_EQ(row.remove(), c.confirmed) << c.name;
        EXPECT_EQ(confirm.asked, QStringList({ "Remove " + c.removed.name + "?", "Its key is deleted from your keyring.", "Remove" }))
            << c.name;
        EXPECT_EQ(removed.count(), c.confirmed ? 1 : 0) << c.name;
        EXPECT_EQ(preferences.selectedProviderID(), c.selectedAfter) << c.name;
        EXPECT_EQ(preferences.modelByProvider().contains(c.removed.id), !c.confirmed) << c.name;
        EXPECT_EQ(preferences.customProviders().contains(c.removed), !c.confirmed) << c.name;
        if (c.removed.needsKey) {
            EXPECT_EQ(KeyringWait::get(c.removed.keychainAccount()).has_value(), !c.confirmed) << c.name;
        }
        EXPECT_EQ(Preferences().customProviders().size(), c.confirmed ? 2 : 3) << c.name << ": written at once";
    }
}

TEST_F(ProviderRowModelTest, TheTabListsConfiguredProvidersLiveBuiltInsFirst)
{
    server.on("GET", "/v1/models", FakeResponse::modelList({ "m" }));
    const AIProvider local = ownServer("Local", server.url("/v1"), false);
    AISettingsModel tab(preferences, { &confirm, {}, {} });
    tab.enter();
    const QStringList before = providerIDs(tab.providerRows());

    preferences.setCustomProviders({ local });
    EXPECT_EQ(providerIDs(tab.providerRows()), before) << "a server without a model is not configured";
    preferences.setModelByProvider({ { local.id, "m" } });
    EXPECT_EQ(providerIDs(tab.providerRows()), before + QStringList { local.id });
    // The local runner preset, configured after the server, is still listed before it.
    preferences.setModelByProvider({ { local.id, "m" }, { "ollama", "llama" } });
    EXPECT_EQ(providerIDs(tab.providerRows()), (before + QStringList { "ollama", local.id }));

    // Clearing a keyless provider's model field unconfigures it: its row goes at once.
    ProviderRowModel* localRow = tab.providerRows().last();
    localRow->setModel(QString());
    EXPECT_EQ(preferences.modelByProvider().value(local.id, "absent"), "");
    EXPECT_EQ(providerIDs(tab.providerRows()), before + QStringList { "ollama" });
    localRow = nullptr;
    preferences.setModelByProvider({ { local.id, "m" }, { "ollama", "llama" } });

    // Leaving the tab drops the rows; coming back fetches the lists again.
    const int fetches = server.requestCount();
    tab.leave();
    EXPECT_TRUE(tab.providerRows().isEmpty());
    tab.enter();
    ASSERT_FALSE(tab.providerRows().isEmpty());
    EXPECT_TRUE(server.waitForRequests(fetches + 1));
}

} // namespace
