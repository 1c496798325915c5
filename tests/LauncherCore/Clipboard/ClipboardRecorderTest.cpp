/*
 * Drives a clipboard recorder with a fake clipboard, a settable clock and a real SQLite store in a
 * temporary home. A test puts content into the fake, which raises its change counter, then calls
 * poll and checks the outcome, the stored rows and how often the change callback ran. Settings and
 * the frontmost application reach the recorder through callbacks that read the fixture's fields,
 * so a test changes them in place. Saving is immediate by default; the background test has to wait
 * for the store and then deliver events before it sees a result.
 */
#include "LauncherCore/Clipboard/ClipboardRecorder.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Kind = ClipboardItem::Kind;
using Outcome = ClipboardRecorder::Outcome;

// The system clipboard as the recorder sees it; the X11 tests drive the real one.
struct FakePasteboard : ClipboardReader {
    // Only copy() raises this, so content fields set after copy() still belong to the same change.
    std::uint64_t count = 0;
    // No value means the clipboard itself cannot be read, which differs from an empty list, a
    // readable clipboard that offers no types.
    std::optional<QStringList> formats = QStringList();
    QHash<QString, QByteArray> values;
    QList<QUrl> files;
    std::optional<ClipboardImage> picture;
    std::optional<QString> plainText;
    // When set, reading files, image or text fails with it, while types() and data() still answer;
    // this models content that is announced but cannot be fetched.
    std::optional<ClipboardReadError> contentError;

    // Wipes the content and any error of the previous copy, so a test must call this first and
    // fill in the new content afterwards.
    void copy(QStringList newFormats)
    {
        ++count;
        formats = std::move(newFormats);
        values.clear();
        files.clear();
        picture.reset();
        plainText.reset();
        contentError.reset();
    }

    std::uint64_t changeCount() const override { return count; }
    std::expected<QStringList, ClipboardReadError> types() override
    {
        if (!formats)
            return std::unexpected(ClipboardReadError::unavailable);
        return *formats;
    }
    std::expected<QByteArray, ClipboardReadError> data(const QString& type, qsizetype) override
    {
        return values.value(type);
    }
    std::expected<QList<QUrl>, ClipboardReadError> fileURLs(qsizetype) override
    {
        if (contentError)
            return std::unexpected(*contentError);
        return files;
    }
    std::expected<std::optional<ClipboardImage>, ClipboardReadError> image(qsizetype) override
    {
        if (contentError)
            return std::unexpected(*contentError);
        return picture;
    }
    std::expected<std::optional<QString>, ClipboardReadError> text(qsizetype) override
    {
        if (contentError)
            return std::unexpected(*contentError);
        return plainText;
    }
};

const QDateTime clockTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);

// Member order matters: the temporary home exists before the store opens its file, and the
// recorder comes last because it is built from the store, the fake and the fields its callbacks
// read. Destruction runs the other way, so the recorder goes before the store it refers to.
class ClipboardRecorderTest : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<ClipboardStore> store = std::move(*ClipboardStore::open(LauncherPaths::file("clipboard.sqlite")));
    FakePasteboard pasteboard;
    ClipboardRecorderSettings settings { true, { QStringLiteral("com.agilebits.onepassword7") }, ClipboardRetention() };
    ClipboardSource frontmost { QStringLiteral("Text Editor"), QStringLiteral("org.gnome.TextEditor"), {} };
    int changes = 0;
    QDateTime now = clockTime;
    bool clockRuns = true; // each reading moves on a second, so rows keep their order
    std::unique_ptr<ClipboardRecorder> recorder = makeRecorder();

    std::unique_ptr<ClipboardRecorder> makeRecorder()
    {
        // The callbacks capture this and read the fields anew at each call. The clock hands out
        // the current time and then moves on: the first reading is 09:00:00, the second 09:00:01,
        // unless clockRuns is false.
        auto made = std::make_unique<ClipboardRecorder>(
            *store, pasteboard, [this] { return settings; }, [this] { return frontmost; },
            [this] { return std::exchange(now, now.addSecs(clockRuns ? 1 : 0)); });
        made->onChange = [this] { ++changes; };
        return made;
    }

    void copyText(const QString& text, QStringList formats = { QStringLiteral("text/plain") })
    {
        pasteboard.copy(std::move(formats));
        pasteboard.plainText = text;
    }

    QList<ClipboardItem> rows() const { return store->items(QString(), 100); }
};

TEST_F(ClipboardRecorderTest, ContentPresentAtLaunchIsNotRecorded)
{
    copyText(QStringLiteral("already there"));
    // A recorder takes the change count it finds when built as already seen. The one from the
    // fixture was built before the copy and would record it, so a new one is needed here.
    recorder = makeRecorder();
    EXPECT_EQ(recorder->poll(), Outcome::unchanged);
    copyText(QStringLiteral("first copy"));
    EXPECT_EQ(recorder->poll(), Outcome::recorded);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].text, QStringLiteral("first copy"));
    EXPECT_EQ(rows()[0].sourceApp, QStringLiteral("Text Editor"));
    EXPECT_EQ(rows()[0].sourceBundleID, QStringLiteral("org.gnome.TextEditor"));
    // The first row carries the very first clock reading, so neither building the recorder nor an
    // unchanged poll may consume one.
    EXPECT_EQ(rows()[0].copiedAt, clockTime);
    EXPECT_EQ(changes, 1);
}

TEST_F(ClipboardRecorderTest, MarkedContentIsSkipped)
{
    QStringList markers = ClipboardRecorder::skippedTypes();
    EXPECT_EQ(markers.size(), 6);
    EXPECT_TRUE(markers.contains(QStringLiteral("com.vantrel.launcher.own-write")));
    for (const QString& marker : markers) {
        copyText(QStringLiteral("secret"), { QStringLiteral("text/plain"), marker });
        EXPECT_EQ(recorder->poll(), Outcome::marked) << marker.toStdString();
    }

    // For this type the value decides, not its presence: "secret" is skipped, also with a line
    // break after it, while "public" is recorded and makes the single row counted at the end.
    const struct {
        QByteArray hint;
        Outcome expected;
    } hints[] = { { "secret", Outcome::marked }, { "secret\n", Outcome::marked }, { "public", Outcome::recorded } };
    for (const auto& test : hints) {
        copyText(QStringLiteral("hinted"), { QStringLiteral("text/plain"), ClipboardRecorder::passwordManagerHintType });
        pasteboard.values.insert(ClipboardRecorder::passwordManagerHintType, test.hint);
        EXPECT_EQ(recorder->poll(), test.expected) << test.hint.constData();
    }
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ClipboardRecorderTest, IgnoredApplicationsAndSwitchedOffHistoryRecordNothing)
{
    // Added to the one entry the fixture starts with. KeePassXC and Bitwarden are in neither list,
    // yet the cases below expect them to be ignored, so the recorder knows some names itself. The
    // entry ending in .desktop must also match the window class org.example.vault.
    settings.ignoredApps << QStringLiteral("Signal") << QStringLiteral("org.example.Vault.desktop");
    const struct {
        std::optional<QString> bundleID;
        QStringList windowClass; // WM_CLASS instance and class
        bool enabled;
        Outcome expected;
    } cases[] = {
        { QStringLiteral("com.agilebits.onepassword7"), {}, true, Outcome::ignoredApp },
        { QStringLiteral("org.keepassxc.KeePassXC"), {}, true, Outcome::ignoredApp },
        { QStringLiteral("1password"), {}, true, Outcome::ignoredApp },
        // Desktop ids and window classes are compared without regard to case.
        { QStringLiteral("org.keepassxc.keepassxc"), {}, true, Outcome::ignoredApp },
        { QStringLiteral("Bitwarden"), { QStringLiteral("bitwarden"), QStringLiteral("Bitwarden") }, true, Outcome::ignoredApp },
        // A window without a desktop-file hint is known by its WM_CLASS: either part counts.
        { QStringLiteral("KeePassXC"), { QStringLiteral("keepassxc"), QStringLiteral("KeePassXC") }, true, Outcome::ignoredApp },
        { QStringLiteral("Vault"), { QStringLiteral("org.example.vault"), QStringLiteral("Vault") }, true, Outcome::ignoredApp },
        { QStringLiteral("org.signal.Desktop"), { QStringLiteral("signal"), QStringLiteral("Signal") }, true, Outcome::ignoredApp },
        { std::nullopt, { QStringLiteral("bitwarden"), QStringLiteral("Bitwarden") }, true, Outcome::ignoredApp },
        // Only whole names count.
        { QStringLiteral("org.gnome.TextEditor"), { QStringLiteral("bitwarden-notes"), QStringLiteral("Notes") }, true, Outcome::recorded },
        { std::nullopt, {}, true, Outcome::recorded },
        { QStringLiteral("org.gnome.TextEditor"), {}, false, Outcome::disabled },
    };
    // Numbers the texts so that no two copies are equal; a repeated text would move its existing
    // row instead of adding one, and the row count below would be off.
    int copy = 0;
    for (const auto& test : cases) {
        frontmost.bundleID = test.bundleID;
        frontmost.windowClass = test.windowClass;
        settings.enabled = test.enabled;
        copyText(QStringLiteral("copy %1").arg(++copy));
        EXPECT_EQ(recorder->poll(), test.expected)
            << test.bundleID.value_or("none").toStdString() << " " << test.windowClass.join('/').toStdString();
    }
    EXPECT_EQ(rows().size(), 2);
    // A change seen while switched off stays consumed after switching back on.
    settings.enabled = true;
    // The last case was polled while history was off. That poll used up the change, so switching
    // on again must not record a copy made in between.
    EXPECT_EQ(recorder->poll(), Outcome::unchanged);
}

// Files win over the text that comes with them, but an image is taken only when there is no text.
// A uri list that yields no files falls through to the text, which is then classified as a link
// and stored with its blanks.
TEST_F(ClipboardRecorderTest, CapturesFilesThenImagesThenText)
{
    const QByteArray png("\x89PNG\r\n", 6);
    const struct {
        const char* name;
        std::function<void(FakePasteboard&)> copy;
        Kind kind;
        QString text;
    } cases[] = {
        { "three files", [](FakePasteboard& p) {
             p.copy({ "text/uri-list", "text/plain", "x-special/gnome-copied-files" });
             p.files = { QUrl::fromLocalFile("/home/u/a b.txt"), QUrl::fromLocalFile("/home/u/b"), QUrl::fromLocalFile("/c") };
             p.plainText = "/home/u/a b.txt";
         }, Kind::file, "/home/u/a b.txt" },
        { "image alone", [&](FakePasteboard& p) {
             p.copy({ "image/png", "image/bmp" });
             p.picture = ClipboardImage { png, QSize(640, 480) };
         }, Kind::image, "Image 640\u00D7480" },
        { "image with text", [&](FakePasteboard& p) {
             p.copy({ "image/png", "text/plain;charset=utf-8" });
             p.picture = ClipboardImage { png, QSize(1, 1) };
             p.plainText = "caption";
         }, Kind::text, "caption" },
        { "web link as a uri list", [](FakePasteboard& p) {
             p.copy({ "text/uri-list", "text/plain" });
             p.plainText = " https://example.org/page ";
         }, Kind::link, " https://example.org/page " },
        { "colour", [](FakePasteboard& p) {
             p.copy({ "text/plain" });
             p.plainText = "#1a2B3c";
         }, Kind::color, "#1a2B3c" },
    };
    for (const auto& test : cases) {
        test.copy(pasteboard);
        EXPECT_EQ(recorder->poll(), Outcome::recorded) << test.name;
        const ClipboardItem newest = rows().value(0);
        EXPECT_EQ(newest.kind, test.kind) << test.name;
        EXPECT_EQ(newest.text, test.text) << test.name;
    }
    // Rows are listed newest first and the clock gave each copy a later second: colour 0, link 1,
    // caption 2, the image alone 3, the files 4.
    const ClipboardItem image = rows().value(3);
    ASSERT_TRUE(image.imageURL());
    QFile file(*image.imageURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
}

TEST_F(ClipboardRecorderTest, OnlyRecordableContentCallsBack)
{
    // Blank text reaches the store, which keeps nothing; the launcher is still told.
    copyText(QStringLiteral("  \n "));
    EXPECT_EQ(recorder->poll(), Outcome::recorded);
    EXPECT_EQ(changes, 1);

    pasteboard.copy({ QStringLiteral("application/x-custom") });
    EXPECT_EQ(recorder->poll(), Outcome::nothing);
    pasteboard.copy({ QStringLiteral("image/png") }); // an image that does not decode
    EXPECT_EQ(recorder->poll(), Outcome::nothing);
    copyText(QStringLiteral("x"));
    pasteboard.plainText.reset();
    EXPECT_EQ(recorder->poll(), Outcome::nothing);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ClipboardRecorderTest, UnreadableOrOversizedContentIsNotRecorded)
{
    pasteboard.copy({});
    // Must follow copy(), which would otherwise set the formats again.
    pasteboard.formats.reset();
    EXPECT_EQ(recorder->poll(), Outcome::unreadable);
    for (auto error : { ClipboardReadError::tooLarge, ClipboardReadError::unavailable }) {
        for (const QStringList& formats : { QStringList { "text/plain" }, QStringList { "image/png" },
                                            QStringList { "text/uri-list" } }) {
            pasteboard.copy(formats);
            pasteboard.contentError = error;
            EXPECT_EQ(recorder->poll(), error == ClipboardReadError::tooLarge ? Outcome::tooLarge : Outcome::unreadable);
        }
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ClipboardRecorderTest, SeveralChangesBetweenPollsRecordTheLatest)
{
    copyText(QStringLiteral("first"));
    copyText(QStringLiteral("second"));
    EXPECT_EQ(recorder->poll(), Outcome::recorded);
    EXPECT_EQ(recorder->poll(), Outcome::unchanged);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].text, QStringLiteral("second"));
}

TEST_F(ClipboardRecorderTest, AStoreFailureIsLoggedWithoutCallback)
{
    // A second connection plants a trigger in the same file that aborts each insert, so the store
    // fails from here on without any fake store.
    ASSERT_TRUE((*SQLiteDatabase::open(LauncherPaths::file("clipboard.sqlite")))
                    ->execute("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'full'); END"));
    copyText(QStringLiteral("lost"));
    EXPECT_EQ(recorder->poll(), Outcome::failed);
    EXPECT_EQ(changes, 0);
    copyText(QStringLiteral("again"));
    EXPECT_EQ(recorder->poll(), Outcome::failed);
}

TEST_F(ClipboardRecorderTest, InTheBackgroundACopyIsReportedOnceStoredAndNotAfterItsContextIsGone)
{
    auto context = std::make_unique<QObject>();
    recorder->saveInBackground(context.get());
    QList<Outcome> saved;
    recorder->onSaved = [&saved](Outcome outcome) { saved.append(outcome); };

    copyText(QStringLiteral("in the background"));
    EXPECT_EQ(recorder->poll(), Outcome::saving);
    // Both steps are needed: the first lets the store finish the write, the second delivers the
    // result to this thread. Without the second, saved would still be empty.
    store->waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(saved, QList<Outcome> { Outcome::recorded });
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].text, QStringLiteral("in the background"));

    // Refused by the store: reported as such, and no change announced.
    ASSERT_TRUE((*SQLiteDatabase::open(LauncherPaths::file("clipboard.sqlite")))
                    ->execute("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'full'); END"));
    copyText(QStringLiteral("refused"));
    EXPECT_EQ(recorder->poll(), Outcome::saving);
    store->waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(saved, (QList<Outcome> { Outcome::recorded, Outcome::failed }));
    EXPECT_EQ(changes, 1);

    // The copy is still written when whoever asked is gone, but nobody is called.
    ASSERT_TRUE((*SQLiteDatabase::open(LauncherPaths::file("clipboard.sqlite")))->execute("DROP TRIGGER refuse"));
    copyText(QStringLiteral("after the window closed"));
    EXPECT_EQ(recorder->poll(), Outcome::saving);
    // Destroyed after the poll but before events are processed, so the result finds no receiver.
    // The row count still rises to 2, while saved and changes stay as they were.
    context.reset();
    store->waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(ClipboardRecorderTest, PrunesByRetentionSparingPinnedRows)
{
    constexpr int week = 604800;
    // A standing clock makes the prune cut-off exact, so a row aged precisely one week can be told
    // from one that is a second older.
    clockRuns = false;
    // The age is in seconds before clockTime. The result is dereferenced twice: once for success,
    // once for the row id that blank text would not get.
    const auto add = [&](const QString& text, int age) {
        return **store->add(Kind::text, text, std::nullopt, std::nullopt, std::nullopt, clockTime.addSecs(-age));
    };
    store->setPinned(true, add(QStringLiteral("pinned"), 10 * week));
    add(QStringLiteral("old"), week + 1);
    add(QStringLiteral("exactly a week"), week);
    add(QStringLiteral("year old"), 400 * 86400);

    settings.retention = ClipboardRetention::forever;
    recorder->prune();
    EXPECT_EQ(rows().size(), 4);
    settings.retention = ClipboardRetention::year;
    recorder->prune();
    EXPECT_EQ(rows().size(), 3);
    settings.retention = ClipboardRetention::week;
    recorder->prune();
    QStringList kept;
    for (const ClipboardItem& item : rows())
        kept.append(item.text);
    // Only rows strictly older than the cut-off go: 604801 seconds is removed, 604800 stays. The
    // pinned row survives at ten weeks and is listed first despite its age.
    EXPECT_EQ(kept, (QStringList { "pinned", "exactly a week" }));
}

} // namespace
