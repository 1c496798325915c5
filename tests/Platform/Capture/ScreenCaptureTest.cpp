/*
 * Checks screen capture on fixed inputs: the pixel size a picture gets, the window chosen from a
 * list, and the JPEG bytes made from an image.
 */
#include "Platform/Capture/ScreenCapture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using ScreenCapture::WindowInfo;

TEST(ScreenCaptureTest, ScaledSizeNeverEnlargesAndCapsTheWidth)
{
    // Widths above 1600 shrink to 1600 with the height in proportion: 2560 by 1440 is scaled by
    // 0.625 to 1600 by 900. Fractions are cut off, so 1000.6 gives 1000, not 1001.
    const struct {
        QSizeF points;
        QSize pixels;
    } cases[] = {
        { { 1200, 800 }, { 1200, 800 } },
        { { 2560, 1440 }, { 1600, 900 } },
        { { 2000, 1000 }, { 1600, 800 } },
        { { 1000.6, 500.4 }, { 1000, 500 } },
        { { 1, 50 }, { 1, 50 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenCapture::scaledSize(c.points), c.pixels) << c.points.width();
}

TEST(ScreenCaptureTest, FirstCandidateIsTheApplicationsFirstOrdinaryWindowAbove80Points)
{
    const QList<WindowInfo> windows {
        { 1, 42, 0, QRectF(0, 0, 80, 600) },   // too narrow
        { 2, 42, 1, QRectF(0, 0, 800, 600) },  // a panel, not an ordinary window
        { 3, 7, 0, QRectF(0, 0, 800, 600) },   // someone else's
        { 4, std::nullopt, 0, QRectF(0, 0, 300, 300) },
        { 5, 42, 0, QRectF(0, 0, 81, 81) },
        { 6, 42, 0, QRectF(0, 0, 1200, 800) },
    };
    EXPECT_EQ(ScreenCapture::firstCandidate(windows, 42), 4);
    EXPECT_EQ(ScreenCapture::firstCandidate(windows, std::nullopt), 3); // no application: ownerless windows only
    EXPECT_EQ(ScreenCapture::firstCandidate(windows, 99), std::nullopt);
}

TEST(ScreenCaptureTest, EncodesAScaledJpeg)
{
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray jpeg = ScreenCapture::encode(image, QSizeF(2000, 1000));
    ASSERT_FALSE(jpeg.isEmpty());
    // A JPEG stream opens with the start-of-image marker FF D8.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(1600, 800));
    // A null image has no pixels to encode, so the expected answer is an empty array.
    EXPECT_TRUE(ScreenCapture::encode(QImage(), QSizeF(10, 10)).isEmpty());
}

} // namespace
