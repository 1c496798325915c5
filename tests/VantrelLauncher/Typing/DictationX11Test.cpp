// Dictation in the running program: holding Right Ctrl (the stored default trigger) while the microphone hears speech types
// the words into the window in front, and Escape while holding it leaves everything as it was.
// The microphone is a pipe of a sound server of the test's own; the speech engine recognises the
// phrases of the test grammar only, under which the recording decodes reliably.

#include "VantrelLauncher/Shell/AppDelegate.h"

#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "Platform/X11/X11Connection.h"
#include "VantrelLauncher/Dictation/DictationController.h"

#include "support/TempHome.h"
#include "support/TestSoundServer.h"
#include "support/TestSpeech.h"
#include "support/TestWindowProcess.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString english = QStringLiteral("en_US");

// The keycode of Right Ctrl on the server's keymap. Given the keysym, xdotool would press the
// first Control key (Left Ctrl) with it, and a second modifier makes the press a chord.
QString rightControlKeycode()
{
    QProcess xmodmap;
    xmodmap.start(QStringLiteral("xmodmap"), { QStringLiteral("-pke") });
    xmodmap.waitForFinished(5000);
    // "keycode 105 = Control_R NoSymbol Control_R"
    for (const QByteArray& line : xmodmap.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 4 && words[0] == "keycode" && words[3] == "Control_R")
            return QString::fromLatin1(words[1]);
    }
    return {};
}

class DictationX11Test : public ::testing::Test {
protected:
    // Audio devices are looked up once per process: the server serves the whole suite.
    static void SetUpTestSuite()
    {
        soundServer = new TestSoundServer({ { QStringLiteral("speakers"), QStringLiteral("Speakers") } }, {},
                                          { { QStringLiteral("microphone"), QStringLiteral("Microphone") } });
        qputenv("PULSE_SERVER", soundServer->address());
    }
    static void TearDownTestSuite()
    {
        delete soundServer;
        soundServer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(X11Connection::isAvailable()) << "needs the test X server";
        ASSERT_TRUE(soundServer->isRunning());
        savedLocale = preferences().dictationLocale();
        preferences().setDictationLocale(english);
        preferences().setDictationEnabled(true);
        ASSERT_TRUE(window.start());
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options { true, TestSpeech::grammarPath() });
        ASSERT_TRUE(delegate->start());
        ASSERT_TRUE(delegate->dictation()->isListening());
        ASSERT_TRUE(window.activate());
    }
    void TearDown() override
    {
        delegate.reset();
        preferences().setDictationLocale(savedLocale);
    }
    static Preferences& preferences() { return Preferences::shared(); }

    // Holds Right Ctrl while the recording plays into the microphone; `whileHeld` runs after the
    // speech, before the key goes up.
    void dictate(const std::function<void()>& whileHeld = {})
    {
        const QString key = rightControlKeycode();
        ASSERT_FALSE(key.isEmpty()) << "no Right Ctrl on the keymap";
        ASSERT_TRUE(xdotool({ "keydown", key }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->dictation()->isDictating(); }, 2000));
        std::future<void> spoken = TestSpeech::speak(soundServer->pipePath(QStringLiteral("microphone")),
                                                     TestSpeech::recording(QStringLiteral("goforward.raw")));
        while (spoken.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(50);
        QTest::qWait(300);
        if (whileHeld)
            whileHeld();
        ASSERT_TRUE(xdotool({ "keyup", key }));
    }
    int dictationRows() const
    {
        int rows = 0;
        for (const ClipboardItem& item : delegate->clipboardStore()->items(QString(), 100))
            rows += item.sourceApp == DictationController::historySource;
        return rows;
    }

    static inline TestSoundServer* soundServer = nullptr;
    QString savedLocale;
    TempHome home;
    TestWindowProcess window;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(DictationX11Test, HeldKeyTypesTheSpokenWordsIntoTheWindowInFront)
{
    dictate();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.text().contains(QLatin1String("go forward ten meters"), Qt::CaseInsensitive); }, 20000))
        << window.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->dictation()->isDictating(); }, 5000));
    EXPECT_EQ(dictationRows(), 1);
}

TEST_F(DictationX11Test, EscapeWhileHoldingTheKeyPastesNothing)
{
    dictate([] { ASSERT_TRUE(xdotool({ "key", "Escape" })); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->dictation()->isDictating(); }, 5000));
    // Long enough for a decode and a paste to have shown up.
    QTest::qWait(3000);
    EXPECT_EQ(window.text(), QString());
    EXPECT_EQ(dictationRows(), 0);
}

} // namespace
