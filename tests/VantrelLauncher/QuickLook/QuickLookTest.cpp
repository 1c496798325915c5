/*
 * Writes files into a temporary home, shows them in the preview one after another and checks the
 * kind, title, text or details it reports. The tests share a single preview instance, so its
 * window and state carry over from one show to the next, and new content has to replace the old.
 * Text and pictures are also checked on the QML items in the window; archives, folders, missing
 * files and unreadable names are judged by kind and details.
 */
#include "VantrelLauncher/QuickLook/QuickLook.h"

#include "support/TempHome.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file is closed on return, so its bytes are on disk before the caller shows the URL. A failed
// open is recorded as a test failure, but the URL is still returned.
QUrl write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST(QuickLookTest, ShowsTextAndSwitchesToTheNextFileAsked)
{
    TempHome home;
    QuickLook& quickLook = QuickLook::shared();
    const QUrl notes = write(home.path() + QStringLiteral("/notes.txt"), "groceries: milk, eggs\n");
    const QUrl script = write(home.path() + QStringLiteral("/build.sh"), "#!/bin/sh\necho hi\n");

    quickLook.show(notes);
    ASSERT_TRUE(quickLook.window());
    EXPECT_TRUE(quickLook.window()->isVisible());
    EXPECT_EQ(quickLook.window()->title(), QStringLiteral("notes.txt"));
    EXPECT_EQ(quickLook.kind(), QStringLiteral("text"));
    // Looked up once and read again after the second show, so switching files must keep the same
    // text item.
    auto* text = quickLook.window()->findChild<QQuickItem*>(QStringLiteral("previewText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("groceries: milk, eggs")));

    quickLook.show(script);
    EXPECT_EQ(quickLook.url(), script);
    EXPECT_EQ(quickLook.window()->title(), QStringLiteral("build.sh"));
    EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("echo hi")));
    EXPECT_FALSE(text->property("text").toString().contains(QStringLiteral("groceries")));

    quickLook.close();
    EXPECT_FALSE(quickLook.window()->isVisible());
}

TEST(QuickLookTest, ALargeTextShowsItsBeginningWithoutBreakingACharacter)
{
    TempHome home;
    // Two-byte characters, placed so the byte limit falls inside one of them.
    QByteArray bytes = QByteArray(QuickLook::maxTextBytes - 1, 'a') + QByteArray("\xC3\xA9", 2).repeated(1000);
    QuickLook& quickLook = QuickLook::shared();
    quickLook.show(write(home.path() + QStringLiteral("/big.log"), bytes));
    EXPECT_EQ(quickLook.kind(), QStringLiteral("text"));
    EXPECT_TRUE(quickLook.truncated());
    // The limit falls after the first byte of the first two-byte character. That half is dropped,
    // leaving the maxTextBytes - 1 letters before it; kept, it would have decoded to a replacement
    // character.
    EXPECT_EQ(quickLook.text().size(), QuickLook::maxTextBytes - 1);
    EXPECT_FALSE(quickLook.text().contains(QChar::ReplacementCharacter));
}

TEST(QuickLookTest, DrawsImagesAndDescribesEverythingElse)
{
    TempHome home;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString photo = home.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(image.save(photo));

    QuickLook& quickLook = QuickLook::shared();
    quickLook.show(QUrl::fromLocalFile(photo));
    EXPECT_EQ(quickLook.kind(), QStringLiteral("image"));
    auto* preview = quickLook.window()->findChild<QQuickItem*>(QStringLiteral("previewImage"));
    ASSERT_TRUE(preview);
    constexpr int ready = 1; // Image.Ready
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->property("status").toInt() == ready; }, 5000));
    EXPECT_EQ(preview->property("implicitWidth").toInt(), 64);

    // A very large image is decoded no larger than the preview needs.
    QImage huge(6000, 3000, QImage::Format_RGB32);
    huge.fill(Qt::blue);
    const QString poster = home.path() + QStringLiteral("/poster.png");
    ASSERT_TRUE(huge.save(poster));
    quickLook.show(QUrl::fromLocalFile(poster));
    // The longer side is brought down to 2048 and the shape is kept: 2048 * 3000 / 6000 = 1024.
    EXPECT_EQ(quickLook.imageDecodeSize(), QSize(2048, 1024));
    // The status alone is not enough, as it may still be ready from the photo shown before; the
    // width tells the two apart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->property("status").toInt() == ready
                                          && preview->property("implicitWidth").toInt() == 2048; }, 10000));

    struct Case {
        QString name;
        QByteArray bytes;
        QString kind;
        QString detail;
    };
    // The archive is 4 + 2000 = 2004 bytes, which reads as 2.0 kB.
    const Case cases[] = {
        { QStringLiteral("archive.zip"), QByteArray("PK\x03\x04", 4) + QByteArray(2000, '\0'), QStringLiteral("other"),
            QStringLiteral("Zip archive · 2.0 kB") },
    };
    for (const Case& c : cases) {
        quickLook.show(write(home.path() + u'/' + c.name, c.bytes));
        EXPECT_EQ(quickLook.kind(), c.kind) << c.name.toStdString();
        EXPECT_TRUE(quickLook.details().contains(c.detail)) << quickLook.details().toStdString();
    }

    const QString album = home.path() + QStringLiteral("/album");
    ASSERT_TRUE(QDir().mkpath(album));
    // One byte each is enough, since only the number of entries counts here.
    write(album + QStringLiteral("/one.jpg"), "1");
    write(album + QStringLiteral("/two.jpg"), "2");
    quickLook.show(QUrl::fromLocalFile(album));
    EXPECT_EQ(quickLook.kind(), QStringLiteral("folder"));
    EXPECT_TRUE(quickLook.details().startsWith(QStringLiteral("Folder · 2 items"))) << quickLook.details().toStdString();

    // This path was never created.
    quickLook.show(QUrl::fromLocalFile(home.path() + QStringLiteral("/gone.txt")));
    EXPECT_EQ(quickLook.kind(), QStringLiteral("missing"));

    // "caf\xE9.txt" reads as "caf\uFFFD.txt", which names the file beside it: neither is shown.
    write(QString::fromUtf8("%1/caf\uFFFD.txt").arg(home.path()), "the look-alike's secret\n");
    // A lone E9 byte is not valid UTF-8, so a QString could not carry this name unchanged. The
    // path is therefore built from bytes and the file made with the system calls.
    const QByteArray latin1 = QFile::encodeName(home.path()) + "/caf\xE9.txt";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "its own text\n", 13), 13);
    ::close(fd);
    // Built from the raw bytes as well, to name this file and not its neighbour. The window still
    // opens, with a notice in place of either file's text.
    quickLook.show(LocalFileUrl::fromPath(latin1));
    EXPECT_EQ(quickLook.kind(), QStringLiteral("other"));
    EXPECT_TRUE(quickLook.details().contains(QStringLiteral("can't be previewed"))) << quickLook.details().toStdString();
    EXPECT_TRUE(quickLook.window()->isVisible());
    quickLook.close();
}
