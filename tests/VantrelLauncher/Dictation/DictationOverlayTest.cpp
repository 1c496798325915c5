#include "VantrelLauncher/Dictation/DictationOverlayController.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/RenderDir.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

// The pill's model, its placement and its window. With VANTREL_RENDER_DIR set, the renders of
// each state are written there as PNG files, to look at:
//   VANTREL_RENDER_DIR=/tmp/renders build/tests/VantrelLauncher_Dictation_tests --gtest_filter='*Render*'
namespace {

using State = DictationOverlayModel::State;

TEST(DictationOverlayModelTest, LevelsRiseAtOnceAndFallSmoothly)
{
    DictationOverlayModel model;
    model.push(1.0f);
    const struct {
        float pushed;
        float expected;
    } steps[] = { { 0, 0.82f }, { 0, 0.6724f }, { 0, 0.551368f }, { 0.9f, 0.9f }, { 0.9f, 0.9f }, { 0.5f, 0.828f } };
    for (const auto& step : steps) {
        model.push(step.pushed);
        EXPECT_NEAR(model.level(), step.expected, 1e-5) << step.pushed;
    }
}

TEST(DictationOverlayModelTest, StatesCompareTheirPayloadsAndShowWholePercentages)
{
    EXPECT_EQ(State::downloading(0.5), State::downloading(0.5));
    EXPECT_NE(State::downloading(0.5), State::downloading(0.51));
    EXPECT_EQ(State::error(QStringLiteral("a")), State::error(QStringLiteral("a")));
    EXPECT_NE(State::error(QStringLiteral("a")), State::error(QStringLiteral("b")));
    EXPECT_NE(State::transcribing(), State::polishing());
    EXPECT_EQ(DictationOverlayModel().state(), State::listening());

    DictationOverlayModel model;
    const struct {
        double progress;
        const char* text;
    } cases[] = { { 0, "Getting speech model… 0%" }, { 0.42, "Getting speech model… 42%" },
                  { 0.999, "Getting speech model… 99%" }, { 1.0, "Getting speech model… 100%" } };
    for (const auto& c : cases) {
        model.setState(State::downloading(c.progress));
        EXPECT_EQ(model.downloadText(), QString::fromUtf8(c.text)) << c.progress;
    }
}

TEST(DictationOverlayPlacementTest, BottomCentreOfTheScreenUnderThePointer)
{
    using Area = DictationOverlayController::ScreenArea;
    const Area left { QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048) };
    // A dock of 60 along the bottom: the pill sits 14 above it.
    const Area right { QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 964) };
    const QList<Area> screens { left, right };
    const struct {
        QList<Area> screens;
        std::optional<qsizetype> primary;
        QPoint cursor;
        std::optional<QPoint> expected;
    } cases[] = {
        { screens, 0, QPoint(100, 100), QPoint(960 - 180, 1080 - 14 - 44) },
        { screens, 0, QPoint(2000, 500), QPoint(1920 + 640 - 180, 964 - 14 - 44) },
        // Off every screen: the primary screen, else the first.
        { screens, 1, QPoint(-50, -50), QPoint(1920 + 640 - 180, 964 - 14 - 44) },
        { screens, std::nullopt, QPoint(9000, 0), QPoint(960 - 180, 1080 - 14 - 44) },
        { {}, std::nullopt, QPoint(0, 0), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationOverlayController::placement(c.screens, c.primary, c.cursor), c.expected) << c.cursor.x();
}

class DictationOverlayControllerTest : public ::testing::Test {
protected:
    static QQmlEngine* makeEngine(QQmlEngine& engine)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        return &engine;
    }

    QQmlEngine engineStorage;
    QQmlEngine* engine = makeEngine(engineStorage);
    DictationOverlayModel model;
    DictationOverlayController controller { engine, &model };

    bool shown() { return controller.panel()->isVisible(); }
};

TEST_F(DictationOverlayControllerTest, HandsFreeHintFollowsShowAndHide)
{
    controller.show(State::listening(), true);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(model.handsFree());
    const QPoint placed = controller.panel()->position();

    // No flag given keeps the hint; a pill already up stays where it is.
    controller.panel()->setPosition(placed + QPoint(5, 0));
    controller.show(State::transcribing());
    EXPECT_TRUE(model.handsFree());
    EXPECT_EQ(controller.panel()->position(), placed + QPoint(5, 0));

    controller.hide();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(model.handsFree());
    EXPECT_EQ(model.state(), State::transcribing());

    controller.show(State::listening());
    EXPECT_FALSE(model.handsFree());
    EXPECT_EQ(controller.panel()->position(), placed);
}

TEST_F(DictationOverlayControllerTest, AnErrorHidesItself3Point5SecondsAfterTheLatestFlash)
{
    controller.flash(QStringLiteral("first"));
    QTest::qWait(2000);
    controller.flash(QStringLiteral("second"));
    QTest::qWait(2000);
    EXPECT_TRUE(shown()) << "the first flash's timer hid the second error early";
    EXPECT_EQ(model.message(), QStringLiteral("second"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 2500));

    // A state that follows the error keeps the pill up.
    controller.flash(QStringLiteral("third"));
    controller.show(State::transcribing());
    QTest::qWait(3700);
    EXPECT_TRUE(shown());
}

struct RenderCase {
    const char* name;
    State state;
    bool handsFree;
    float level;
};

TEST_F(DictationOverlayControllerTest, RendersEachStateAsADarkCapsule)
{
    const RenderCase cases[] = {
        { "pill-listening", State::listening(), false, 0.7f },
        { "pill-listening-hands-free", State::listening(), true, 0.4f },
        { "pill-transcribing", State::transcribing(), false, 0 },
        { "pill-polishing", State::polishing(), false, 0 },
        { "pill-downloading", State::downloading(0.42), false, 0 },
        { "pill-error", State::error(QStringLiteral("On-device dictation doesn't support this language yet. Pick another in Settings → Dictation.")), false, 0 },
    };
    int narrowest = 1000;
    int widest = 0;
    for (const RenderCase& c : cases) {
        controller.hide();
        model.setLevel(c.level);
        controller.show(c.state, c.handsFree);
        QTest::qWait(600); // the width settles
        QQuickView* view = controller.panel();
        const QImage image = view->grabWindow();
        ASSERT_FALSE(image.isNull()) << c.name;
        const qreal scale = image.width() / qreal(DictationOverlayController::panelSize.width());
        const auto pixel = [&](qreal x, qreal y) { return image.pixelColor(int(x * scale), int(y * scale)); };
        // The capsule is dark between its top edge and its content. (The software renderer has
        // no clear colour: what lies around the capsule is checked on X11.)
        EXPECT_LT(pixel(180, 19).lightness(), 100) << c.name;
        // The window is cut to the capsule, so no black box shows without a compositor.
        const QRegion mask = view->mask();
        EXPECT_TRUE(mask.contains(QPoint(180, 19))) << c.name;
        EXPECT_FALSE(mask.contains(QPoint(180, 5))) << c.name;
        EXPECT_FALSE(mask.contains(QPoint(2, 30))) << c.name;
        const int width = mask.boundingRect().width();
        narrowest = std::min(narrowest, width);
        widest = std::max(widest, width);
        keepRender(image, QLatin1String(c.name));
    }
    // Listening and thinking are small; the error is at most 320 points of text plus insets.
    EXPECT_LE(narrowest, 70);
    EXPECT_GT(widest, 300);
    EXPECT_LE(widest, 344 + 2);
}

} // namespace
