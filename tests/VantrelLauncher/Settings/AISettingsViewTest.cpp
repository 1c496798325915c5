#include "support/FakeAIServer.h"

#include "SettingsTestSupport.h"
#include "SettingsViewFixture.h"

namespace {

// The AI tab as the user drives it, over a loopback server that stands in for every provider.
class AISettingsViewTest : public SettingsViewFixture {
protected:
    AISettingsViewTest()
    {
        EXPECT_TRUE(server.start());
        SettingsModel::Services services;
        services.ai.confirm = &confirm;
        services.keySetup.providers = [this] {
            QList<AIProvider> providers;
            for (AIProvider provider : AIProvider::presets()) {
                provider.baseURL = server.url("/" + provider.id + "/v1");
                providers.append(provider);
            }
            return providers;
        };
        // Tall enough that every row of the tab is on screen without scrolling.
        open(std::make_unique<SettingsModel>(preferences, services, QStringLiteral("ai")), QSize(780, 2400));
    }
    ~AISettingsViewTest() override
    {
        window.reset();
        model.reset();
    }

    FakeAIServer server;
    AnsweringConfirm confirm;
};

TEST_F(AISettingsViewTest, AddingACommandThroughItsSheet)
{
    ASSERT_EQ(window->status(), QQuickView::Ready);
    EXPECT_TRUE(item("noProviders"));
    click(item("addCommandButton"));
    ASSERT_TRUE(spinUntil([&] { return item("commandEditor") || item("commandNameField"); }));
    EXPECT_FALSE(item("deleteButton")) << "a new command cannot be deleted yet";

    click(item("commandPromptEditor"));
    type("Say it in French.");
    click(item("saveButton"));
    ASSERT_TRUE(spinUntil([&] { return !item("commandNameField"); }));
    ASSERT_EQ(preferences.aiCommands().size(), AICommand::defaults().size() + 1);
    EXPECT_EQ(preferences.aiCommands().last().title, "New Command");
    EXPECT_EQ(preferences.aiCommands().last().prompt, "Say it in French.");
    EXPECT_EQ(model->ai()->commandEditor(), nullptr);

    // Escape closes a sheet as Cancel does.
    click(item("addAgentButton"));
    ASSERT_TRUE(spinUntil([&] { return item("agentNameField"); }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !item("agentNameField"); }));
    EXPECT_EQ(model->ai()->agentEditor(), nullptr);
    EXPECT_EQ(preferences.agents(), AIAgent::defaults());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(AISettingsViewTest, RestoreBuiltInsAndTheCustomServerSheet)
{
    ASSERT_TRUE(preferences.setAiCommands({}));
    click(item("restoreBuiltInsButton"));
    EXPECT_EQ(preferences.aiCommands(), AICommand::defaults());

    click(item("addCustomServerButton"));
    ASSERT_TRUE(spinUntil([&] { return item("serverNameField"); }));
    EXPECT_FALSE(item("apiKeyField")) << "no key field until a key is required";
    click(item("needsKeySwitch"));
    ASSERT_TRUE(spinUntil([&] { return item("apiKeyField"); }));
    auto* keyField = item("apiKeyField");
    EXPECT_EQ(keyField->property("echoMode").toInt(), 2) << "the key is typed into a password field";
    click(item("cancelButton"));
    ASSERT_TRUE(spinUntil([&] { return !item("serverNameField"); }));
    EXPECT_TRUE(preferences.customProviders().isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(AISettingsViewTest, TheKeyFieldOnTopConnectsAProviderIntoTheList)
{
    ASSERT_TRUE(item("keyField"));
    EXPECT_TRUE(item("noProviders"));
    server.on("GET", "/ollama/v1/models", FakeResponse::modelList({ "llama3.2" }));
    click(item("ollamaButton"));
    ASSERT_TRUE(spinUntil([&] { return item("provider_ollama"); }));
    EXPECT_FALSE(item("noProviders"));
    EXPECT_EQ(item("keyStatusLine")->property("text").toString(), "Connected to Ollama (local) · using llama3.2.");

    // Leaving the tab and coming back shows an empty field and no status.
    click(item("keyField"));
    type("sk-ant-half-typed");
    model->select(QStringLiteral("general"));
    model->select(QStringLiteral("ai"));
    ASSERT_TRUE(spinUntil([&] { return item("keyField"); }));
    EXPECT_EQ(item("keyField")->property("text").toString(), "");
    EXPECT_EQ(item("keyStatusLine")->property("text").toString(),
              "We detect the provider, check the key and pick a model. It stays in your keyring.");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Return runs a sheet's default action (Save, or Add) while it is enabled, wherever the focus
// is, except in a multi-line field, where it starts a new line.
TEST_F(AISettingsViewTest, ReturnRunsTheDefaultActionOfEachSheet)
{
    AISettingsModel* ai = model->ai();
    const QString customName = "Desk Server";
    const struct {
        const char* what;
        std::function<void()> open;
        QString probe;
        QString focus; // the field clicked first, if any
        bool closes;
    } cases[] {
        { "an edited command saves", [&] { ai->editCommand(0); }, "commandNameField", {}, true },
        { "an agent saves", [&] { ai->editAgent(0); }, "agentNameField", {}, true },
        { "a server adds",
          [&] {
              ai->addCustomServer();
              ai->customSheet()->setName(customName);
              ai->customSheet()->setModel("local-model");
          },
          "serverNameField", {}, true },
        { "a new command without a prompt cannot save", [&] { ai->addCommand(); }, "commandNameField", {}, false },
        { "the prompt editor keeps its line break", [&] { ai->editCommand(0); }, "commandNameField", "commandPromptEditor",
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_TRUE(spinUntil([&] { return item(c.probe); }));
        if (!c.focus.isEmpty())
            click(item(c.focus));
        const qsizetype promptSize = ai->commandEditor() ? ai->commandEditor()->prompt().size() : 0;
        QTest::keyClick(window.get(), Qt::Key_Return);
        const bool open = ai->commandEditor() || ai->agentEditor() || ai->customSheet();
        EXPECT_EQ(open, !c.closes);
        if (!c.focus.isEmpty() && ai->commandEditor()) {
            EXPECT_EQ(ai->commandEditor()->prompt().size(), promptSize + 1);
        }
        if (open)
            click(item("cancelButton"));
        ASSERT_TRUE(spinUntil([&] { return !item(c.probe); }));
    }
    EXPECT_EQ(preferences.aiCommands(), AICommand::defaults());
    EXPECT_EQ(preferences.agents(), AIAgent::defaults());
    ASSERT_EQ(preferences.customProviders().size(), 1);
    EXPECT_EQ(preferences.customProviders().first().name, customName);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
