/*
 * Puts the launcher into typical states, one or more per test, and takes a picture of the window
 * in each. SetUp prepares a local AI provider, five applications and the home commands; a test
 * then opens a mode, types or presses keys, waits for results that arrive later, and calls render.
 * Content is mostly fixed text, so that pictures from different runs can be compared by eye; the
 * monitor shows the machine it runs on.
 */
#include "LauncherViewFixture.h"

#include "LauncherCore/Results/PanelKeys.h"
#include "support/RenderDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>

// Draws the panel in the states a user meets first and checks that each picture holds a drawn
// card. With VANTREL_RENDER_DIR set, the pictures are also written there as PNG files, to look at:
//   VANTREL_RENDER_DIR=/tmp/renders build/tests/VantrelLauncher_Views_tests --gtest_filter='LauncherRender*'
namespace {

class LauncherRenderTest : public LauncherViewFixture {
protected:
    // The server has to run before its url can go into the provider. If it does not start, the
    // fatal failure keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(ai.start());
        preferences.setCustomProviders({
            AIProvider { "local", "Ollama (local)", AIProvider::Kind::openAICompatible, ai.url("/l/v1"), false, "" },
        });
        preferences.setModelByProvider({ { "local", "llama3.2" } });
        preferences.setSelectedProviderID("local");
        installed = {
            app("Calculator", "org.gnome.Calculator", "accessories-calculator"),
            app("Files", "org.gnome.Nautilus", "system-file-manager"),
            app("Terminal", "org.gnome.Terminal", "utilities-terminal"),
            app("Text Editor", "org.gnome.TextEditor", "accessories-text-editor"),
            app("Web Browser", "firefox-esr", "web-browser"),
        };
        // The model is made here and not left to open(), which makes one only when there is none,
        // so the commands set next are on the model that the window shows.
        makeModel();
        model->setCommandItems([] { return commands(); });
    }

    static InstalledApp app(const QString& name, const QString& id, const QString& icon)
    {
        // Only the icon differs from the shared test application; these are theme icon names, so
        // the rows can show real pictures.
        InstalledApp a = testApp(name, id);
        a.icon = icon;
        return a;
    }

    static ResultItem command(const QString& id, const QString& title, const QString& subtitle, const QString& symbol,
                              const QString& tint, const std::optional<QString>& accessory = std::nullopt)
    {
        ResultItem item;
        item.id = id;
        item.title = title;
        item.subtitle = subtitle;
        item.icon = ItemIcon::symbol(symbol, tint);
        item.kind = "Command";
        item.accessory = accessory;
        // Neither action does any work. Their titles and keys are there for the footer and the
        // actions popover to draw.
        item.actions = { ItemAction("Open", PanelKeys::returnKey, symbol, [] { return ActionOutcome::stay(); }),
                         ItemAction("Add to Favourites", PanelKeys::commandShift(Qt::Key_F), "star", [] { return ActionOutcome::stay(); }) };
        return item;
    }

    // The home commands as the command catalogue writes them.
    static QList<ResultItem> commands()
    {
        return {
            command("cmd.clipboard", "Clipboard History", "Search everything you've copied", "doc.on.clipboard.fill",
                    "orange", "⌘⇧V"),
            command("cmd.ai", "AI Chat", "Chat with Ollama (local) on your own key", "sparkles", "accent"),
            command("cmd.files", "Search Files", "Find files and folders in your home folder", "doc.text.magnifyingglass", "blue"),
            command("cmd.settings", "Vantrel Settings", "", "gearshape.fill", "gray"),
            command("cmd.note", "Floating Note", "A note that stays on top", "note.text", "yellow", "⌃⌥N"),
            command("cmd.snippets", "Search Snippets", "3 snippets", "text.quote", "purple"),
            command("cmd.monitor", "System Monitor", "CPU, memory, disk, and top processes",
                    "gauge.with.dots.needle.67percent", "cyan"),
        };
    }

    void render(const QString& name)
    {
        // grabWindow takes the scene as it stands, so bindings and layout get time to finish
        // first.
        settle();
        QTest::qWait(50);
        const QImage image = window->grabWindow();
        // A failure here leaves render but not the calling test, and keeps the pixel read below
        // away from a null image.
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // The card is drawn: its middle is the dark launcher colour, not the window's clear colour.
        const QColor middle = image.pixelColor(image.width() / 2, image.height() - 8);
        EXPECT_LT(middle.lightness(), 60) << name.toStdString();
        keepRender(image, name);
    }

    // Plays the provider with the id local, whose address SetUp takes from it.
    FakeAIServer ai;
};

TEST_F(LauncherRenderTest, RootStates)
{
    open();
    render("launcher-empty-query");

    type("2+2");
    // The selection stops at the first row, so pressing Up twice reaches the answer at the head of
    // the list even when one press would do.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    render("launcher-2+2");

    // Typing adds to the text already there, so without this the next query would be 2+25 km to
    // mi.
    model->setQuery(QString());
    type("5 km to mi");
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    render("launcher-5-km-to-mi");

    model->setQuery(QString());
    type("te");
    // Opens the actions of whichever row is selected for te, drawn over the list.
    press(Qt::Key_K, Qt::ControlModifier);
    render("launcher-actions");
}

TEST_F(LauncherRenderTest, ARowThatCannotWorkAndItsFailureToast)
{
    // Replaces the commands from SetUp before the window opens, with an unavailable row put ahead
    // of the usual ones.
    model->setCommandItems([] {
        ResultItem settings = command("sys.settings", "Settings", "Not available on this desktop", "gear", "gray");
        settings.kind = "System";
        settings.isAvailable = false;
        return QList<ResultItem> { settings } + commands();
    });
    open();
    type("settings");
    // The toast runs out by the test clock, which nothing here advances, so it is still up when
    // the picture is taken.
    model->showFailure("Settings needs a settings program (GNOME, KDE, Xfce or Cinnamon).");
    render("launcher-failure-toast");
}

TEST_F(LauncherRenderTest, ScriptOutput)
{
    const QString folder = home.path() + "/scripts";
    QDir().mkpath(folder);
    QFile file(folder + "/disk.sh");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The shell's printf prints %% as one percent sign and turns the \n that is left after C++
    // reads \\n into a line break. The figures are fixed, so the picture does not depend on the
    // disks of the machine.
    file.write("#!/bin/sh\n# @vantrel.title Disk Usage\n"
               "printf 'Filesystem      Size  Used Avail Use%% Mounted on\\n"
               "/dev/nvme0n1p2  468G  201G  244G  46%% /\\n"
               "tmpfs           7.8G  2.1M  7.8G   1%% /dev/shm\\n"
               "/dev/nvme0n1p1  511M   61M  451M  12%% /boot/efi\\n'\n");
    file.close();
    // A newly written file has no execute permission, so it is added to the ones the file already
    // has.
    file.setPermissions(file.permissions() | QFileDevice::ExeUser);
    preferences.setScriptsFolder(folder);
    open();
    type("disk usage");
    press(Qt::Key_Return);
    // The script runs on its own time, so the test waits for its first word. The output is
    // optional and is tested before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scriptOutput() && model->scriptOutput()->startsWith("Filesystem"); }, 10000));
    render("launcher-script-output");
}

TEST_F(LauncherRenderTest, ClipboardMode)
{
    const QStringList copies = {
        "https://doc.qt.io/qt-6/qml-qtquick-listview.html",
        "#6F86FF",
        "const total = items.reduce((sum, item) => sum + item.price, 0);",
        "Meeting moved to Thursday 10:30, room 4B. Bring the quarterly numbers and the draft roadmap.",
        "sudo apt-get install --no-install-recommends fonts-material-design-icons-iconfont",
    };
    const QStringList sources = { "Firefox", "GNOME Settings", "Text Editor", "Thunderbird", "Terminal" };
    // The copies end up 7 to 35 minutes old by the test clock, the last one being the newest.
    for (qsizetype i = 0; i < copies.size(); ++i) {
        ASSERT_TRUE(clipboard->add(ClipboardStore::kind(copies[i]), copies[i], std::nullopt, sources[i], std::nullopt,
                                   clock.now()));
        clock.advance(std::chrono::minutes(7));
    }
    open(LauncherMode::clipboard());
    // The newest copy is selected at first, so two steps down from copies[4] reach copies[2], the
    // line of code, and the detail shows code.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    render("launcher-clipboard");
}

TEST_F(LauncherRenderTest, ChatWithMarkdown)
{
    // The reply is set up before the question is sent. It comes as four pieces of text, the last
    // one joined from two literals, and covers bold, a code block, a list, a link and raw tags.
    ai.on("POST", "/l/v1/chat/completions",
          FakeResponse::sse(FakeResponse::openAIEvents({
              "To list **the largest files** in a folder, use `du` with `sort`:\n\n",
              "```sh\ndu -ah ~/Downloads | sort -rh | head -n 10\n```\n\n",
              "- `-a` counts files as well as folders\n- `-h` prints sizes like *1.5G*\n\n",
              "See [the coreutils manual](https://www.gnu.org/software/coreutils/manual/) for more. "
              "Raw <b>tags</b> stay text.",
          })));
    open();
    type("how do I find the biggest files in a folder");
    press(Qt::Key_Tab);
    // An answer can exist while more of it is still arriving, so the end of the stream is awaited
    // too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->chat().lastAnswer() && !model->chat().isStreaming(); }, 10000));
    render("launcher-chat");
}

TEST_F(LauncherRenderTest, Monitor)
{
    open(LauncherMode::monitor());
    // Waits for a first sample and for rows made from it, so the picture is not taken of an empty
    // monitor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->monitor().hasSample() && !model->allItems().isEmpty(); }, 15000));
    render("launcher-monitor");
    model->monitor().stop();
}

TEST_F(LauncherRenderTest, EmptyFilesMode)
{
    open(LauncherMode::files());
    render("launcher-files-empty");
}

} // namespace
