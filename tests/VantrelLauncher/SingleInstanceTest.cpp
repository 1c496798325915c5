/*
 * Tests how a start of the program finds out whether another one is running: claim() makes it
 * primary, hands over to the first, or fails. The lock and the socket are kept apart from real
 * ones by a temporary runtime directory and a random key.
 */
#include "VantrelLauncher/Shell/SingleInstance.h"

#include "support/TempHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("XDG_RUNTIME_DIR");
        // The XDG rules want the runtime directory accessible to its owner alone, so the
        // permissions are set before the variable points there.
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved); }

    // A second start runs on its own thread, as another process would, so this one can answer.
    SingleInstance::Role claimElsewhere(const QString& key)
    {
        std::promise<SingleInstance::Role> role;
        auto answer = role.get_future();
        std::thread second([&] {
            // Created, used and destroyed on the second thread, as a QObject's events belong to
            // the thread it was made in.
            SingleInstance other(key);
            role.set_value(other.claim());
        });
        // qWaitFor keeps this thread's event loop running, which lets the first instance answer.
        // Blocking on the future would leave the second start without a reply until its limit. Two
        // seconds are added for the thread itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    int(SingleInstance::handOverLimit.count()) + 2000));
        second.join();
        return answer.get();
    }

    TempHome home;
    QByteArray saved;
    const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
};

TEST_F(SingleInstanceTest, SecondStartHandsReopenToTheFirst)
{
    SingleInstance first(key);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_TRUE(first.socketPath().startsWith(home.path()));
    QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
    EXPECT_EQ(claimElsewhere(key), SingleInstance::Role::handedOver);
    // Exactly one signal: a single second start must not ask for reopening twice.
    EXPECT_EQ(reopen.count(), 1);
}

TEST_F(SingleInstanceTest, LeftoversOfACrashedRunDoNotBlockTheNextStart)
{
    // A socket file without a live owner, as a crash leaves it.
    {
        // This instance never claims; it only supplies the path, where a plain file is left
        // behind.
        SingleInstance crashed(key);
        QFile socket(crashed.socketPath());
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
    SingleInstance next(key);
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, LockHolderThatNeverAnswersIsReported)
{
    SingleInstance first(key);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    // Someone else's server on the path would answer; here nobody listens any more.
    QFile::remove(first.socketPath());
    EXPECT_EQ(claimElsewhere(key), SingleInstance::Role::failed);
}

} // namespace
