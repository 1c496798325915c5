/*
 * Runs the clipboard monitor against copies made by other processes and checks what ends up in the
 * store. CopyingProcess starts this same binary again with a filter for the disabled child test,
 * passes the formats through an environment variable, and waits for the child to print ready. The
 * fixture keeps the current owner alive until its successor holds the clipboard, and a signal spy
 * hands the tests one outcome per handled change, oldest first.
 */
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "Platform/Clipboard/ClipboardMonitor.h"
#include "Platform/Backends/X11/X11Platform.h"
#include "support/StdinHold.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = ClipboardItem::Kind;
using Outcome = ClipboardRecorder::Outcome;

// Carries the offer from CopyingProcess to the child as a JSON object that maps each format to its
// bytes in base64.
constexpr const char* offerVariable = "VANTREL_TEST_CLIPBOARD_OFFER";
constexpr int waitMs = 5000;

using Offer = QList<std::pair<QString, QByteArray>>;

// The result has no parent; QClipboard::setMimeData takes ownership of it, so callers pass it
// straight on and never delete it.
QMimeData* mimeData(const Offer& offer)
{
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : offer)
        data->setData(format, bytes);
    return data;
}

// Run only as the child of the tests below: owns the clipboard with the offered formats until its
// standard input closes, like any other program that copied something.
TEST(ClipboardOwnerChild, DISABLED_Offer)
{
    const QJsonObject json = QJsonDocument::fromJson(qgetenv(offerVariable)).object();
    // A missing variable, malformed JSON and an empty offer all end up as an empty object, so the
    // child fails here without announcing itself and the parent sees ready() return false.
    ASSERT_FALSE(json.isEmpty());
    Offer offer;
    for (auto it = json.begin(); it != json.end(); ++it)
        offer.append({ it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()) });
    QGuiApplication::clipboard()->setMimeData(mimeData(offer), QClipboard::Clipboard);
    QCoreApplication::processEvents();
    announceReadyAndHoldUntilStdinCloses();
}

// Another process that copies `offer` and keeps owning the clipboard while it lives.
class CopyingProcess {
public:
    explicit CopyingProcess(const Offer& offer)
    {
        QJsonObject json;
        // JSON text cannot hold arbitrary bytes such as a PNG, hence base64. A format listed twice
        // in the offer would keep only its last value, because insert replaces an existing key.
        for (const auto& [format, bytes] : offer)
            json.insert(format, QString::fromLatin1(bytes.toBase64()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(offerVariable),
                           QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(),
                        { "--gtest_also_run_disabled_tests", "--gtest_filter=ClipboardOwnerChild.DISABLED_Offer" });
        m_process.waitForStarted();
        QByteArray output;
        // Keep the event loop running: the clipboard change reaches this process as an X event.
        for (int waited = 0; !output.contains("ready\n") && waited < waitMs; waited += 20) {
            m_process.waitForReadyRead(20);
            // Output is collected across rounds because "ready\n" may arrive split over two reads.
            output += m_process.readAllStandardOutput();
            QCoreApplication::processEvents();
        }
        m_ready = output.contains("ready\n");
    }
    ~CopyingProcess()
    {
        // End of input is what the child waits for before it exits and gives up the clipboard; it
        // is killed only if it outlasts waitMs.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(waitMs))
            m_process.kill();
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class ClipboardMonitorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Another Qt platform plugin would not deliver the X11 clipboard changes these tests
        // depend on.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        auto opened = ClipboardStore::open(LauncherPaths::file(QStringLiteral("clipboard.sqlite")));
        ASSERT_TRUE(opened);
        store = std::move(*opened);
    }

    void startMonitor()
    {
        // Settings and source are fixed, so a recorded item is expected to name org.example.Copier
        // whichever process made the copy.
        monitor = std::make_unique<ClipboardMonitor>(
            *store, [] { return ClipboardRecorderSettings { true, {}, ClipboardRetention() }; },
            [] { return ClipboardSource { QStringLiteral("Copier"), QStringLiteral("org.example.Copier"), {} }; },
            X11Platform().createClipboardReader());
        monitor->onChange = [this] { ++changes; };
        // The spy is attached before start() so that no outcome can be emitted unseen.
        spy = std::make_unique<QSignalSpy>(monitor.get(), &ClipboardMonitor::changeHandled);
        monitor->start();
    }

    // The previous owner lives until the new one has taken the clipboard, as when the user copies
    // in one program after another; an owner quitting would empty the clipboard in between.
    bool copyInAnotherProcess(const Offer& offer)
    {
        auto next = std::make_unique<CopyingProcess>(offer);
        const bool ready = next->ready();
        // The constructor above has already waited for the new owner, so this assignment ends the
        // old process only after the clipboard has changed hands.
        owner = std::move(next);
        return ready;
    }

    // The outcome of the next change the monitor handles.
    std::optional<Outcome> nextOutcome()
    {
        // The change may already have been handled while CopyingProcess was pumping events; wait()
        // alone would then sit out the limit for a signal that has passed.
        if (spy->isEmpty() && !spy->wait(waitMs))
            return std::nullopt;
        return spy->takeFirst().at(0).value<Outcome>();
    }

    // Members are destroyed from the bottom up: the owner goes first, the monitor goes before the
    // store it was given by reference, and the temporary home goes last.
    TempHome home;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::unique_ptr<QSignalSpy> spy;
    std::unique_ptr<CopyingProcess> owner;
    int changes = 0;
};

TEST_F(ClipboardMonitorX11Test, CopiesByAnotherProgramLandAsTheirKind)
{
    const QByteArray png = pngBytes(3, 2);
    // The expected text is what the store lists for the item: an image is titled by its size, 3 by
    // 2 here, and a file list shows its first path with %20 decoded to a space.
    const struct {
        const char* name;
        Offer offer;
        Kind kind;
        QString text;
    } cases[] = {
        { "text", { { "text/plain", "hello from another program" } }, Kind::text, "hello from another program" },
        { "url", { { "text/plain", "https://example.org/a?b=c" } }, Kind::link, "https://example.org/a?b=c" },
        { "colour", { { "text/plain", "#ff8800" } }, Kind::color, "#ff8800" },
        { "image", { { "image/png", png } }, Kind::image, "Image 3\u00D72" },
        { "files",
          { { "text/uri-list", "file:///tmp/first%20file.txt\r\nfile:///tmp/second\r\n" },
            { "text/plain", "/tmp/first file.txt\n/tmp/second" } },
          Kind::file, "/tmp/first file.txt" },
    };

    // This copy precedes start(), so it must not be recorded; the counts of five items and five
    // changes below would be six if it were.
    owner = std::make_unique<CopyingProcess>(Offer { { "text/plain", "on the clipboard before the monitor started" } });
    ASSERT_TRUE(owner->ready());
    startMonitor();

    for (const auto& test : cases) {
        ASSERT_TRUE(copyInAnotherProcess(test.offer)) << test.name;
        EXPECT_EQ(nextOutcome(), Outcome::recorded) << test.name;
        const ClipboardItem newest = store->items(QString(), 1).value(0);
        EXPECT_EQ(newest.kind, test.kind) << test.name;
        EXPECT_EQ(newest.text, test.text) << test.name;
        EXPECT_EQ(newest.sourceBundleID, QStringLiteral("org.example.Copier")) << test.name;
    }
    EXPECT_EQ(store->items(QString(), 100).size(), 5);
    EXPECT_EQ(changes, 5);

    const ClipboardItem image = store->items(QStringLiteral("Image"), 1).value(0);
    ASSERT_TRUE(image.imageURL());
    QFile file(*image.imageURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The stored file has to match the offered PNG byte for byte, so encoding the image afresh
    // would fail here.
    EXPECT_EQ(file.readAll(), png);
}

TEST_F(ClipboardMonitorX11Test, MarkedCopiesAreLeftOut)
{
    startMonitor();
    const struct {
        const char* name;
        Offer offer;
    } cases[] = {
        { "own write", { { "text/plain", "written by Vantrel" }, { ClipboardMonitor::ownWriteType, "" } } },
        { "concealed", { { "text/plain", "hunter2" }, { "org.nspasteboard.ConcealedType", "" } } },
        { "kde password hint", { { "text/plain", "correct horse" }, { "x-kde-passwordManagerHint", "secret" } } },
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(copyInAnotherProcess(test.offer)) << test.name;
        EXPECT_EQ(nextOutcome(), Outcome::marked) << test.name;
    }

    // The program's own writes from this very process are left out the same way.
    QGuiApplication::clipboard()->setMimeData(
        mimeData({ { "text/plain", "pasted by a snippet" }, { ClipboardMonitor::ownWriteType, "" } }));
    EXPECT_EQ(nextOutcome(), Outcome::marked);
    // The same process writes again without the marker and is recorded, which shows that the
    // marker decides and not who owns the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied in our own window"));
    EXPECT_EQ(nextOutcome(), Outcome::recorded);

    QStringList texts;
    for (const ClipboardItem& item : store->items(QString(), 100))
        texts.append(item.text);
    EXPECT_EQ(texts, QStringList { QStringLiteral("copied in our own window") });
    // One change for five copies: onChange must stay quiet for the four marked ones.
    EXPECT_EQ(changes, 1);
}

} // namespace
