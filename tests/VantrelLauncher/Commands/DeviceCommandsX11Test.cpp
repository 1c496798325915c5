/*
 * Drives the colour picker and area screenshot commands through a real X server, with xdotool
 * supplying pointer and keyboard input. The fixture shows a window of known colours and hands
 * DeviceCommands services that open the real overlay. Each test performs a row by id, advances the
 * fixture clock by the overlay delay, waits for the overlay, sends input and then polls for the
 * result. The colour is read from the platform object, the screenshot from Qt's clipboard, and
 * both are looked up in the clipboard history.
 */
#include "VantrelLauncher/Commands/DeviceCommands.h"

#include "LauncherCore/Launcher/LauncherTestSupport.h"
#include "Platform/Capture/ScreenOverlay.h"
#include "Platform/Clipboard/ClipboardMonitor.h"
#include "Platform/Backends/PlatformInterface.h"
#include "VantrelLauncher/Shell/PlatformBackends.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>

namespace {

constexpr int waitMs = 10000;

// A window of four known colours, one per quarter, at a known place on the screen.
class ColourWindow final : public QRasterWindow {
public:
    static inline const QColor colours[4] { QColor("#FF8000"), QColor("#123456"), QColor("#00C0A0"), QColor("#7F7F80") };

    ColourWindow()
    {
        // Bypassing the window manager keeps it from moving or decorating the window, so the
        // screen coordinates used in the tests hold.
        setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(200, 200, 400, 400);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, 200, 200, colours[0]);
        painter.fillRect(200, 0, 200, 200, colours[1]);
        painter.fillRect(0, 200, 200, 200, colours[2]);
        painter.fillRect(200, 200, 200, 200, colours[3]);
    }
};

// Blocks until the tool exits without running the Qt event loop, so the input takes effect only in
// a later qWaitFor or qWait. It returns void because ASSERT_TRUE needs that.
void xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    ASSERT_TRUE(tool.waitForFinished(5000)) << arguments.join(' ').toStdString();
}

bool overlayShown()
{
    // The overlay is recognised by its geometry alone: a visible top-level window exactly as large
    // as the primary screen. The 400 by 400 colour window does not match on a larger screen.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->geometry() == QGuiApplication::primaryScreen()->geometry())
            return true;
    return false;
}

// Waits until the overlay covers the screen and has the pointer.
void waitForOverlay()
{
    ASSERT_TRUE(QTest::qWaitFor([] {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isExposed() && window->geometry() == QGuiApplication::primaryScreen()->geometry())
                return true;
        return false;
    }, waitMs));
    QTest::qWait(300);
}

class DeviceCommandsX11Test : public LauncherFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ScreenOverlay::isAvailable()) << "needs the test X server";
        makeModel();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, waitMs));
        QTest::qWait(300);
        services.pickColor = [](auto picked) { ScreenOverlay::pickColor(std::move(picked)); };
        services.captureArea = [](auto captured) { ScreenOverlay::selectArea(std::move(captured)); };
        services.writeImage = [](const QImage& image) { QGuiApplication::clipboard()->setImage(image); };
        // Built last, since it needs the model from makeModel() and the filled-in services.
        commands = std::make_unique<DeviceCommands>(*model, services);
    }

    // Fetches the rows afresh on each call and runs the first action of the match, which must have
    // at least one. An unknown id fails through ADD_FAILURE, as ASSERT macros cannot be used in a
    // function that returns a value.
    ActionOutcome perform(const QString& id)
    {
        for (const ResultItem& item : commands->deviceCommands())
            if (item.id == id)
                return item.actions.first().perform();
        ADD_FAILURE() << "no row " << id.toStdString();
        return ActionOutcome::stay();
    }

    ColourWindow window;
    DeviceCommands::Services services;
    std::unique_ptr<DeviceCommands> commands;
};

} // namespace

TEST_F(DeviceCommandsX11Test, PickerCopiesTheExactColourUnderThePointerAndKeepsIt)
{
    // One point per quarter. The window starts at (200, 200), so (500, 250) is (300, 50) inside
    // it, in the top right quarter.
    const struct {
        QPoint at;
        QString hex;
    } cases[] { { { 300, 300 }, "#FF8000" }, { { 500, 250 }, "#123456" }, { { 250, 550 }, "#00C0A0" }, { { 590, 590 }, "#7F7F80" } };
    int picked = 0;
    for (const auto& c : cases) {
        perform("dev.colorpicker");
        clock.advance(DeviceCommands::overlayDelay);
        waitForOverlay();
        xdotool({ "mousemove", QString::number(c.at.x()), QString::number(c.at.y()), "click", "1" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return platform.clipboard == c.hex; }, waitMs)) << c.hex.toStdString();
        // The old overlay must be gone before the next round, or waitForOverlay() would accept it
        // at once.
        ASSERT_TRUE(QTest::qWaitFor([] { return !overlayShown(); }, waitMs));
        ++picked;
        const QList<ClipboardItem> history = clipboard->items({}, 10);
        // The history grows by one per round, so earlier colours are kept.
        ASSERT_EQ(history.size(), picked);
        EXPECT_TRUE(std::any_of(history.cbegin(), history.cend(), [&](const ClipboardItem& item) {
            return item.kind == ClipboardItem::Kind::color && item.text == c.hex;
        })) << c.hex.toStdString();
    }

    // Escape leaves the clipboard and the history alone.
    perform("dev.colorpicker");
    clock.advance(DeviceCommands::overlayDelay);
    waitForOverlay();
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(QTest::qWaitFor([] { return !overlayShown(); }, waitMs));
    EXPECT_EQ(clipboard->items({}, 10).size(), picked);
}

TEST_F(DeviceCommandsX11Test, AreaScreenshotGoesToTheClipboardAndIntoTheHistory)
{
    ClipboardMonitor monitor(*clipboard, [] { return ClipboardRecorderSettings { true, {}, ClipboardRetention::forever }; },
        [] { return ClipboardSource {}; }, PlatformBackends::choose()->createClipboardReader());
    monitor.start();

    perform("dev.screenshot");
    EXPECT_EQ(platform.entries("close").size(), 1);
    clock.advance(DeviceCommands::overlayDelay);
    waitForOverlay();
    // The drag runs from (250, 260) to (370, 330), giving 120 by 70 pixels, all inside the first
    // quarter.
    xdotool({ "mousemove", "250", "260", "mousedown", "1" });
    xdotool({ "mousemove", "300", "300" });
    xdotool({ "mousemove", "370", "330" });
    xdotool({ "mouseup", "1" });

    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->image().isNull(); }, waitMs));
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(120, 70));
    // Image pixel (10, 10) is screen point (260, 270), which is (60, 70) in the window.
    EXPECT_EQ(image.pixelColor(10, 10), ColourWindow::colours[0]);

    // The copy is no write of the launcher's own: the history records it as an image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->items({}, 10).isEmpty(); }, waitMs));
    EXPECT_EQ(clipboard->items({}, 10).first().kind, ClipboardItem::Kind::image);
}
