/*
 * Shows the dictation pill over a white full-screen widget and reads the result back from the
 * screen, since only the screen shows what surrounds the capsule. The controller places and shows
 * the panel, the test checks its position and focus, then samples pixels: dark inside the capsule,
 * white around it. Showing has to settle before the grab, and the widget has to be exposed before
 * the pill.
 */
#include "VantrelLauncher/Dictation/DictationOverlayController.h"

#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/RenderDir.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// The test X server runs no compositor: a window's clear pixels would show black there, so the
// pill's window is cut to the capsule.
namespace {

TEST(DictationOverlayX11Test, ThePillShowsNoBoxAroundItsCapsuleAndTakesNoFocus)
{
    ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);

    // A white window under the pill, as an application the user is typing in.
    QWidget background;
    background.setWindowFlags(Qt::FramelessWindowHint);
    background.setStyleSheet(QStringLiteral("background: white;"));
    background.setGeometry(screen->geometry());
    background.show();
    background.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&background));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ViewSupport::install(engine);
    DictationOverlayModel model;
    DictationOverlayController controller(&engine, &model);
    model.setLevel(0.6f);
    controller.show(DictationOverlayModel::State::listening(), true);
    QQuickView* panel = controller.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(700);

    const QPoint origin = panel->position();
    const QRect area = screen->availableGeometry();
    // QRect::bottom() is the last row inside the area, hence the + 1. With rows 0 to 1079 usable,
    // the pill's window ends at 1080 - 14 = 1066.
    EXPECT_EQ(origin.y() + DictationOverlayController::panelSize.height(), area.bottom() + 1 - 14);
    EXPECT_FALSE(panel->isActive());

    // Window 0 grabs the screen itself, so the white widget shows wherever the pill's window is
    // cut away.
    const QImage shot = screen->grabWindow(0, origin.x(), origin.y(), DictationOverlayController::panelSize.width(),
                                           DictationOverlayController::panelSize.height())
                            .toImage();
    ASSERT_FALSE(shot.isNull());
    // The grab may hold more pixels than points; sample positions are given in points and scaled.
    const qreal scale = shot.width() / qreal(DictationOverlayController::panelSize.width());
    const auto pixel = [&](int x, int y) { return shot.pixelColor(int(x * scale), int(y * scale)); };
    EXPECT_LT(pixel(180, 19).lightness(), 100) << "the capsule";
    for (const QPoint point : { QPoint(3, 3), QPoint(180, 5), QPoint(3, 30), QPoint(356, 40) })
        EXPECT_GT(pixel(point.x(), point.y()).lightness(), 200) << point.x() << "," << point.y();
    keepRender(shot, QStringLiteral("pill-on-x11"));

    controller.hide();
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
