/*
 * Runs the launcher model's root search over the real command catalogue, with desktop services
 * replaced by stubs. The fixture builds the model first, then the catalogue on top of it, and
 * hands the model a callback that fetches the catalogue's commands. The tests then set queries or
 * run a row and read the resulting sections by ID.
 */
#include "VantrelLauncher/Commands/CommandCatalogue.h"

#include "LauncherCore/Launcher/LauncherTestSupport.h"

namespace {

// Every operation of the desktop offered and done at once.
class EveryAction final : public SystemActions {
public:
    bool isAvailable(SystemOperation) const override { return true; }
    void perform(SystemOperation, Completion done) override
    {
        // Completes inside the call with an empty result, so no test has to wait for an operation.
        if (done)
            done({});
    }
    bool isKeepingAwake() const override { return false; }
    void setKeepAwake(bool, Completion) override { }
    bool isDarkModeAvailable() const override { return true; }
    std::optional<bool> readDarkMode() const override { return false; }
    void setDarkMode(bool, Completion) override { }
};

// The root search over the real command catalogue.
class RootCatalogueTest : public LauncherFixture {
protected:
    void SetUp() override
    {
        // Lockpick shares the start of its name with the query "lock", so an application competes
        // with the sys.lock command.
        installed = { testApp("Terminal", "org.gnome.Terminal"), testApp("Lockpick", "org.example.Lockpick") };
        makeModel();
        CommandCatalogue::Services services;
        services.system = &system;
        services.runningApplications = [] { return QList<RunningApplication>(); };
        services.quitApplication = [](const RunningApplication&) -> std::expected<void, QString> { return {}; };
        services.hideApplication = [](const RunningApplication&) { return true; };
        catalogue = std::make_unique<CommandCatalogue>(*model, services);
        model->setCommandItems([this] { return catalogue->commandItems(); });
    }

    // Declared before the catalogue, which is given a pointer to it: members are destroyed in
    // reverse order, so this one goes last.
    EveryAction system;
    std::unique_ptr<CommandCatalogue> catalogue;
};

TEST_F(RootCatalogueTest, EmptyQueryListsTheSixHomeCommandsInCatalogueOrder)
{
    model->refresh();
    EXPECT_EQ(sectionIDs(), QStringList({ "commands" }));
    EXPECT_EQ(ids("commands"),
              QStringList({ "cmd.clipboard", "cmd.ai", "cmd.files", "cmd.note", "cmd.snippets", "cmd.monitor" }));

    // A used command moves to the suggestions and leaves the home list.
    model->setSelectedID(QString("cmd.monitor"));
    // Running the command counts as its use; going back returns to the root list, where the
    // changed sections can be read.
    model->runPrimary();
    EXPECT_EQ(model->mode(), LauncherMode::monitor());
    model->goBack();
    EXPECT_EQ(ids("favorites"), QStringList({ "cmd.monitor" }));
    EXPECT_FALSE(ids("commands").contains("cmd.monitor"));
}

TEST_F(RootCatalogueTest, CommandsRankBesideApplications)
{
    model->setQuery("lock");
    const QStringList results = ids("results");
    ASSERT_TRUE(results.contains("sys.lock")) << results.join(", ").toStdString();
    EXPECT_TRUE(results.contains("app.org.example.Lockpick"));
    EXPECT_LE(results.size(), LauncherModel::rankedResultLimit);

    model->setQuery("monitor");
    // value(0) gives an empty string for an empty list, so a missing result fails the comparison
    // instead of crashing.
    EXPECT_EQ(ids("results").value(0), "cmd.monitor");
}

} // namespace
