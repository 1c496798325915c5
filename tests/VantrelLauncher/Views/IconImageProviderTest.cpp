/*
 * Checks the pictures the launcher shows for applications, files, theme symbols and images held in
 * memory. Theme icons differ between machines, so those tests count drawn pixels, while pictures
 * painted by a test are checked by exact colour. The static calls are used directly, and
 * requestImage is called the way the QML engine would call it. Cached icons can outlast a test, so
 * counts are compared with a starting value.
 */
#include "VantrelLauncher/Views/IconImageProvider.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

// How many pixels of a picture are not see-through.
int drawnPixels(const QImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The comparison adds 0 or 1, so a faint edge pixel counts as much as a solid one.
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    }
    return drawn;
}

class IconImageProviderTest : public ::testing::Test {
protected:
    void SetUp() override { ViewSupport::install(engine); }

    QQmlEngine engine;
    TempHome home;
};

TEST_F(IconImageProviderTest, ApplicationsGetTheirThemeIconOrTheGenericOne)
{
    const QImage terminal = IconImageProvider::appIcon("utilities-terminal");
    EXPECT_EQ(terminal.size(), QSize(IconImageProvider::iconPixels, IconImageProvider::iconPixels));
    // A floor instead of an exact count, because themes draw the same icon differently; a blank
    // picture would give 0.
    EXPECT_GT(drawnPixels(terminal), 1000) << "theme " << QIcon::themeName().toStdString();

    // An entry naming an icon no theme has still shows an application icon.
    const QImage unknown = IconImageProvider::appIcon("no-such-icon-anywhere");
    EXPECT_GT(drawnPixels(unknown), 1000);
    const QImage none = IconImageProvider::appIcon("");
    EXPECT_GT(drawnPixels(none), 1000);

    // An absolute path is read as a picture.
    QImage red(16, 16, QImage::Format_ARGB32);
    // A QImage made from a size has undefined contents until it is filled.
    red.fill(Qt::red);
    const QString path = home.path() + "/red.png";
    ASSERT_TRUE(red.save(path));
    // The point (64, 64) lies outside a 16 by 16 picture, so a picture handed back in its own size
    // would fail here.
    EXPECT_EQ(IconImageProvider::appIcon(path).pixelColor(64, 64), QColor(Qt::red));
}

TEST_F(IconImageProviderTest, FilesGetTheIconOfTheirTypeOnceEach)
{
    QFile text(home.path() + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    // Closing flushes the text to disk before the icon of the file is asked for.
    text.close();
    // Earlier tests in the same process may have filled the cache, so the count is checked as a
    // difference: two lookups of one path may add one entry.
    const qsizetype before = IconImageProvider::cachedIconCount();
    const QImage first = IconImageProvider::fileIcon(text.fileName());
    EXPECT_GT(drawnPixels(first), 1000);
    EXPECT_EQ(IconImageProvider::fileIcon(text.fileName()), first);
    EXPECT_EQ(IconImageProvider::cachedIconCount(), before + 1) << "a path is looked up once";

    EXPECT_GT(drawnPixels(IconImageProvider::fileIcon(home.path())), 1000) << "folders";
    // A path that does not exist still gets an icon, and keeps it.
    EXPECT_GT(drawnPixels(IconImageProvider::fileIcon(home.path() + "/gone.pdf")), 1000);
}

TEST_F(IconImageProviderTest, SymbolsOnlyTheThemeKnowsAreDrawnFromItInTheirColour)
{
    ViewSupport support;
    ASSERT_TRUE(QIcon::hasThemeIcon("user-trash")) << "the test needs the Adwaita icons";
    // An empty glyph tells the caller to use symbolSource instead; the two answers exclude each
    // other, as the sparkles checks at the end show from the other side.
    EXPECT_TRUE(support.symbolGlyph("user-trash").isEmpty());
    const QString source = support.symbolSource("user-trash", QColor(255, 0, 0));
    ASSERT_TRUE(source.startsWith("image://vantrel/symbol/")) << source.toStdString();

    IconImageProvider provider;
    QSize size;
    const QImage image = provider.requestImage(source.mid(QString("image://vantrel/").size()), &size, QSize(32, 32));
    ASSERT_GT(drawnPixels(image), 50);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Half see-through edge pixels can lose exact colour values to rounding, so the
            // comparison is limited to opaque ones.
            if (pixel.alpha() == 255) {
                ASSERT_EQ(pixel.rgb(), QColor(255, 0, 0).rgb()) << x << "," << y;
            }
        }
    }
    // A symbol of the table is a glyph, never a theme picture.
    EXPECT_FALSE(support.symbolGlyph("sparkles").isEmpty());
    EXPECT_TRUE(support.symbolSource("sparkles", Qt::red).isEmpty());
}

TEST_F(IconImageProviderTest, ImagesHeldInMemoryAreServedByKey)
{
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    // The buffer writes into png through this pointer, so png holds the encoded picture after the
    // save.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    const QString key = IconImageProvider::registerBytes(png);
    EXPECT_EQ(IconImageProvider::registerBytes(png), key) << "the same picture gets the same key";

    IconImageProvider provider;
    QSize size;
    // An invalid requested size asks for no scaling, so the picture comes back as 8 by 8.
    const QImage served = provider.requestImage("bytes/" + key, &size, QSize());
    EXPECT_EQ(size, QSize(8, 8));
    EXPECT_EQ(served.pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_TRUE(provider.requestImage("bytes/unknown", &size, QSize()).isNull());
}

} // namespace
