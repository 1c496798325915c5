/*
 * Checks how the scripts tab lists a folder of scripts, lets the user choose or open that folder,
 * and reports what went wrong. The folder chooser and the file manager are replaced by lambdas
 * that return a prepared answer and record the paths they receive. The folder is read on reload()
 * and after a successful choose(), which also stores the path in Preferences. A problem is kept as
 * text in folderProblem() and cleared once an action succeeds.
 */
#include "VantrelLauncher/Settings/ScriptSettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Scripts/ScriptCommand.h"

#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The file is closed, and its text written out, when the function returns, so a caller can have
// the folder read straight afterwards.
void write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ScriptSettingsModelTest, ReadsTheFolderOnReloadAndAfterChoosing)
{
    TempHome home;
    Preferences preferences;
    std::optional<QString> answer;
    QStringList opened;
    ScriptSettingsModel::Services services;
    // The lambda captures answer by reference: assigning it later changes what the next choose()
    // receives. An empty optional stands for a cancelled dialog.
    services.chooseFolder = [&] { return answer; };
    services.openFolder = [&](const QString& path) -> std::expected<void, QString> {
        opened << path;
        return {};
    };
    ScriptSettingsModel model(preferences, services);
    QAbstractItemModelTester tester(model.commands(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The folder is shown with the home directory shortened to "~", while Preferences holds the
    // full path, as the checks after choosing show.
    EXPECT_TRUE(model.folder().startsWith(QStringLiteral("~/"))) << model.folder().toStdString();
    EXPECT_TRUE(model.folder().endsWith(QStringLiteral("/Scripts")));
    model.reload();
    EXPECT_EQ(model.commandsHeader(), "Commands (0)");

    const QString folder = home.path() + QStringLiteral("/mine");
    QDir().mkpath(folder);
    // Four scripts are written but two are expected in the list: the one without a title line and
    // the hidden one are left out. "b" is written before "a", so finding "a" first shows that the
    // order does not follow creation.
    write(folder + QStringLiteral("/b.sh"), "#!/bin/sh\n# @vantrel.title b\n");
    write(folder + QStringLiteral("/a.sh"), "#!/bin/sh\n# @vantrel.title a\n");
    write(folder + QStringLiteral("/untitled.sh"), "#!/bin/sh\necho\n");
    write(folder + QStringLiteral("/.hidden.sh"), "#!/bin/sh\n# @vantrel.title hidden\n");
    // A named pipe and a link to it: reading the folder must not wait for a writer.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/pipe"), folder + QStringLiteral("/pipe-link")));

    answer = std::nullopt;
    model.choose();
    EXPECT_NE(preferences.scriptsFolder(), folder) << "cancelled: nothing changes";

    answer = folder;
    QElapsedTimer clock;
    clock.start();
    model.choose();
    // The limit also catches a read that waits for a while and then gives up.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(preferences.scriptsFolder(), folder);
    EXPECT_EQ(model.folder(), "~/mine");
    EXPECT_EQ(model.commandsHeader(), "Commands (2)");
    ASSERT_EQ(model.commands()->count(), 2);
    EXPECT_EQ(model.commands()->rows()[0].title, "a");
    // The detail is the bare file name, without its folder.
    EXPECT_EQ(model.commands()->rows()[0].detail, "a.sh");

    model.openFolder();
    // The service receives the full path, not the shortened "~/mine" shown to the user.
    EXPECT_EQ(opened, QStringList { folder });
    EXPECT_EQ(model.example(), ScriptCommand::example());
}

TEST(ScriptSettingsModelTest, AMissingFolderOrNoFileManagerIsSaid)
{
    TempHome home;
    Preferences preferences;
    const QString folder = home.path() + QStringLiteral("/mine");
    ASSERT_TRUE(QDir().mkpath(folder));
    preferences.setScriptsFolder(folder);
    // A default-constructed expected<void, QString> means success. The service returns a copy of
    // this variable at each call, so the test can switch the outcome between calls.
    std::expected<void, QString> answer;
    QStringList opened;
    ScriptSettingsModel::Services services;
    services.openFolder = [&](const QString& path) {
        opened << path;
        return answer;
    };
    ScriptSettingsModel model(preferences, services);
    QSignalSpy problems(&model, &ScriptSettingsModel::folderProblemChanged);
    model.reload();
    EXPECT_TRUE(model.folderProblem().isEmpty());

    const QString notFound = QStringLiteral("Folder not found. Choose another one, or create it and press Reload.");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    model.reload();
    EXPECT_EQ(model.commandsHeader(), "Commands (0)");
    EXPECT_EQ(model.folderProblem(), notFound);
    model.openFolder();
    // The existence check comes before the service call: the recorded list stays empty although
    // the service would have answered with success.
    EXPECT_TRUE(opened.isEmpty()) << "a missing folder is neither opened nor made";
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(model.folderProblem(), notFound);

    // The folder is back, but nothing on this desktop shows folders.
    ASSERT_TRUE(QDir().mkpath(folder));
    answer = std::unexpected(QStringLiteral("No application is set to open “mine” (folder)."));
    model.openFolder();
    // One entry only, so the earlier attempt on the missing folder really did not reach the
    // service.
    EXPECT_EQ(opened, QStringList { folder });
    EXPECT_EQ(model.folderProblem(), "No application is set to open “mine” (folder).");

    answer = {};
    model.openFolder();
    EXPECT_TRUE(model.folderProblem().isEmpty());
    // Three changes of text: empty to "not found", that to the missing application, and that back
    // to empty. Opening the missing folder repeated the same text and so sent no signal.
    EXPECT_EQ(problems.size(), 3);
}

TEST(ScriptSettingsModelTest, TheSampleScriptRunsWithTheShellEveryLinuxHas)
{
    const QString example = ScriptCommand::example();
    // The system looks for "#!" only at the very start of a file, so the sample must begin with
    // it; a blank line or space before it would break the script.
    EXPECT_TRUE(example.startsWith(QStringLiteral("#!/bin/sh\n"))) << example.section(u'\n', 0, 0).toStdString();
    EXPECT_TRUE(QFileInfo(QStringLiteral("/bin/sh")).isExecutable());
}

} // namespace
