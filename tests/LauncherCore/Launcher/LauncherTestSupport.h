/*
 * Gives the launcher tests a complete LauncherModel whose effects on the desktop are recorded
 * instead of carried out. The fixture opens a clipboard store under a temporary home and starts a
 * local server for the currency rates; makeModel() then joins these with the doubles for desktop,
 * confirmation and clock. Tests steer the doubles through public fields such as quitResult,
 * trusted or answer, and read back what happened from the log. Preferences and the list of
 * installed applications have to be filled in before makeModel(). The lookup helpers return
 * copies, so a row or section that a test holds survives the next rebuild of the list.
 */
#pragma once

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "LauncherCore/FileSearch/FileSearch.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "support/FakeAIServer.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace std::chrono_literals;

// The desktop as a headless test sees it: every effect is written down; the clipboard is a text.
class RecordingPlatform final : public LauncherPlatform {
public:
    void openApplication(const InstalledApp& app) override { log << "open app " + app.id(); }
    QSet<QString> runningApplicationIDs() override { return running; }
    // Logged before the result is returned, so a refused quit leaves an entry too. The entry names
    // the bundle ID and falls back to the application's id when there is none.
    std::expected<void, QString> quitApplication(const InstalledApp& app, bool force) override
    {
        log << QString(force ? "force quit " : "quit ") + app.bundleID.value_or(app.id());
        return quitResult;
    }
    std::expected<void, QString> openUrl(const QUrl& url) override
    {
        // The entry is written even when openResult is an error. Full encoding keeps it plain
        // ASCII, so a test has to encode the expected URL in the same way.
        log << "open " + url.toString(QUrl::FullyEncoded);
        return openResult;
    }
    void revealFile(const QUrl& file) override { log << "reveal " + logged(file); }
    void previewFile(const QUrl& file) override { log << "preview " + logged(file); }
    std::expected<void, QString> moveToTrash(const QUrl& file) override
    {
        log << "trash " + logged(file);
        return trashResult;
    }
    void writeText(const QString& text) override
    {
        // Text is the one kind of content that changes the `clipboard` field. Writing a file or an
        // image adds a log entry and leaves the field as it was.
        clipboard = text;
        log << "copy " + text;
    }
    void writeFile(const QUrl& file) override { log << "copy file " + logged(file); }
    bool writeImage(const QString& path) override
    {
        log << "copy image " + path;
        return true;
    }
    // Later, as the desktop's clipboard answers.
    void clipboardText(QObject* context, std::function<void(std::optional<QString>)> done) override
    {
        // The text is taken when the call is made, so a copy made before the answer arrives does
        // not change it. `done` runs on a later turn of the event loop, and not at all if the
        // context is destroyed first. Without a context the application object stands in.
        QMetaObject::invokeMethod(context ? context : QCoreApplication::instance(), [done, text = clipboard] { done(text); },
                                  Qt::QueuedConnection);
    }
    bool isAccessibilityTrusted() override { return trusted; }
    void postNeedsPermissions() override { log << "needs permissions"; }
    void paste(const QVariant& target) override { log << "paste into " + target.toString(); }
    bool canCaptureScreen() override { return screenCapture; }
    void captureFrontWindow(const QVariant& target, QObject* context,
                            std::function<void(std::optional<QByteArray>)> done) override
    {
        // The request is logged at once, and the picture is copied at the same moment and
        // delivered later through the event loop. `context` has to be a live object.
        log << "capture " + target.toString();
        QMetaObject::invokeMethod(context, [done, picture = picture] { done(picture); }, Qt::QueuedConnection);
    }
    void beep() override { log << "beep"; }

    // The entries of the log that start with `prefix`.
    // A file as a path, or as its encoded URL when its bytes are not text.
    static QString logged(const QUrl& file)
    {
        return LocalFileUrl::isText(file) ? file.toLocalFile() : file.toString(QUrl::FullyEncoded);
    }

    // Keeps the order of the log and compares only the start of an entry. "copy" therefore also
    // finds "copy file" and "copy image", and "open " also finds "open app".
    QStringList entries(const QString& prefix) const
    {
        QStringList found;
        for (const QString& entry : log) {
            if (entry.startsWith(prefix))
                found << entry;
        }
        return found;
    }

    // One list for all effects, so a test can check their order. The fixture adds "close" and
    // "settings" from the model's handlers. Tests clear it to look at a single step.
    QStringList log;
    QSet<QString> running;
    // Default-constructed expected<void> values hold success, so calls succeed until a test
    // assigns an error.
    std::expected<void, QString> quitResult;
    std::expected<void, QString> trashResult;
    std::expected<void, QString> openResult;
    // No value means that the clipboard has no text, which is different from an empty text.
    std::optional<QString> clipboard;
    bool trusted = true;
    bool screenCapture = true;
    // Setting this to nullopt makes a capture fail although it was allowed.
    std::optional<QByteArray> picture = QByteArray("JPEG");
};

// Answers confirmations from a script and remembers what was asked.
class ScriptedConfirm final : public Confirm {
public:
    bool ask(const QString& message, const QString& detail, const QString& button) override
    {
        // The three parts are joined so that one comparison covers the whole question. It is
        // recorded before the answer is given, so a refused question can be checked as well.
        asked << message + " | " + detail + " | " + button;
        return answer;
    }

    bool answer = true;
    QStringList asked;
};

// Makes an application whose row has the id "app." followed by `id`. The desktop file named in the
// URL need not exist, because opening is only logged.
inline InstalledApp testApp(const QString& name, const QString& id, const QStringList& keywords = {})
{
    InstalledApp app;
    app.name = name;
    app.url = QUrl::fromLocalFile("/usr/share/applications/" + id + ".desktop");
    app.bundleID = id;
    app.keywords = keywords;
    app.exec = id;
    return app;
}

inline ResultItem testCommand(const QString& id, const QString& title)
{
    ResultItem item;
    item.id = id;
    item.title = title;
    item.kind = "Command";
    // The action asks to keep the panel and does nothing else, so running such a row adds no
    // effect of its own to the log.
    item.actions = { ItemAction("Open", PanelKeys::returnKey, "circle", [] { return ActionOutcome::stay(); }) };
    return item;
}

// A model over a temporary home with recording doubles of the desktop, the confirmation and the
// clock; real preferences, clipboard history, chat store, file search and currency converter.
class LauncherFixture : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    LauncherFixture()
    {
        // `home` is a member and already constructed here, so the store's file is made under the
        // temporary home.
        auto store = ClipboardStore::open(LauncherPaths::file("clipboard.sqlite"));
        EXPECT_TRUE(store.has_value());
        // After a failure `clipboard` stays null; the EXPECT above has already marked the test as
        // failed.
        if (store)
            clipboard = std::move(*store);
        // Has to come before the converter is made, which is given the address of the running
        // server.
        EXPECT_TRUE(rates.start());
        // The converter reads the real steady clock, so advancing the manual clock does not reach
        // it.
        currency = std::make_unique<CurrencyConverter>(
            nullptr, CurrencyConverter::Options { QUrl(rates.url()), 5s, [] { return std::chrono::steady_clock::now(); } });
    }

    // The catalogue the tests search: the six home commands and two more, in catalogue order.
    static QList<ResultItem> catalogue()
    {
        return {
            testCommand("cmd.clipboard", "Clipboard History"), testCommand("cmd.ai", "AI Chat"),
            testCommand("cmd.files", "Search Files"),           testCommand("cmd.settings", "Open Settings"),
            testCommand("cmd.note", "Floating Note"),           testCommand("cmd.snippets", "Search Snippets"),
            testCommand("cmd.monitor", "System Monitor"),       testCommand("sys.lock", "Lock Screen"),
        };
    }

    // Builds the model, replacing an earlier one. Platform, confirmation, clock and currency
    // always come from the fixture, whatever `extra` holds. The application scan and the file
    // search are filled in only where the caller left them empty, so a test can bring its own. The
    // reference is good until the next call or the end of the test.
    LauncherModel& makeModel(LauncherModel::Services extra = {})
    {
        LauncherModel::Services services = std::move(extra);
        services.platform = &platform;
        services.confirm = &confirm;
        services.clock = &clock;
        services.currency = currency.get();
        // Captures a copy of `installed`, so changes made to the list after this call do not reach
        // the model.
        if (!services.scanApplications)
            services.scanApplications = [apps = installed] { return apps; };
        if (!services.fileSearch) {
            // The walk sees a file the moment it exists; the index's own tests cover the index.
            FileSearch::Options options { home.path() };
            options.useIndex = false;
            services.fileSearch = std::make_unique<FileSearch>(options);
        }
        // The tester watches the rows of the old model and has to go before that model is
        // replaced. The new one runs in fatal mode, where a breach of the item model's rules ends
        // the test program at once.
        rowsTester.reset();
        model = std::make_unique<LauncherModel>(preferences, clipboard.get(), std::move(services));
        // Every launcher test also holds the rows' model to its contract as the list changes.
        rowsTester = std::make_unique<QAbstractItemModelTester>(
            model->results(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setCommandItems(&LauncherFixture::catalogue);
        // Both handlers write to the platform's log, which puts closing and settings in one order
        // with copies and pastes.
        model->setCloseHandler([this] { platform.log << "close"; });
        model->setOpenSettingsHandler([this] { platform.log << "settings"; });
        // A made-up target that the platform double only prints, as in "paste into editor" or
        // "capture editor".
        model->setPreviousApp(QString("editor"));
        // The scan ends some time after the model is made, so the test would otherwise start with
        // no applications. The wait compares numbers only, and is skipped when there is nothing to
        // wait for.
        if (!installed.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return model->apps().size() == installed.size(); }, 5000));
        }
        return *model;
    }

    // Ids of a section's rows; an absent section gives nothing.
    QStringList ids(const QString& section) const
    {
        // An absent section and one without rows both give an empty list; section() tells the two
        // apart.
        QStringList result;
        for (const ResultSection& s : model->sections()) {
            if (s.id == section) {
                for (const ResultItem& item : s.items)
                    result << item.id;
            }
        }
        return result;
    }

    QStringList sectionIDs() const
    {
        QStringList result;
        for (const ResultSection& s : model->sections())
            result << s.id;
        return result;
    }

    // Has a value even when the section has no rows, which lets a test tell an empty section from
    // a missing one. The copy stays good after a rebuild.
    std::optional<ResultSection> section(const QString& id) const
    {
        for (const ResultSection& s : model->sections()) {
            if (s.id == id)
                return s;
        }
        return std::nullopt;
    }

    // Looks through the items of all sections in list order and returns a copy of the first match.
    std::optional<ResultItem> row(const QString& id) const
    {
        for (const ResultItem& item : model->allItems()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }

    static QStringList actionTitles(const ResultItem& item)
    {
        QStringList titles;
        for (const ItemAction& action : item.actions)
            titles << action.title;
        return titles;
    }

    // Runs the row's action with this title through the model, as the actions list does.
    void runAction(const QString& rowID, const QString& title)
    {
        // The copy matters: the action may rebuild or empty the list while it runs, and both the
        // action and the row passed to run() have to outlive that.
        const std::optional<ResultItem> item = row(rowID);
        ASSERT_TRUE(item) << rowID.toStdString();
        for (const ItemAction& action : item->actions) {
            if (action.title == title) {
                model->run(action, *item);
                return;
            }
        }
        // Reached when no action had the title. The failure, like the ASSERT above, ends this
        // helper but not the test that called it.
        FAIL() << "no action " << title.toStdString() << " on " << rowID.toStdString();
    }

    // The order of the members is part of the design. They are constructed from top to bottom, so
    // the home exists before the preferences and the stores. They are destroyed from bottom to
    // top, so the tester goes before the model it watches, and the model before the clock,
    // platform and stores it points to.
    TempHome home;
    Preferences preferences;
    RecordingPlatform platform;
    ScriptedConfirm confirm;
    ManualClock clock;
    FakeAIServer rates;
    std::unique_ptr<CurrencyConverter> currency;
    std::unique_ptr<ClipboardStore> clipboard;
    QList<InstalledApp> installed;
    std::unique_ptr<LauncherModel> model;
    std::unique_ptr<QAbstractItemModelTester> rowsTester;
};
