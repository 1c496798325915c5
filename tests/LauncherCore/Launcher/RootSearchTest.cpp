/*
 * Drives the launcher's root list through its model: a test sets a query, moves a fake clock, then
 * reads back the sections, rows, actions, toast and platform log. Applications, quicklinks and
 * snippets are put in place before makeModel(), while usage and the list of running programs
 * change later and take effect on refresh(). Delayed work needs two steps in order: advancing the
 * fake clock makes it due, and the Qt event loop must then turn in real time before an answer or a
 * file shows up. Running an action ends in the platform double, whose log holds what would have
 * been opened, revealed or trashed.
 */
#include "LauncherTestSupport.h"

#include "LauncherCore/Launcher/RootRows.h"
#include "LauncherCore/Launcher/RootSearch.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The order counts: the list is compared whole with the rows of the "commands" section.
const QStringList homeCommands { "cmd.clipboard", "cmd.ai", "cmd.files", "cmd.note", "cmd.snippets", "cmd.monitor" };

// Adds helpers for real files below the fixture's home folder, which the file search tests look
// for on disk.
class RootSearchTest : public LauncherFixture {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so a test carries on
    // without its file. The default content makes a file of one byte.
    void writeFile(const QString& relative, const QByteArray& content = "x")
    {
        const QString path = home.path() + "/" + relative;
        // Opening a QFile for writing does not create missing folders, so the parent path has to
        // exist first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes are flushed when the QFile goes out of scope at the end of the helper, so a
        // search started afterwards sees the full size.
        file.write(content);
    }

    QString path(const QString& relative) const { return home.path() + "/" + relative; }
};

TEST_F(RootSearchTest, EmptyQueryShowsSuggestionsByUsageAndTheHomeCommandsLeft)
{
    installed = { testApp("Firefox", "firefox"), testApp("Terminal", "terminal") };
    makeModel();

    model->refresh();
    EXPECT_EQ(sectionIDs(), QStringList({ "commands" })) << "no usage yet: the home commands alone";
    EXPECT_EQ(section("commands")->title, "Commands");
    EXPECT_EQ(ids("commands"), homeCommands);

    // Used ids of every kind; only applications and commands can be suggested.
    const QDateTime now = clock.now();
    // Every use is recorded at the same instant, so the count alone decides: three for cmd.ai
    // against one for app.terminal.
    for (int i = 0; i < 3; ++i)
        model->usage().record("cmd.ai", now);
    model->usage().record("app.terminal", now);
    model->usage().record("snippet.0000", now);
    model->usage().record("file./tmp/x", now);
    model->setQuery("   ");
    model->refresh();
    EXPECT_EQ(sectionIDs(), QStringList({ "favorites", "commands" })) << "spaces only count as an empty query";
    EXPECT_EQ(section("favorites")->title, "Suggestions");
    EXPECT_EQ(ids("favorites"), QStringList({ "cmd.ai", "app.terminal" })) << "highest boost first";
    EXPECT_EQ(ids("commands"), QStringList({ "cmd.clipboard", "cmd.files", "cmd.note", "cmd.snippets", "cmd.monitor" }));

    // Two more uses for each leave cmd.ai at five and the other home commands at two, so all six
    // have usage and move out of "commands".
    for (const QString& id : homeCommands) {
        model->usage().record(id, now);
        model->usage().record(id, now);
    }
    model->refresh();
    ASSERT_TRUE(section("commands")) << "the header stays when every home command is suggested";
    EXPECT_TRUE(ids("commands").isEmpty());
    EXPECT_FALSE(section("fallback"));
}

TEST_F(RootSearchTest, InstantAnswers)
{
    // The checks below rely on the first default quicklink being the web search with the alias
    // "g".
    preferences.setQuicklinks(Quicklink::defaults());
    makeModel();
    const QString google = RootRows::quicklinkID(Quicklink::defaults().first());

    struct Case {
        QString query;
        QString id;
        QString title;
        QString subtitle;
    };
    // Arithmetic and conversions keep the query as typed in the subtitle, outer spaces included,
    // while a quicklink shows its host. 5 km is 3.10686 mi, shown with four decimals as 3.1069.
    const QList<Case> cases {
        { "2+2", "calc", "4", "2+2" },
        { " 2 * 21 ", "calc", "42", " 2 * 21 " },
        { "5 km to mi", "convert", "3.1069 mi", "5 km to mi" },
        { "g cats", google + ".query", "Search Google: cats", "www.google.com" },
        { "  g cats  ", google + ".query", "Search Google: cats", "www.google.com" },
    };
    for (const Case& c : cases) {
        model->setQuery(c.query);
        SCOPED_TRACE(c.query.toStdString());
        // Checked with ASSERT because the next line dereferences the optional row without looking.
        ASSERT_EQ(ids("instant"), QStringList({ c.id }));
        const ResultItem item = *row(c.id);
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.subtitle, c.subtitle);
        EXPECT_FALSE(section("instant")->title);
        EXPECT_FALSE(section("files")) << "an instant answer leaves the files out";
        EXPECT_EQ(section("fallback")->title, "Use “" + c.query.trimmed() + "” with…");
    }

    model->setQuery("g");
    EXPECT_TRUE(ids("instant").isEmpty()) << "the alias alone is no instant answer";
    const std::optional<ResultItem> link = row(google);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->subtitle, "Type “g …” to search");
    EXPECT_EQ(actionTitles(*link).value(0), "Open with Query");
    // The token is compared with its value before the action, as earlier steps may already have
    // raised it. "Open with Query" only puts the alias and a space in the field, so nothing is
    // opened and the launcher stays.
    const int token = model->fieldToken();
    runAction(google, "Open with Query");
    EXPECT_EQ(model->query(), "g ");
    EXPECT_EQ(model->fieldToken(), token + 1);
    EXPECT_TRUE(platform.entries("open").isEmpty());
    EXPECT_FALSE(platform.log.contains("close"));

    model->setQuery("g cats");
    // The search text tells which row ran: the quicklink strips its alias and asks for "cats",
    // where the web fallback would have searched for all of "g cats".
    model->runPrimary();
    EXPECT_TRUE(platform.log.contains("open https://www.google.com/search?q=cats"));
    EXPECT_TRUE(platform.log.contains("close"));
}

TEST_F(RootSearchTest, CurrencyAnswerArrivesAQuarterSecondAfterTypingStops)
{
    rates.on("GET", "/latest", FakeResponse::json(200, { { "base", "USD" }, { "rates", QJsonObject { { "EUR", 0.9 } } } }));
    makeModel();

    model->setQuery("100 usd to eur");
    EXPECT_TRUE(ids("instant").isEmpty());
    // One millisecond short of the 250 ms pause. The real wait then turns the event loop, so a
    // request sent too early would be counted.
    clock.advance(249ms);
    QTest::qWait(50);
    EXPECT_EQ(rates.requestCount(), 0) << "nothing is asked before the pause";

    // Created only after the query was set, so it counts just the rebuild that the arriving answer
    // causes.
    QSignalSpy rebuilt(model.get(), &LauncherModel::sectionsChanged);
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ids("instant").isEmpty(); }, 5000));
    EXPECT_EQ(rates.requestCount(), 1);
    EXPECT_EQ(rebuilt.count(), 1);
    const ResultItem converted = *row("convert");
    EXPECT_EQ(converted.title, "€90.00");
    EXPECT_EQ(converted.subtitle, "100 USD · ECB rate");
    EXPECT_EQ(converted.kind, "Currency");

    // The clock stands still between the two texts, so the answer can only come from what was kept
    // of the first lookup. Moving on a full second afterwards shows that no second request was
    // waiting either.
    model->setQuery("hello");
    model->setQuery("100 usd to eur");
    EXPECT_EQ(ids("instant"), QStringList({ "convert" })) << "the same text later is answered at once";
    clock.advance(1s);
    QTest::qWait(50);
    EXPECT_EQ(rates.requestCount(), 1);

    // Typing on while a lookup waits: only the last text is looked up.
    model->setQuery("5 usd to eur");
    clock.advance(100ms);
    // The wait starts again here, 100 ms into the first one. At a rate of 0.9 the last text gives
    // 50 × 0.9 = 45.00, where the abandoned one would have given 4.50.
    model->setQuery("50 usd to eur");
    clock.advance(250ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ids("instant").isEmpty(); }, 5000));
    EXPECT_EQ(row("convert")->title, "€45.00");

    // A lookup whose text was left before it answered is kept, not shown.
    model->setQuery("7 usd to eur");
    // This makes the lookup due, but the text changes before the event loop turns, so the answer
    // finds another query in the field.
    clock.advance(250ms);
    model->setQuery("something else");
    QTest::qWait(300);
    EXPECT_TRUE(ids("instant").isEmpty());
    model->setQuery("7 usd to eur");
    // Read without advancing the clock: 7 × 0.9 = 6.30 is there at once, which shows that the late
    // answer was kept.
    EXPECT_EQ(row("convert")->title, "€6.30");
}

TEST_F(RootSearchTest, RankedResultsAreCappedAtTwelveAndTiesKeepSourceOrder)
{
    // Zero padding gives titles from "Term 01" to "Term 13", all seven characters long, so they
    // tie and list order decides. Without it the first nine would be shorter and rank by length.
    // The ids are not padded, hence "app.term1".
    for (int i = 1; i <= 13; ++i)
        installed << testApp(QString("Term %1").arg(i, 2, 10, QChar('0')), QString("term%1").arg(i));
    makeModel();

    model->setQuery("term");
    const QStringList results = ids("results");
    ASSERT_EQ(results.size(), 12);
    // Prefix matches lose their length: the longest names rank last, equal ones keep list order.
    EXPECT_EQ(results.first(), "app.term1");
    EXPECT_FALSE(results.contains("app.term13"));

    // An application and a command of the same title score alike: the application comes first.
    installed = { testApp("Lock Screen", "lockscreen") };
    makeModel();
    model->setQuery("lock screen");
    // Only the first two rows are compared, as other commands may match these words too.
    EXPECT_EQ(ids("results").mid(0, 2), QStringList({ "app.lockscreen", "sys.lock" }));

    // Use lifts a row above an equal one.
    model->usage().record("sys.lock", clock.now());
    // The query text has not changed, so a refresh is needed for the new usage to reach the
    // ranking.
    model->refresh();
    EXPECT_EQ(ids("results").mid(0, 2), QStringList({ "sys.lock", "app.lockscreen" }));
}

TEST_F(RootSearchTest, RowsThatCannotWorkRankBelowRowsThatCan)
{
    makeModel();
    const auto unavailable = [](const QString& id, const QString& title) {
        ResultItem item = testCommand(id, title);
        item.isAvailable = false;
        return item;
    };
    // The rows that cannot work come first in catalogue order, as the system rows do.
    const QList<ResultItem> commands {
        unavailable("sys.settings", "Settings"), unavailable("sys.sleep", "Sleep"),
        testCommand("cmd.settings", "Vantrel Settings"), testCommand("dev.sleep", "Sleep"),
    };
    // Supplying the command rows here lets the checks below compare whole result lists instead of
    // only their first rows.
    model->setCommandItems([commands] { return commands; });

    struct Case {
        QString query;
        QStringList ranked;
    };
    const QList<Case> cases {
        { "Settings", { "cmd.settings", "sys.settings" } }, // an exact title that cannot work loses to one that can
        { "sleep", { "dev.sleep", "sys.sleep" } },          // equal matches
    };
    for (const Case& c : cases) {
        model->setQuery(c.query);
        EXPECT_EQ(ids("results"), c.ranked) << c.query.toStdString();
    }

    // Use does not lift a row that cannot work above one that can.
    for (int i = 0; i < 5; ++i)
        model->usage().record("sys.settings", clock.now());
    // The loop left "sleep" in the field, so this text builds the rows anew with the five uses
    // counted.
    model->setQuery("settings");
    EXPECT_EQ(ids("results"), QStringList({ "cmd.settings", "sys.settings" }));
}

TEST_F(RootSearchTest, KeywordsAliasesAndSnippetKeywordsFindTheirRows)
{
    Snippet signature { QUuid::createUuid(), "Email signature", ";sig", "Best,\nAda" };
    preferences.setSnippets({ signature });
    Quicklink downloads { QUuid::createUuid(), "Open Downloads", "dl", "~/Downloads" };
    preferences.setQuicklinks({ downloads });
    installed = { testApp("Files", "org.gnome.Nautilus", { "folder", "manager" }) };
    makeModel();

    struct Case {
        QString query;
        QString id;
    };
    // Each query reaches its row by a different field: an application keyword, a quicklink alias,
    // a snippet keyword and a word of a snippet's title.
    const QList<Case> cases {
        { "manager", "app.org.gnome.Nautilus" },
        { "dl", RootRows::quicklinkID(downloads) },
        { ";sig", RootRows::snippetID(signature) },
        { "signature", RootRows::snippetID(signature) },
    };
    for (const Case& c : cases) {
        model->setQuery(c.query);
        EXPECT_EQ(ids("results").value(0), c.id) << c.query.toStdString();
    }

    // Depends on the loop ending with "signature", since a row can only be read while the current
    // query shows it. The line break in the snippet's text becomes a space in the subtitle.
    const ResultItem snippet = *row(RootRows::snippetID(signature));
    EXPECT_EQ(snippet.subtitle, "Best, Ada");
    EXPECT_EQ(snippet.accessory, ";sig");
    // Changes the query before reading the row, and leaves "dl" in the field for runPrimary()
    // below.
    const ResultItem link = [&] {
        model->setQuery("dl");
        return *row(RootRows::quicklinkID(downloads));
    }();
    EXPECT_EQ(link.icon, ItemIcon::symbol("folder.fill", "blue")) << "a folder quicklink shows the folder symbol";
    model->runPrimary();
    // The "~" of the stored link is expanded to the home folder and the result opened as a file
    // URL.
    EXPECT_TRUE(platform.log.contains("open " + QUrl::fromLocalFile(home.path() + "/Downloads").toString()));
}

TEST_F(RootSearchTest, FilesFollowQueriesOfThreeCharactersAfter180ms)
{
    // All three names match "repo", so only their places, a hidden folder and node_modules, keep
    // the other two out. The five bytes of "hello" are the size checked below.
    writeFile("Documents/report-alpha.txt", "hello");
    writeFile("Documents/.hidden/report-secret.txt");
    writeFile("node_modules/report-dependency.txt");
    makeModel();

    model->setQuery("re");
    clock.advance(1s);
    EXPECT_FALSE(model->isSearchingFiles()) << "two characters never search";

    // Letter by letter: each new parsed query restarts the wait; one search runs.
    model->setQuery("rep");
    // The flag is already set during the wait, before a search has started.
    EXPECT_TRUE(model->isSearchingFiles());
    clock.advance(100ms);
    model->setQuery("repo");
    // 279 ms have now passed since "rep", well over 180, so a wait that had not been restarted
    // would have shown files by now.
    clock.advance(179ms);
    QTest::qWait(100);
    EXPECT_FALSE(section("files"));
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    EXPECT_EQ(ids("files"), QStringList({ "file." + path("Documents/report-alpha.txt") }));
    EXPECT_EQ(sectionIDs(), QStringList({ "files", "fallback" }));
    const ResultItem file = *row("file." + path("Documents/report-alpha.txt"));
    EXPECT_EQ(file.title, "report-alpha.txt");
    EXPECT_EQ(file.subtitle, "~/Documents");
    EXPECT_EQ(file.accessory, "5 bytes");
    EXPECT_FALSE(model->isSearchingFiles());

    // A trailing space parses to the same query: the results stay and nothing restarts.
    model->setQuery("repo ");
    EXPECT_TRUE(section("files"));
    EXPECT_EQ(clock.pendingCount(), 0);

    // Moving to the trash, after confirmation, takes the row away at once.
    confirm.answer = false;
    // The same row goes through three outcomes, and the order matters because the last removes it:
    // a refusal never reaches the platform, a failed move shows its reason and keeps the row, and
    // a successful one drops it.
    runAction("file." + path("Documents/report-alpha.txt"), "Move to Trash");
    EXPECT_TRUE(platform.entries("trash").isEmpty());
    confirm.answer = true;
    platform.trashResult = std::unexpected(QString("The trash is not reachable."));
    runAction("file." + path("Documents/report-alpha.txt"), "Move to Trash");
    EXPECT_EQ(model->toast(), "The trash is not reachable.");
    EXPECT_TRUE(section("files"));
    platform.trashResult = {};
    runAction("file." + path("Documents/report-alpha.txt"), "Move to Trash");
    EXPECT_EQ(model->toast(), "Moved to Trash");
    EXPECT_FALSE(section("files"));
    EXPECT_EQ(confirm.asked.last(),
              "Move “report-alpha.txt” to the Trash? | You can restore it from the Trash until you empty it. | Move to Trash");
}

TEST_F(RootSearchTest, AFileNamedInBytesThatAreNotTextIsActedOnByThoseBytes)
{
    // "caf\xE9.txt" (Latin-1) shows as "caf\uFFFD.txt", which is the name of another file here.
    const QByteArray folder = QFile::encodeName(path("Documents"));
    QDir().mkpath(path("Documents"));
    const QByteArray latin1 = folder + "/caf\xE9.txt";
    const QByteArray lookalike = folder + "/caf\xEF\xBF\xBD.txt";
    // The contents differ in length, five bytes against one, so the size shown in a row tells
    // which file it really stands for.
    for (const auto& [name, content] : { std::pair(latin1, QByteArray("latin")), std::pair(lookalike, QByteArray("x")) }) {
        // Opened through the system call because the lone byte E9 is not valid UTF-8 and would not
        // survive a trip through a QString file name.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    makeModel();
    model->setQuery("caf");
    clock.advance(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section("files").has_value(); }, 5000));
    const QStringList files = ids("files");
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    // Such a file is identified by a percent-encoded URL ending in "caf%E9.txt" instead of by its
    // plain path. FullyEncoded keeps the escape, so the original byte can be recovered from the
    // id.
    const QString encoded = "file." + QUrl::fromEncoded("file://" + latin1.toPercentEncoding("/")).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(files.contains(encoded)) << files.join(", ").toStdString();
    EXPECT_EQ(row(encoded)->accessory, "5 bytes") << "its own size, not the look-alike's";
    EXPECT_EQ(row(encoded)->title, QString::fromUtf8("caf\xEF\xBF\xBD.txt"));

    // Dropping the five characters of "file." leaves the file URL, which is how the platform log
    // names the file.
    const QString logged = encoded.mid(5);
    for (const auto& [action, entry] : { std::pair("Show in Files", "reveal "), std::pair("Quick Look", "preview "),
                                         std::pair("Copy File", "copy file ") }) {
        runAction(encoded, action);
        EXPECT_EQ(platform.entries(entry), QStringList { entry + logged }) << action;
    }
    // Comes last because a successful move takes the row away, and needs the confirm double to
    // agree without being told to.
    runAction(encoded, "Move to Trash");
    EXPECT_EQ(platform.entries("trash"), QStringList { "trash " + logged });
}

TEST_F(RootSearchTest, LateFileResultsOfAnAbandonedQueryAreDropped)
{
    writeFile("notes/kiwi.txt");
    makeModel();
    model->setQuery("kiwi");
    clock.advance(180ms);
    // The search for "kiwi" runs and finds the file, but the text has moved on meanwhile.
    model->setQuery("kiwis are green");
    // Real time for the search of "kiwi" to report back. The fake clock stays put, so the new
    // text's own search never becomes due and any file seen here would be a stale one.
    QTest::qWait(500);
    EXPECT_FALSE(section("files"));
    // The stored results are checked as well, since leftovers could exist without a section
    // showing them.
    EXPECT_TRUE(model->fileResults().isEmpty());
}

TEST_F(RootSearchTest, FallbackRowsOfferChatWebAndFileSearch)
{
    makeModel();
    model->setQuery("  zebra facts ");
    ASSERT_EQ(ids("fallback"), QStringList({ "fallback.ai", "fallback.google", "fallback.files" }));
    EXPECT_EQ(section("fallback")->title, "Use “zebra facts” with…");
    EXPECT_EQ(row("fallback.ai")->accessory, "⇥");

    runAction("fallback.google", "Search");
    // The search uses the trimmed text, with the inner space encoded as %20.
    EXPECT_TRUE(platform.log.contains("open https://www.google.com/search?q=zebra%20facts")) << platform.log.join(" / ").toStdString();
    EXPECT_TRUE(platform.log.contains("close"));

    const int token = model->fieldToken();
    // This fallback stays in the launcher: it switches the mode and carries the trimmed text over.
    // The token only has to grow, by whatever amount.
    runAction("fallback.files", "Search Files");
    EXPECT_EQ(model->mode(), LauncherMode::files());
    EXPECT_EQ(model->query(), "zebra facts");
    EXPECT_GT(model->fieldToken(), token);
}

TEST_F(RootSearchTest, ApplicationRowsOfferQuitOnlyWhileRunning)
{
    installed = { testApp("Gedit", "org.gnome.gedit") };
    makeModel();

    model->setQuery("gedit");
    ResultItem app = *row("app.org.gnome.gedit");
    EXPECT_EQ(actionTitles(app), QStringList({ "Open", "Show in Files", "Copy Path" }));
    EXPECT_FALSE(app.accessory);

    // Windows name their application by desktop-file id or by WM_CLASS; neither is a prefix match.
    platform.running = { "gnome", "org.gnome", "org.gnome.gedit2" };
    model->refresh();
    EXPECT_FALSE(row("app.org.gnome.gedit")->accessory);
    // This differs from the desktop-file id "org.gnome.gedit", so it covers the other way a window
    // can name its application.
    platform.running = { "Gedit" };
    model->refresh();
    app = *row("app.org.gnome.gedit");
    EXPECT_EQ(app.accessory, "Running");
    EXPECT_EQ(actionTitles(app), QStringList({ "Open", "Show in Files", "Copy Path", "Quit Gedit", "Force Quit Gedit" }));
    EXPECT_TRUE(app.actions.last().isDestructive);

    // A quit that could not be sent says so.
    platform.quitResult = std::unexpected(QString("Gedit could not be asked to quit."));
    runAction("app.org.gnome.gedit", "Quit Gedit");
    // The request goes out under the desktop-file id, although the running program was listed as
    // "Gedit".
    EXPECT_EQ(platform.log.last(), "quit org.gnome.gedit");
    EXPECT_EQ(model->toast(), "Gedit could not be asked to quit.");

    // Opening stays the primary action while the application is running; the quit actions are only
    // added behind it.
    model->runPrimary();
    EXPECT_TRUE(platform.log.contains("open app /usr/share/applications/org.gnome.gedit.desktop"));
    runAction("app.org.gnome.gedit", "Copy Path");
    EXPECT_EQ(platform.clipboard, "/usr/share/applications/org.gnome.gedit.desktop");
}

} // namespace
