#include "VantrelLauncher/Settings/ClipboardSettingsModel.h"

#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"

#include "support/TempHome.h"

#include "SettingsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class ClipboardSettingsModelTest : public ::testing::Test {
protected:
    ClipboardSettingsModelTest()
    {
        auto opened = ClipboardStore::open(home.path() + QStringLiteral("/clipboard.sqlite"));
        EXPECT_TRUE(opened);
        store = std::move(*opened);
        ClipboardSettingsModel::Services services;
        services.store = store.get();
        services.confirm = &confirm;
        services.runningApps = [this] { return running; };
        model = std::make_unique<ClipboardSettingsModel>(preferences, services);
        ignoredTester = std::make_unique<QAbstractItemModelTester>(model->ignoredApps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        runningTester = std::make_unique<QAbstractItemModelTester>(model->runningApps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void installDesktopEntry(const QString& id, const QString& name)
    {
        const QString folder = home.dataHome() + QStringLiteral("/applications");
        QDir().mkpath(folder);
        QFile file(folder + u'/' + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n");
    }

    TempHome home;
    Preferences preferences;
    AnsweringConfirm confirm;
    QList<ClipboardSettingsModel::RunningApp> running;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardSettingsModel> model;
    std::unique_ptr<QAbstractItemModelTester> ignoredTester;
    std::unique_ptr<QAbstractItemModelTester> runningTester;
};

TEST_F(ClipboardSettingsModelTest, RetentionAndRecordingWriteThrough)
{
    EXPECT_EQ(model->retentionLabels(), QStringList({ "1 week", "1 month", "1 year", "Forever" }));
    EXPECT_EQ(model->retentionIndex(), 3);
    model->setRetentionIndex(0);
    EXPECT_EQ(preferences.clipboardRetention(), ClipboardRetention::week);
    // As the switch writes it from QML.
    ASSERT_TRUE(model->settings()->setProperty("clipboardEnabled", false));
    EXPECT_FALSE(preferences.clipboardEnabled());
    EXPECT_EQ(Preferences().clipboardRetention(), ClipboardRetention::week) << "stored at once";
}

TEST_F(ClipboardSettingsModelTest, IgnoreAndStopIgnoringRunningApps)
{
    installDesktopEntry(QStringLiteral("org.example.Vault"), QStringLiteral("Vault"));
    preferences.setClipboardIgnoredApps({});
    // Two processes of one application give two menu rows.
    running = { { "org.example.Vault", "vault" }, { "org.example.Vault", "vault" }, { "xterm", "XTerm" }, { "", "nameless" } };
    model->refreshRunningApps();
    ASSERT_EQ(model->runningApps()->count(), 3) << "an application without an id is not offered";
    EXPECT_EQ(model->runningApps()->rows()[0].title, "Vault") << "named by its desktop entry";
    EXPECT_EQ(model->runningApps()->rows()[2].title, "XTerm") << "else by its window";

    model->ignore(0);
    model->ignore(1);
    model->ignore(2);
    EXPECT_EQ(preferences.clipboardIgnoredApps(), QStringList({ "org.example.Vault", "xterm" }));
    EXPECT_EQ(model->ignoredApps()->rows()[0].title, "Vault");
    EXPECT_EQ(model->ignoredApps()->rows()[1].title, "xterm") << "not installed: shown by its id";

    // An id stored twice by other means goes at once.
    preferences.setClipboardIgnoredApps({ "a", "xterm", "a" });
    model->stopIgnoring(0);
    EXPECT_EQ(preferences.clipboardIgnoredApps(), QStringList { "xterm" });
    EXPECT_EQ(model->ignoredApps()->count(), 1);
}

TEST_F(ClipboardSettingsModelTest, DeleteUnpinnedHistoryAsksFirst)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto pinned = store->add(ClipboardItem::Kind::text, "keep", std::nullopt, std::nullopt, std::nullopt, now);
    ASSERT_TRUE(pinned && *pinned);
    store->setPinned(true, **pinned);
    ASSERT_TRUE(store->add(ClipboardItem::Kind::text, "go", std::nullopt, std::nullopt, std::nullopt, now));
    preferences.setClipboardEnabled(false);

    confirm.answer = false;
    EXPECT_FALSE(model->deleteUnpinnedHistory());
    EXPECT_EQ(confirm.asked, QStringList({ "Delete all unpinned clipboard history?",
                                           "This can't be undone. Pinned items are kept.", "Delete" }));
    EXPECT_EQ(store->items(QString(), 10).size(), 2);

    confirm.answer = true;
    EXPECT_TRUE(model->deleteUnpinnedHistory()) << "also while history saving is off";
    const QList<ClipboardItem> left = store->items(QString(), 10);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].text, "keep");
}

} // namespace
