/*
 * Exercises Keychain against the session's real Secret Service, and in a child process that has
 * none. Most tests go through KeyringWait, which hands the answer back as a return value; those
 * about timing call Keychain directly with a context and a callback. secret-tool serves as a
 * second view of the keyring, to count items or remove one without Keychain noticing. Keychain
 * remembers which accounts have a key, so the fixture clears that memory before each test and
 * removes the test's item after it.
 */
#include "LauncherCore/Storage/Keychain.h"
#include "support/KeyringWait.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

// These run against the Secret Service of the test session (gnome-keyring, see scripts/test-session).
namespace {

// Set only in the child's environment. It turns the child test on and the fixture's tests and the
// parent test off, which also keeps the child from starting children of its own.
constexpr auto noServiceFlag = "VANTREL_KEYCHAIN_NO_SERVICE";
// Distinctive, so finding it in a file means this secret was written there.
const QString secretNeverStored = QStringLiteral("sk-vantrel-test-9f2c61d0e4b7a385");

// A random account keeps tests and runs from seeing each other's items. Id128 gives 32 hex digits
// without braces or dashes.
QString freshAccount()
{
    return QStringLiteral("provider.test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Items the keyring holds for the account, counted outside our code.
int countItems(const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"),
                                                account, QStringLiteral("server"), Keychain::serviceName() });
    // Also false when the tool can't be started. -1 matches neither count the tests expect, so a
    // missing tool is not taken for an empty keyring.
    if (!tool.waitForFinished(10'000))
        return -1;
    const QByteArray output = tool.readAllStandardOutput();
    int items = 0;
    // secret-tool heads each item with its object path in brackets; the other lines are details of
    // that item.
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("[/"))
            ++items;
    return items;
}

// Deletes through secret-tool, so no Keychain call takes part that could update what it remembers.
void clearBehindOurBack(const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), { QStringLiteral("clear"), QStringLiteral("user"), account,
                                                QStringLiteral("server"), Keychain::serviceName() });
    tool.waitForFinished(10'000);
}

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet(noServiceFlag))
            GTEST_SKIP() << "child run without a Secret Service";
        Keychain::forgetCache();
    }
    void TearDown() override { KeyringWait::remove(account); }

    TempHome home;
    QString account = freshAccount();
};

TEST_F(KeychainTest, SetGetReplaceInPlaceAndEmptyRemoves)
{
    EXPECT_FALSE(KeyringWait::get(account));

    ASSERT_TRUE(KeyringWait::set(QStringLiteral("first key"), account));
    EXPECT_EQ(KeyringWait::get(account), QStringLiteral("first key"));

    // Cyrillic letters and an emoji beyond 16 bits show that the text survives the trip through
    // bytes.
    const QString unicode = QStringLiteral("sk-ключ-🔑");
    ASSERT_TRUE(KeyringWait::set(unicode, account));
    EXPECT_EQ(KeyringWait::get(account), unicode);
    EXPECT_EQ(countItems(account), 1) << "a replaced key must not leave a second item";

    // Storing an empty string removes the item; it does not keep an empty secret.
    ASSERT_TRUE(KeyringWait::set(QString(), account));
    EXPECT_FALSE(KeyringWait::get(account));
    EXPECT_EQ(countItems(account), 0);

    // Removing what is not there is no error.
    KeyringWait::remove(account);
    EXPECT_TRUE(KeyringWait::set(QString(), account));
}

TEST_F(KeychainTest, HasKeyIsAnsweredFromMemoryAndFollowsSetAndRemove)
{
    EXPECT_FALSE(Keychain::hasKey(account));
    ASSERT_TRUE(KeyringWait::set(QStringLiteral("k"), account));
    EXPECT_TRUE(Keychain::hasKey(account));

    // Once known, the answer comes from memory: the keyring is not asked again.
    clearBehindOurBack(account);
    EXPECT_TRUE(Keychain::hasKey(account));

    KeyringWait::remove(account);
    EXPECT_FALSE(Keychain::hasKey(account));
    ASSERT_TRUE(KeyringWait::set(QStringLiteral("again"), account));
    EXPECT_TRUE(Keychain::hasKey(account));
    ASSERT_TRUE(KeyringWait::set(QString(), account));
    EXPECT_FALSE(Keychain::hasKey(account));
}

TEST_F(KeychainTest, WarmingTheCacheFromAnotherThreadFillsIt)
{
    // Never stored, so the cache must also learn that a key is absent.
    const QString other = freshAccount();
    ASSERT_TRUE(KeyringWait::set(QStringLiteral("k"), account));
    // Storing the key already made it known; forgetting it leaves the answer to warmCache.
    Keychain::forgetCache();

    // Asked from a worker, as at start-up; the answers come on the GUI thread.
    QSignalSpy known(&Keychain::notifier(), &Keychain::Notifier::changed);
    // Waits only for the worker to return, which also keeps the captured references valid. The
    // answers need this thread's event loop, which runs in the wait below.
    QtConcurrent::run([&] { Keychain::warmCache({ account, other }); }).waitForFinished();
    // One signal for each of the two accounts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return known.count() >= 2; }, 30'000));

    // With the item gone from the keyring, a true answer can only come from memory.
    clearBehindOurBack(account);
    EXPECT_TRUE(Keychain::hasKey(account));
    EXPECT_FALSE(Keychain::hasKey(other));
}

// A nested event loop would run the zero timer queued before the call, and deliver the answer,
// before the call returns. Neither may happen: the caller's event loop goes on while the
// keyring works, and the answer comes later, on the caller's context.
TEST_F(KeychainTest, NoCallWaitsForTheKeyringOrRunsTheEventLoop)
{
    // One operation to try: call starts it and must run answered when the result arrives; name
    // labels failures.
    struct Case {
        const char* name;
        std::function<void(QObject* context, std::function<void()> answered)> call;
    };
    // The order matters: write stores the secret that read expects and that the look-up finds, and
    // erase removes it for the checks after the loop.
    const std::vector<Case> cases {
        { "write", [&](QObject* context, std::function<void()> answered) {
              Keychain::write(QStringLiteral("sk-written"), account, context, [answered](auto written) {
                  EXPECT_TRUE(written);
                  answered();
              });
          } },
        { "read", [&](QObject* context, std::function<void()> answered) {
              Keychain::read(account, context, [answered](std::optional<QString> secret) {
                  EXPECT_EQ(secret, QStringLiteral("sk-written"));
                  answered();
              });
          } },
        { "look-up for hasKey", [&](QObject*, std::function<void()> answered) {
              // The write above made the key known, so it is forgotten first to force a real
              // look-up.
              Keychain::forgetCache();
              // The handler needs its own connection to end it, but connect returns that only
              // after the handler is made, so both share it through a pointer. Left connected, the
              // handler would run on a later change and touch locals of a loop pass that is over.
              auto connection = std::make_shared<QMetaObject::Connection>();
              *connection = QObject::connect(&Keychain::notifier(), &Keychain::Notifier::changed, [connection, answered] {
                  QObject::disconnect(*connection);
                  answered();
              });
              // The key is stored, yet the answer is false until the look-up comes back; the call
              // starts the look-up and the signal reports it.
              EXPECT_FALSE(Keychain::hasKey(account)) << "not known yet";
          } },
        { "erase", [&](QObject* context, std::function<void()> answered) {
              Keychain::erase(account, context, [answered](auto erased) {
                  EXPECT_TRUE(erased);
                  answered();
              });
          } },
    };
    for (const Case& c : cases) {
        QObject context;
        int ticks = 0;
        QTimer ticking;
        ticking.setInterval(1);
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        ticking.start();
        bool queuedRan = false;
        QTimer::singleShot(0, &context, [&] { queuedRan = true; });
        bool answered = false;
        // -1 stands for no answer yet; the answer replaces it with the tick count of that moment.
        int ticksWhenAnswered = -1;
        c.call(&context, [&] {
            answered = true;
            ticksWhenAnswered = ticks;
        });
        // Checked straight after the call, before anything here runs the event loop, so a change
        // can only have happened inside the call.
        EXPECT_FALSE(queuedRan) << c.name << ": an event loop ran inside the call";
        EXPECT_FALSE(answered) << c.name << ": answered before the call returned";
        // Fatal, since the later cases build on this one's result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30'000)) << c.name;
        EXPECT_TRUE(queuedRan) << c.name;
        EXPECT_GE(ticksWhenAnswered, 0) << c.name;
    }
    EXPECT_FALSE(KeyringWait::get(account));
    EXPECT_FALSE(Keychain::hasKey(account));
}

TEST_F(KeychainTest, AnAnswerForAContextThatIsGoneIsDropped)
{
    ASSERT_TRUE(KeyringWait::set(QStringLiteral("k"), account));
    bool answered = false;
    {
        QObject context;
        // The context dies at the end of this block, before the event loop has run. The flag lives
        // outside it, so a late answer would still be seen.
        Keychain::read(account, &context, [&](std::optional<QString>) { answered = true; });
    }
    // The keyring's own answer still arrives; a read queued after it proves it has.
    EXPECT_EQ(KeyringWait::get(account), QStringLiteral("k"));
    EXPECT_FALSE(answered);
}

TEST_F(KeychainTest, InvalidUtf8AnswersNothing)
{
    // Written with the library directly, as Keychain::write is given text and could not produce
    // these bytes. The service name and key are the ones Keychain reads.
    QKeychain::WritePasswordJob job(Keychain::serviceName());
    // Jobs delete themselves when finished by default, which must not happen to one on the stack.
    job.setAutoDelete(false);
    job.setKey(account);
    // Three bytes that are not valid UTF-8 plus nine of plain text make the length of 12.
    job.setBinaryData(QByteArray("\xff\xfe\x80 not text", 12));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // start only begins the job; the loop runs until finished, connected beforehand, ends it.
    job.start();
    loop.exec();
    ASSERT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();

    EXPECT_FALSE(KeyringWait::get(account));
    EXPECT_FALSE(Keychain::hasKey(account));
}

// Finds files under `root` whose contents hold `needle`.
QStringList filesContaining(const QString& root, const QByteArray& needle)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files that can't be opened are passed over, so an empty result speaks only for the
        // readable ones.
        if (file.open(QIODevice::ReadOnly) && (file.readAll().contains(needle)))
            found << file.fileName();
    }
    return found;
}

// Runs in a child process whose session bus address leads nowhere (see the test below).
TEST(KeychainWithoutServiceChild, SetFailsAndNothingIsWrittenAnywhere)
{
    if (!qEnvironmentVariableIsSet(noServiceFlag))
        GTEST_SKIP() << "runs only as the child of KeychainWithoutServiceTest";
    const QString account = freshAccount();

    const auto result = KeyringWait::set(secretNeverStored, account);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().description().isEmpty());
    // The message may be shown or logged, so it must not carry the secret.
    EXPECT_FALSE(result.error().description().contains(secretNeverStored));
    EXPECT_FALSE(KeyringWait::get(account));
    EXPECT_FALSE(Keychain::hasKey(account));

    // Writes pending settings to disk first, so the search below would find a secret kept there.
    QSettings().sync();
    // Looks for the Base64 form too, since a file could hold the secret encoded rather than as
    // plain text.
    for (const QByteArray& needle : { secretNeverStored.toUtf8(), secretNeverStored.toUtf8().toBase64() })
        EXPECT_EQ(filesContaining(QDir::homePath(), needle), QStringList()) << needle.constData();
    EXPECT_TRUE(QSettings().allKeys().isEmpty()) << QSettings().allKeys().join(u' ').toStdString();
}

TEST(KeychainWithoutServiceTest, SetFailsWithAnErrorForEveryDesktop)
{
    if (qEnvironmentVariableIsSet(noServiceFlag))
        GTEST_SKIP();
    // Whatever the desktop, the library would pick another backend; none may fall back to a file.
    for (const char* desktop : { "", "GNOME", "KDE" }) {
        QTemporaryDir scratch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(noServiceFlag), QStringLiteral("1"));
        // Nothing exists at this path in the new folder, so connecting to the session bus fails.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=%1/no-bus-here").arg(scratch.path()));
        // Temporary files of the child land in the scratch folder, which is searched at the end.
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
        // The empty entry stands for a session without the variable, which is not the same as an
        // empty value.
        if (*desktop)
            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(desktop));
        else
            environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));

        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test program again, limited to the child test.
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=KeychainWithoutServiceChild.*") });
        ASSERT_TRUE(child.waitForFinished(60'000)) << desktop;
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << desktop << "\n" << output.constData();
        // An exit code of 0 would also come from a skipped test or a filter that matches nothing;
        // this line proves that the child test ran and passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        EXPECT_EQ(filesContaining(scratch.path(), secretNeverStored.toUtf8()), QStringList()) << desktop;
    }
}

} // namespace
