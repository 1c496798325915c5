/*
 * Measures that reads of CLIPBOARD and PRIMARY answer later, within a time limit and without
 * holding up the GUI thread, whoever owns the selection. The readers under test are wrapped into
 * one callback shape, which measure() runs while it records times and timer ticks. The other side
 * is played by clients outside Qt's connection: one that never answers and one that serves text
 * through xclip. Each case first lets such an owner take the selection and checks with the X
 * server that it did, since only then does the read have to ask it. An owner object must live
 * until its read is over, because destroying it gives the selection up.
 */
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Launcher/DesktopLauncherPlatform.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Paste/SelectionReader.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/X11/X11Connection.h"
#include "support/X11Selections.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The limits below are multiples of this or add slack to it, so they follow when the step timeout
// changes.
constexpr int stepMs = int(X11SelectionLimits::defaultStepTimeout.count());

// Asks the X server itself rather than Qt, so the answer can be ahead of what QClipboard knows. A
// failed request reads as "no owner", and the reply belongs to the caller, who frees it.
xcb_window_t ownerOf(const char* selection)
{
    xcb_connection_t* c = X11Connection::connection();
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, X11Connection::atom(selection)), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    std::free(reply);
    return owner;
}

// Another X client that takes a selection and never answers a request for it, as a hung
// program does: a connection of its own whose events nobody reads.
class SilentOwner {
public:
    explicit SilentOwner(const char* selection)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_window = xcb_generate_id(m_connection);
        // A selection needs a window as its owner. This one takes input only and is never mapped,
        // so nothing appears on the screen.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        auto* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, std::strlen(selection), selection), nullptr);
        xcb_set_selection_owner(m_connection, m_window, atom ? atom->atom : XCB_NONE, XCB_CURRENT_TIME);
        std::free(atom);
        // The focus is of no interest: waiting for this reply flushes the requests above and
        // proves that the server has handled them. Without it the change of owner could still sit
        // in the client's buffer when the constructor returns.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Closing the connection destroys the window, and with it the server drops the selection. A
    // copy would close the same connection twice, hence the deleted copy operations.
    ~SilentOwner() { xcb_disconnect(m_connection); }
    SilentOwner(const SilentOwner&) = delete;
    SilentOwner& operator=(const SilentOwner&) = delete;

    xcb_window_t window() const { return m_window; }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
};

// xclip holding a text in a selection, answering as an ordinary program does (large texts
// incrementally).
class TextOwner {
public:
    TextOwner(const char* selection, const QByteArray& text)
    {
        // A change away from this owner is the sign that xclip has taken over.
        const xcb_window_t before = ownerOf(selection);
        // With -quiet xclip stays in the foreground, so m_process is itself the owner and killing
        // it ends the ownership.
        m_process.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QString::fromLatin1(selection),
                                                   QStringLiteral("-quiet") });
        m_process.waitForStarted();
        m_process.write(text);
        // Pushes the whole text into the pipe, which matters for the large ones, and gives up when
        // a single wait fails or takes five seconds.
        while (m_process.bytesToWrite() > 0 && m_process.waitForBytesWritten(5000)) {
        }
        // xclip reads up to the end of its input before it claims the selection, so the wait below
        // would run out without this.
        m_process.closeWriteChannel();
        // Waited for on the server only: Qt has not yet heard that it lost the selection.
        for (int waited = 0; waited < 5000 && ownerOf(selection) == before; waited += 5)
            ::usleep(5000);
        // Asked once more, so that running out of the five seconds (1000 rounds of 5 ms) leaves it
        // false for the test to notice.
        m_owns = ownerOf(selection) != before;
    }
    ~TextOwner()
    {
        // Waiting after the kill makes sure that the process is gone before the next case takes
        // the selection.
        m_process.kill();
        m_process.waitForFinished();
    }
    bool owns() const { return m_owns; }

private:
    QProcess m_process;
    bool m_owns = false;
};

// Counts timer ticks of the GUI thread: it goes on ticking only while its event loop runs.
class Heartbeat {
public:
    Heartbeat()
    {
        // At 10 ms a free event loop gives about 100 ticks a second, the rate that the stall check
        // counts on.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++ticks; });
        m_timer.start();
    }
    int ticks = 0;

private:
    QTimer m_timer;
};

// One of the shell's reads: asks, and reports whether it came back with something.
using Read = std::function<void(std::function<void(bool gotSomething, QString text)>)>;

// Here "got something" means that the snapshot did not fail, so it can be true with an empty text
// when no text/plain format was saved.
Read clipboardSnapshot(QClipboard::Mode mode)
{
    return [mode](auto answered) {
        Paster::snapshot(mode, nullptr, [answered](ClipboardSnapshot saved) {
            QString text;
            for (const auto& [format, bytes] : saved.formats())
                if (format == QLatin1String("text/plain"))
                    text = QString::fromUtf8(bytes);
            answered(!saved.failed(), text);
        });
    };
}

Read primarySelection()
{
    return [](auto answered) {
        SelectionReader::primarySelection(nullptr, [answered](std::optional<QString> text) {
            answered(text.has_value(), text.value_or(QString()));
        });
    };
}

// Holds the platform by reference, so it has to outlive the returned read; the fixture's member
// does.
Read placeholderClipboard(DesktopLauncherPlatform& platform)
{
    return [&platform](auto answered) {
        platform.clipboardText(nullptr, [answered](std::optional<QString> text) {
            answered(text.has_value(), text.value_or(QString()));
        });
    };
}

// callMs is the time that the call itself held the thread, answerMs the time until the answer or
// the end of the wait. The ticks cover both.
struct Answer {
    bool arrived = false;
    bool gotSomething = false;
    QString text;
    qint64 callMs = 0;
    qint64 answerMs = 0;
    int ticks = 0;
};

// Runs `read` and waits for its answer with the event loop running, as the program would.
Answer measure(const Read& read)
{
    Answer answer;
    Heartbeat heart;
    QElapsedTimer clock;
    clock.start();
    read([&answer](bool gotSomething, QString text) {
        answer.arrived = true;
        answer.gotSomething = gotSomething;
        answer.text = std::move(text);
    });
    // Taken before the event loop gets to run, so it shows blocking inside the call. Whether the
    // answer is already there is noted at the same point, as the wait below would hide it.
    answer.callMs = clock.elapsed();
    const bool answeredAtOnce = answer.arrived;
    (void)QTest::qWaitFor([&] { return answer.arrived; }, 4 * stepMs); // the caller checks it arrived
    answer.answerMs = clock.elapsed();
    answer.ticks = heart.ticks;
    EXPECT_FALSE(answeredAtOnce) << "answers come later, never inside the call";
    return answer;
}

class SelectionSnapshotsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        // The shell's readers are up, as the application starts them.
        installX11Selections();
        SelectionSnapshots::clipboard();
        SelectionSnapshots::primary();
    }
    DesktopLauncherPlatform platform;
};

} // namespace

TEST_F(SelectionSnapshotsX11Test, ReadsOfAnOwnerThatNeverAnswersEndWithinTheStepTimeOutWhileTheGuiRuns)
{
    const struct {
        const char* what;
        const char* selection;
        Read read;
    } cases[] = {
        { "clipboard saved before a paste", "CLIPBOARD", clipboardSnapshot(QClipboard::Clipboard) },
        { "PRIMARY saved before a terminal paste", "PRIMARY", clipboardSnapshot(QClipboard::Selection) },
        { "selected text in PRIMARY", "PRIMARY", primarySelection() },
        { "{clipboard} of a snippet", "CLIPBOARD", placeholderClipboard(platform) },
    };
    for (const auto& c : cases) {
        // Taken just now, so the reader has to ask it while the read waits.
        SilentOwner hung(c.selection);
        // Without this check a failed takeover would go unnoticed, and the row would measure some
        // other owner.
        ASSERT_EQ(ownerOf(c.selection), hung.window()) << c.what;
        const Answer answer = measure(c.read);
        EXPECT_LT(answer.callMs, 50) << c.what << ": the call itself waited";
        ASSERT_TRUE(answer.arrived) << c.what;
        EXPECT_FALSE(answer.gotSomething) << c.what << ": a silent owner gives a failure or nothing";
        // One step timeout plus 1500 ms for a slow machine.
        EXPECT_LT(answer.answerMs, stepMs + 1500) << c.what;
        // A GUI thread held up for the wait would have ticked about once.
        EXPECT_GE(answer.ticks, int(answer.answerMs / 10 / 4)) << c.what << ": the GUI thread stalled";
        EXPECT_EQ(ownerOf(c.selection), hung.window()) << c.what << ": nothing took the selection over";
    }
}

TEST_F(SelectionSnapshotsX11Test, AnotherProgramsTextArrivesWholeAlsoWhenLarge)
{
    // The i / 251 term shifts the letters by one every 251 bytes: byte 251 is 'q' where the plain
    // step of 7 would give 'p'. Without it the text would repeat every 26 bytes, and a lost or
    // swapped piece could go unseen.
    QByteArray large(6 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + (i * 7 + i / 251) % 26);
    const struct {
        const char* what;
        const char* selection;
        QByteArray text;
        std::function<Read()> read;
    } cases[] = {
        { "clipboard text", "CLIPBOARD", "the user's text", [this] { return placeholderClipboard(platform); } },
        { "non-ASCII text", "CLIPBOARD", "caf\xc3\xa9 \xe2\x98\x95", [this] { return placeholderClipboard(platform); } },
        { "6 MiB text (incremental)", "CLIPBOARD", large, [this] { return placeholderClipboard(platform); } },
        { "6 MiB text saved whole", "CLIPBOARD", large, [] { return clipboardSnapshot(QClipboard::Clipboard); } },
        { "selected text", "PRIMARY", "primary words", [] { return primarySelection(); } },
        { "PRIMARY saved", "PRIMARY", "primary words", [] { return clipboardSnapshot(QClipboard::Selection); } },
    };
    for (const auto& c : cases) {
        TextOwner owner(c.selection, c.text);
        ASSERT_TRUE(owner.owns()) << c.what;
        const Answer answer = measure(c.read());
        ASSERT_TRUE(answer.arrived) << c.what;
        EXPECT_TRUE(answer.gotSomething) << c.what;
        // Compared in characters, not bytes: the non-ASCII row has 9 bytes but 6 characters. The
        // sizes come first because they make a short message when a part is missing.
        EXPECT_EQ(answer.text.size(), QString::fromUtf8(c.text).size()) << c.what;
        // A plain == inside EXPECT_TRUE keeps a failure from printing two texts of 6 MiB.
        EXPECT_TRUE(answer.text == QString::fromUtf8(c.text)) << c.what;
    }
}

TEST_F(SelectionSnapshotsX11Test, AReadAnswersForTheOwnerThatTookTheSelectionJustBefore)
{
    // The program held the clipboard, and the reader has read the owner before; another program
    // takes it right before the read, before the GUI thread has heard of it.
    const struct {
        const char* what;
        // A shared_ptr<void> still destroys the object as its real type, so both kinds of owner
        // fit into one table.
        std::function<std::shared_ptr<void>()> takeOver;
        bool gotSomething;
        QString text;
    } cases[] = {
        { "an ordinary program",
          [] {
              auto owner = std::make_shared<TextOwner>("CLIPBOARD", "fresh copy");
              // Not an ASSERT, which returns without a value and so can't be used in a lambda that
              // returns one.
              EXPECT_TRUE(owner->owns());
              return std::shared_ptr<void>(owner);
          },
          true, QStringLiteral("fresh copy") },
        { "a program that never answers", [] { return std::shared_ptr<void>(std::make_shared<SilentOwner>("CLIPBOARD")); },
          false, QString() },
    };
    for (const auto& c : cases) {
        Paster::writeText(QStringLiteral("ours"));
        ASSERT_TRUE(QTest::qWaitFor([] { return ClipboardAccess::text() == QStringLiteral("ours"); }, 2000));
        // Makes the reader fetch "ours" first, so that a stale answer after the takeover would
        // show up as this text.
        ASSERT_EQ(measure(clipboardSnapshot(QClipboard::Clipboard)).text, QStringLiteral("ours")) << c.what;
        // Kept in a variable until the end of the round, as dropping it would release the
        // selection before the read. Taking over does not run the event loop, so Qt can't have
        // handled the loss yet.
        const auto owner = c.takeOver();
        const Answer answer = measure(clipboardSnapshot(QClipboard::Clipboard));
        ASSERT_TRUE(answer.arrived) << c.what;
        EXPECT_EQ(answer.gotSomething, c.gotSomething) << c.what;
        EXPECT_EQ(answer.text, c.text) << c.what << ": never the clipboard from before";
    }
}
