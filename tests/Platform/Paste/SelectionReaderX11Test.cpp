/*
 * Reads the selected text of another program's window on a real X server: straight from PRIMARY
 * when something is held there, otherwise by a copy that must leave the clipboard as it was. Cases
 * start a helper window, then go through the fixture, which refreshes the shared window tracker
 * and runs the event loop until the callback has fired. Before each test PRIMARY is emptied and a
 * known text is put on the clipboard, so that a case can tell which route was taken and what was
 * restored.
 */
#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Paste/Paster.h"
#include "Platform/Paste/SelectionReader.h"
#include "Platform/Windows/X11WindowTracker.h"
#include "Platform/X11/X11Connection.h"

#include "support/TestWindowProcess.h"
#include "support/X11Selections.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SelectionReaderX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        installX11Selections();
        // Registered by address, so TearDown has to clear it before the fixture's members are
        // destroyed.
        WindowTracker::setShared(&tracker);
        // Nothing in PRIMARY unless a case puts it there.
        QGuiApplication::clipboard()->setText(QString(), QClipboard::Selection);
        Paster::writeText(QStringLiteral("the user's clipboard"));
    }
    void TearDown() override { WindowTracker::setShared(nullptr); }

    std::optional<QString> read()
    {
        // Refreshed right before the read, so that the tracker knows the window the case has just
        // opened.
        tracker.refresh();
        // The outer optional says that the callback ran, the inner one whether it brought text, so
        // an answer of "nothing" also ends the wait. A timeout returns the same empty value and
        // shows only through the failed expectation.
        std::optional<std::optional<QString>> result;
        SelectionReader::selectedText(&context, [&](std::optional<QString> text) { result = text; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result.value_or(std::nullopt);
    }

    std::optional<QString> primaryNow()
    {
        std::optional<std::optional<QString>> result;
        SelectionReader::primarySelection(&context, [&](std::optional<QString> text) { result = text; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result.value_or(std::nullopt);
    }

    X11WindowTracker tracker;
    QObject context;
};

TEST_F(SelectionReaderX11Test, PrimarySelectionIsReadWithoutTouchingTheClipboard)
{
    TestWindowProcess window({ QStringLiteral("--text"), QStringLiteral("primary words"), QStringLiteral("--select"),
                               QStringLiteral("--primary") });
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(QTest::qWaitFor([this] { return primaryNow().has_value(); }, 3000));
    // Counted after the fixture's own write, so a change during the read can only raise the count
    // above this value.
    const auto changes = ClipboardAccess::changeCount();
    EXPECT_EQ(read(), QStringLiteral("primary words"));
    EXPECT_EQ(ClipboardAccess::changeCount(), changes);
    EXPECT_EQ(window.text(), QString()); // no key reached the window
}

TEST_F(SelectionReaderX11Test, WithoutPrimaryACopyIsReadAndTheClipboardRestored)
{
    const struct {
        QStringList arguments;
        std::optional<QString> expected;
        const char* what;
    } cases[] = {
        { { QStringLiteral("--text"), QStringLiteral("copied words"), QStringLiteral("--select") },
          QStringLiteral("copied words"), "selection" },
        { { QStringLiteral("--text"), QStringLiteral("term words"), QStringLiteral("--select"), QStringLiteral("--class"),
            QStringLiteral("xterm") },
          QStringLiteral("term words"), "terminal selection (Ctrl+Shift+C)" },
        { { QStringLiteral("--text"), QStringLiteral("nothing selected") }, std::nullopt, "no selection" },
    };
    for (const auto& c : cases) {
        // Written anew for each row, so no row depends on the one before having restored it.
        Paster::writeText(QStringLiteral("the user's clipboard"));
        TestWindowProcess window(c.arguments);
        ASSERT_TRUE(window.start()) << c.what;
        EXPECT_EQ(read(), c.expected) << c.what;
        EXPECT_EQ(ClipboardAccess::text(), QStringLiteral("the user's clipboard")) << c.what;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        // Equal text is not enough: what is put back must also carry the format that marks the
        // program's own writes.
        EXPECT_TRUE(data->hasFormat(QString::fromLatin1(ClipboardAccess::ownWriteType))) << c.what;
        // Checked for the xterm row too, where a plain Ctrl+C would interrupt the program instead
        // of copying.
        EXPECT_FALSE(window.text().contains(QLatin1String("<ctrl-c>"))) << c.what;
    }
}

TEST_F(SelectionReaderX11Test, CopyWaitsForTheShortcutsModifiers)
{
    TestWindowProcess window({ QStringLiteral("--text"), QStringLiteral("held"), QStringLiteral("--select") });
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("shift") }));
    tracker.refresh();
    std::optional<std::optional<QString>> result;
    SelectionReader::selectedText(&context, [&](std::optional<QString> text) { result = text; });
    // The event loop runs during these 400 ms, so a reader that did not wait for Alt and Shift
    // would have had time to answer.
    QTest::qWait(400);
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("shift") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QStringLiteral("held"));
}

} // namespace
