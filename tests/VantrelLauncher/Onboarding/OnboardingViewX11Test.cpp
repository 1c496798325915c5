/*
 * Drives the onboarding window with real key presses and mouse clicks, then checks what the QML
 * items show against what the model and the preferences hold. The fixture owns a temporary home, a
 * fake AI server and one QML engine; open() puts them behind the model's services and builds the
 * window. Items are looked up by name, and settle() waits out a page change before sizes or items
 * are measured. Tests reach a page by keyboard or by setting it on the model. QML warnings gather
 * in one list, which some tests require to be empty at the end.
 */
#include "VantrelLauncher/Onboarding/OnboardingWindow.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Shell/PlatformBackends.h"
#include "VantrelLauncher/Views/ViewSupport.h"

#include "support/FakeAIServer.h"
#include "support/KeyringWait.h"
#include "support/TempHome.h"
#include "support/RenderDir.h"

#include "../Settings/SettingsItems.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

// The onboarding window as a user sees it under the test X server, where the header's shader
// runs on Mesa's software GL. With VANTREL_RENDER_DIR set, each page is also written there:
//   VANTREL_RENDER_DIR=/tmp/renders build/tests/VantrelLauncher_Onboarding_x11_tests
namespace {

using Page = OnboardingModel::Page;
using namespace std::chrono_literals;

// Members are destroyed in reverse order, so the window goes before the engine, the preferences
// and the server it was built with. Keep onboarding declared after them.
class OnboardingViewX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, with onboarding still
        // null.
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        ASSERT_TRUE(server.start());
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        // Connected before any window is loaded, so warnings raised while the QML loads are caught
        // too.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& error : list)
                warnings << error.toString();
        });
    }
    void TearDown() override
    {
        // The window goes first, while its engine is still alive. Then the key the AI test may
        // have stored is removed, so the next test starts without one.
        onboarding.reset();
        KeyringWait::remove("provider.openrouter");
    }

    // The assertions in here only return from open() itself, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. With the default argument the header is
    // animated.
    void open(std::optional<bool> reducedMotion = false)
    {
        // Starts from the session's own services and replaces just the ones a test has to control:
        // motion, provider addresses, clipboard and finishing.
        OnboardingModel::Services services = OnboardingModel::sessionServices(PlatformBackends::choose());
        services.reducedMotion = [reducedMotion] { return reducedMotion; };
        // Works on copies of the presets and gives each its own path on the fake server. The
        // provider with id "openrouter" gets the path /openrouter/v1, so its model list is asked
        // for at /openrouter/v1/models.
        services.keySetup.providers = [this] {
            QList<AIProvider> providers;
            for (AIProvider provider : AIProvider::presets()) {
                provider.baseURL = server.url("/" + provider.id + "/v1");
                providers.append(provider);
            }
            return providers;
        };
        // Answers before returning, with the text held at the moment of the call, so a test can
        // set clipboardText after open().
        services.keySetup.readClipboard = [this](std::function<void(std::optional<QString>)> done) { done(clipboardText); };
        services.finish = [this] { ++finished; };
        onboarding = std::make_unique<OnboardingWindow>(&engine, preferences, services);
        onboarding->show();
        // The order matters for diagnosis: a QML error shows up in the status check with its
        // warnings, instead of as a timeout while waiting for the header.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(onboarding->window()));
        ASSERT_EQ(onboarding->window()->status(), QQuickView::Ready) << warnings.join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().header()->ready(); }, 3000));
    }
    OnboardingModel& model() { return *onboarding->model(); }
    QQuickView* window() { return onboarding->window(); }
    // Null is a normal answer, for an item that does not exist now; tests use it to prove that a
    // button or page is absent.
    QQuickItem* item(const QString& name) { return findSettingsItem(window()->rootObject(), name); }
    // The named items inside the shown page.
    QQuickItem* pageItem(const QString& page, const QString& name) { return findSettingsItem(item(page), name); }
    // Labels come in the order of the child items, and children without a label are skipped. A
    // missing keycap row gives an empty list, so the caller's comparison fails cleanly.
    QStringList keycapLabels(const QString& page)
    {
        QStringList labels;
        QQuickItem* caps = pageItem(page, "keycaps");
        if (!caps)
            return labels;
        for (QQuickItem* cap : caps->childItems())
            if (QQuickItem* label = findSettingsItem(cap, "keycapLabel"))
                labels << label->property("text").toString();
        return labels;
    }
    // Clicks go to the window, not to the item, so whatever lies on top at that point receives
    // them. An unscaled 100 by 40 button at scene position (200, 300) is clicked at (250, 320). A
    // null target fails the test but returns only from this helper.
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // The short wait runs the event loop, so work the key press queued is done before the caller
    // checks the result.
    void key(Qt::Key k)
    {
        QTest::keyClick(window(), k);
        QTest::qWait(20);
    }
    // Waits until the page change has finished: the header has its page's height and opacity,
    // and only the shown page is left (the one sliding out is gone).
    void settle()
    {
        // Read once, so the target is that of the page the model has now: change the page first,
        // then call this.
        const bool wide = model().wideHeader();
        const auto settled = [&] {
            QQuickItem* header = item("header");
            int pages = 0;
            // While one page slides out and the next slides in, both exist and the count is 2; it
            // must fall back to 1.
            for (const char* name : { "welcomePage", "permissionsPage", "dictationPage", "aiPage", "donePage" })
                pages += item(name) != nullptr;
            // Going from the last page to the AI page, the height has to arrive at 200 and the
            // opacity at 0.55. The opacity gets a small tolerance because 0.55 has no exact binary
            // form.
            return header && header->height() == (wide ? 330 : 200) && std::abs(header->opacity() - (wide ? 1 : 0.55)) < 0.001
                && pages == 1;
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 10000)) << "the page change did not finish";
    }

    // A failed grab gives a null image, which is reported here before it could be kept.
    void render(const QString& name)
    {
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        keepRender(image, name);
    }

    TempHome home;
    Preferences preferences;
    FakeAIServer server;
    // Empty means the clipboard has no text, which is the state until a test sets it.
    std::optional<QString> clipboardText;
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<OnboardingWindow> onboarding;
    // Counts calls of the finish service, so a test can tell none from one and one from two.
    int finished = 0;
};

TEST_F(OnboardingViewX11Test, ReturnAndEscapeWalkThePagesAndTheLastFinishes)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(window()->size(), OnboardingWindow::contentSize);
    EXPECT_FALSE(item("backButton")) << "no Back on the first page";
    // There is nothing to go back to, so Escape must leave the first page as it is.
    key(Qt::Key_Escape);
    EXPECT_EQ(model().page(), Page::welcome);
    const char* pages[] = { "welcomePage", "permissionsPage", "dictationPage", "aiPage", "donePage" };
    // Each pass checks page i and then presses Return to reach the next. The last pass, i = 4,
    // presses nothing, so the loop ends on the done page with finish not yet called.
    for (int i = 0; i < 5; ++i) {
        settle();
        EXPECT_EQ(model().pageIndex(), i);
        EXPECT_TRUE(item(pages[i])) << pages[i];
        EXPECT_EQ(item("primaryButton")->property("text").toString(), model().primaryLabel());
        EXPECT_EQ(bool(item("backButton")), i > 0);
        const QQuickItem* dots = item("pageDots");
        ASSERT_TRUE(dots);
        // The dot of the shown page is 18 wide. The cast is there because the finder takes a
        // non-const item.
        EXPECT_EQ(findSettingsItem(const_cast<QQuickItem*>(dots), QStringLiteral("pageDot_%1").arg(i))->width(), 18);
        if (i < 4)
            key(Qt::Key_Return);
    }
    EXPECT_EQ(item("header")->height(), 330);
    key(Qt::Key_Escape);
    settle();
    EXPECT_EQ(model().page(), Page::ai);
    EXPECT_EQ(item("header")->height(), 200);
    EXPECT_NEAR(item("header")->opacity(), 0.55, 0.01);
    // The keypad's Enter has to work like Return. It leads from the AI page back to the done page,
    // so finished is still 0; only the next Return, pressed on the last page, raises it to 1.
    key(Qt::Key_Enter);
    settle();
    EXPECT_EQ(finished, 0);
    key(Qt::Key_Return);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(OnboardingViewX11Test, EscapeAndReturnGoToTheRecorderWhileItRecords)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QQuickItem* recorder = pageItem("welcomePage", "shortcutRecorder");
    // A click on the recorder starts recording; from then on keys belong to it and must not turn
    // pages.
    click(recorder);
    ASSERT_TRUE(model().launcherRecorder()->recording());
    key(Qt::Key_Return);
    EXPECT_TRUE(model().launcherRecorder()->recording()) << "a bare Return is no shortcut";
    EXPECT_EQ(model().page(), Page::welcome);
    key(Qt::Key_Escape);
    EXPECT_FALSE(model().launcherRecorder()->recording()) << "Escape cancels the recording";
    EXPECT_EQ(model().page(), Page::welcome);

    // Recorded here, the caps of both pages and the sentence follow at once.
    click(recorder);
    // Sent without the extra wait of key(), so recording must have ended and the preference must
    // be set by the time the key event is handled.
    QTest::keyClick(window(), Qt::Key_L, Qt::AltModifier);
    ASSERT_FALSE(model().launcherRecorder()->recording());
    EXPECT_EQ(preferences.launcherShortcut(), (Shortcut { 37, Shortcut::option }));
    EXPECT_EQ(keycapLabels("welcomePage"), (QStringList { "Alt", "L" }));
    EXPECT_TRUE(pageItem("welcomePage", "pageText")->property("text").toString().startsWith("Press Alt+L from anywhere"));
    // Jumps straight to the done page, which must show the new shortcut although it was recorded
    // on the welcome page.
    model().go(4);
    settle();
    EXPECT_EQ(keycapLabels("donePage"), (QStringList { "Alt", "L" }));
    EXPECT_TRUE(pageItem("donePage", "pageText")->property("text").toString().startsWith("Press Alt+L now"));
}

TEST_F(OnboardingViewX11Test, DoneRowsShowTheCheckMarkAndNoButton)
{
    ASSERT_NO_FATAL_FAILURE(open());
    model().go(1);
    settle();
    // Under the test X server: X11 with its extensions, and no Bluetooth service.
    const struct {
        // Each row shows exactly one of two things: with done true the check mark and no button,
        // with done false the button and no check mark.
        OnboardingPermissionRows::Id id;
        bool done;
    } rows[] = {
        { OnboardingPermissionRows::Id::accessibility, true }, { OnboardingPermissionRows::Id::clipboard, true },
        { OnboardingPermissionRows::Id::systemCommands, true }, { OnboardingPermissionRows::Id::screen, true },
        { OnboardingPermissionRows::Id::bluetooth, false },
    };
    // The states arrive some time after the window opens. Reading the rows earlier could catch
    // them before the first answers are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().bluetoothAllowed() && model().automationAllowed(); }, 3000));
    for (const auto& r : rows) {
        QQuickItem* row = pageItem("permissionsPage", QStringLiteral("permissionRow_%1").arg(int(r.id)));
        ASSERT_TRUE(row) << int(r.id);
        EXPECT_EQ(bool(findSettingsItem(row, "rowCheck")), r.done) << int(r.id);
        EXPECT_EQ(bool(findSettingsItem(row, "rowButton")), !r.done) << int(r.id);
    }
    render("onboarding-permissions");

    // "Allow" on the missing one says what to do instead of pretending to ask.
    QQuickItem* bluetooth = pageItem("permissionsPage", QStringLiteral("permissionRow_%1").arg(int(OnboardingPermissionRows::Id::bluetooth)));
    click(findSettingsItem(bluetooth, "rowButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findSettingsItem(bluetooth, "rowDetail")->property("text").toString().contains("adapter"); }, 3000));
    // The permission is still missing after the click, so the button has to stay.
    EXPECT_TRUE(findSettingsItem(bluetooth, "rowButton"));

    // The longer detail is read whole, and its second line does not push the card under the footer.
    QQuickItem* primary = item("primaryButton");
    // Both edges are mapped to the scene, since the row and the button have different parents, and
    // measured anew on each call because the layout may still be moving.
    const auto rowBottom = [&] { return bluetooth->mapToScene(QPointF(0, bluetooth->height())).y(); };
    const auto footerTop = [&] { return primary->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowBottom() < footerTop(); }, 2000))
        << "row ends at " << rowBottom() << ", the footer starts at " << footerTop();
    // Without this check, a detail cut short with an ellipsis would also keep the row above the
    // footer and pass.
    EXPECT_FALSE(findSettingsItem(bluetooth, "rowDetail")->property("truncated").toBool());
    render("onboarding-permissions-bluetooth-missing");
}

TEST_F(OnboardingViewX11Test, DictationKeyListAnswersTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(open());
    model().go(2);
    settle();
    // Fixes the starting choice, so that one press of Down lands on rightOption.
    preferences.setDictationTrigger(DictationTrigger::fn);
    QQuickItem* picker = pageItem("dictationPage", "triggerPicker");
    ASSERT_TRUE(picker);
    // The list lies on the window's overlay, outside the page.
    const auto list = [&] { return findSettingsItem(window()->contentItem(), "pickerList"); };
    // A list that is gone and one that is merely hidden both count as closed.
    const auto listShown = [&] { return list() && list()->isVisible(); };

    click(picker);
    ASSERT_TRUE(QTest::qWaitFor(listShown, 2000));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listShown(); }, 2000)) << "Return chooses and closes";
    EXPECT_EQ(preferences.dictationTrigger(), DictationTrigger::rightOption);
    EXPECT_EQ(model().page(), Page::dictation) << "Return went to the list, not to Continue";

    click(picker);
    ASSERT_TRUE(QTest::qWaitFor(listShown, 2000));
    // Moves the highlight off rightOption before Escape, so the check below would notice if moving
    // alone changed the preference.
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listShown(); }, 2000)) << "Escape closes";
    EXPECT_EQ(preferences.dictationTrigger(), DictationTrigger::rightOption) << "closing chooses nothing";
    EXPECT_EQ(model().page(), Page::dictation) << "Escape went to the list, not to Back";
}

TEST_F(OnboardingViewX11Test, AIPageShowsTheConnectedRowWithinOneRefreshAfterAKeyConnects)
{
    // A key left in the keyring would make the page start out connected, and the setup card
    // expected below would not be there.
    KeyringWait::remove("provider.openrouter");
    ASSERT_NO_FATAL_FAILURE(open());
    model().go(3);
    settle();
    ASSERT_TRUE(pageItem("aiPage", "keySetupCard"));
    EXPECT_FALSE(pageItem("aiPage", "connectedRow"));
    render("onboarding-ai");

    // The one model in this answer is the name the connected row must show as its detail.
    server.on("GET", "/openrouter/v1/models", FakeResponse::modelList({ "anthropic/claude-sonnet-5-5" }));
    // A new key on each run: the prefix and 32 hex digits, 41 characters in all. It has to be set
    // before the click, because the clipboard stub reads it at that moment.
    clipboardText = "sk-or-v1-" + QUuid::createUuid().toString(QUuid::Id128);
    click(pageItem("aiPage", "pasteButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().keySetup()->state() == KeySetupModel::State::Connected; }, 10000))
        << model().keySetup()->statusLine().toStdString() << " key: " << model().keySetup()->key().size();
    // Started once the model says Connected, so it measures only how long the page lags behind:
    // one refresh of 1000 ms plus 150 ms of slack.
    QElapsedTimer sinceConnected;
    sinceConnected.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageItem("aiPage", "connectedRow") != nullptr; }, 3000));
    EXPECT_LE(sinceConnected.elapsed(), 1000 + 150) << "one refresh, one second";
    EXPECT_FALSE(pageItem("aiPage", "keySetupCard"));
    QQuickItem* row = pageItem("aiPage", "connectedRow");
    EXPECT_EQ(findSettingsItem(row, "rowTitle")->property("text").toString(), "Connected to OpenRouter");
    EXPECT_EQ(findSettingsItem(row, "rowDetail")->property("text").toString(), "anthropic/claude-sonnet-5-5");
    settle();
    render("onboarding-ai-connected");
}

TEST_F(OnboardingViewX11Test, HeaderTakesNoClickAndNoFocus)
{
    // A button lying under the header, as the window's background lies under it.
    QQmlComponent scene(&engine);
    // The view is declared after the button and so lies over it, covering it fully. The header is
    // a required property, so it has to be passed when the scene is created.
    scene.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Vantrel
        Item {
            width: 580; height: 330
            property alias clicks: below.clicks
            required property LaserHeaderModel header
            Button { id: below; property int clicks: 0; anchors.fill: parent; onClicked: clicks++ }
            LaserView { objectName: "laser"; anchors.fill: parent; model: header }
        }
    )", QUrl());
    // Declared before the scene, so it outlives the view that draws from it.
    LaserHeaderModel header;
    header.setMotionPreference(false);
    std::unique_ptr<QObject> root(scene.createWithInitialProperties({ { "header", QVariant::fromValue(&header) } }));
    ASSERT_TRUE(root) << scene.errorString().toStdString();
    QQuickWindow view;
    view.resize(580, 330);
    auto* content = qobject_cast<QQuickItem*>(root.get());
    // Sets the visual parent only; root still owns the item.
    content->setParentItem(view.contentItem());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The middle and two points near opposite corners. Each click must reach the button below,
    // which gives 3.
    for (const QPoint at : { QPoint(290, 100), QPoint(20, 20), QPoint(560, 320) })
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(root->property("clicks").toInt(), 3);
    QQuickItem* laser = findSettingsItem(content, "laser");
    ASSERT_TRUE(laser);
    EXPECT_FALSE(laser->hasActiveFocus());
    EXPECT_FALSE(laser->isEnabled());
}

TEST_F(OnboardingViewX11Test, WithReducedMotionTheHeaderStandsStill)
{
    // With motion, frames some beam steps apart differ, so the comparison below can see a change.
    ASSERT_NO_FATAL_FAILURE(open(false));
    const QImage moving = window()->grabWindow();
    // Waits for ten more steps than were counted here, so at 40 it goes on until 50, however
    // slowly the software GL draws.
    const quint64 advanced = model().header()->framesAdvanced();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().header()->framesAdvanced() >= advanced + 10; }, 10000));
    EXPECT_NE(window()->grabWindow(), moving) << "the beam moves";
    // Without this, open() would build the second window before the assignment destroyed the
    // first, and both would exist for a while.
    onboarding.reset();

    ASSERT_NO_FATAL_FAILURE(open(true));
    EXPECT_TRUE(model().header()->reducedMotion());
    EXPECT_FALSE(model().header()->animating());
    // Frames a refresh and two more of the window's states apart: whatever could change has had
    // its turn in between.
    QSignalSpy refreshed(&model(), &OnboardingModel::statesChanged);
    // The spy counts from here on. The first picture follows at least one refresh and the second
    // waits for a count of 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 1; }, 10000));
    const QImage first = window()->grabWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 3; }, 10000));
    const QImage second = window()->grabWindow();
    EXPECT_EQ(first, second);
    EXPECT_EQ(model().header()->framesAdvanced(), 0u);
    // The settled beam is there at once: the header's centre is lit, its corner is the window's background.
    const QColor centre = first.pixelColor(first.width() / 2, first.height() / 8);
    // Positions are fractions of the image, so they hold at any pixel ratio. At a width of 580 the
    // middle is x = 290 and the corner x = 577.
    const QColor corner = first.pixelColor(first.width() - 3, first.height() / 8);
    EXPECT_GT(centre.blue(), 200) << "the beam is drawn";
    // The distances of the three channels from (17, 18, 21) are added up. A pixel of (20, 20, 22)
    // gives 3 + 2 + 1 = 6 and passes; white gives 709.
    EXPECT_LT(std::abs(corner.red() - 17) + std::abs(corner.green() - 18) + std::abs(corner.blue() - 21), 12)
        << "around the beam the background shows, not white";
}

TEST_F(OnboardingViewX11Test, ClosedWindowDrawsNothingAndReadsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QTest::qWait(300);
    // Unless it was animating before, the stillness after closing would prove nothing.
    ASSERT_TRUE(model().header()->animating());
    onboarding->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }, 2000));
    EXPECT_FALSE(model().isRefreshing());
    // Frames are swapped on the render thread.
    auto frames = std::make_shared<std::atomic_int>(0);
    // A direct connection runs the lambda on the thread that emits the signal, hence the atomic.
    // The lambda shares ownership of the counter, so a late frame cannot touch a dead one.
    const QMetaObject::Connection counting = QObject::connect(
        window(), &QQuickWindow::frameSwapped, window(), [frames] { ++*frames; }, Qt::DirectConnection);
    const quint64 advanced = model().header()->framesAdvanced();
    QTest::qWait(1000);
    EXPECT_EQ(frames->load(), 0);
    QObject::disconnect(counting);
    EXPECT_EQ(model().header()->framesAdvanced(), advanced);

    // Shown again, it draws and reads again.
    onboarding->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().header()->framesAdvanced() > advanced + 5; }, 3000));
    EXPECT_TRUE(model().isRefreshing());
}

TEST_F(OnboardingViewX11Test, RendersOfEveryPage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    preferences.setDictationTrigger(DictationTrigger::fn);
    const char* names[] = { "welcome", "permissions", "dictation", "ai", "done" };
    for (int i = 0; i < 5; ++i) {
        // Sets each page directly and gives it a fixed pause before the picture. What is checked
        // is that every grab yields an image and that no page logged a warning.
        model().setPage(Page(i));
        QTest::qWait(1200);
        render(QStringLiteral("onboarding-%1").arg(names[i]));
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
