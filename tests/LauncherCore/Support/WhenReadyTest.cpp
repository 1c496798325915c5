/*
 * Runs whenReady through the ways a watched future can end and checks both whether the handler ran
 * and how the returned future finished. The parameterised test drives a QPromise by hand; the last
 * test holds a pool thread at a semaphore so that the context object is gone before the work ends.
 * Both wait for a bystander on the same work before they judge that a handler stayed silent.
 */
#include "LauncherCore/Support/WhenReady.h"

#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <stdexcept>

namespace {

enum class Ending { answered, answeredBeforeWatching, cancelled, workThrew, handlerThrew, contextWentFirst };
enum class Outcome { value, cancelled, exception };

struct EndingCase {
    const char* name;
    Ending ending;
    // Kept apart from outcome because the two don't follow from each other: with handlerThrew the
    // handler runs and the answer still ends in an exception.
    bool handlerRuns;
    Outcome outcome;
};

class WhenReadyEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(WhenReadyEnding, HandlerAndAnswerFollowHowTheWorkEnded)
{
    const EndingCase& c = GetParam();
    QPromise<int> work;
    work.start();
    // This case needs the result in place before whenReady is called, so the promise ends here and
    // the switch below leaves it alone.
    if (c.ending == Ending::answeredBeforeWatching) {
        work.addResult(41);
        work.finish();
    }

    auto context = std::make_unique<QObject>();
    bool handlerRan = false;
    QFuture<int> answer = whenReady(work.future(), context.get(), [&](int value) {
        handlerRan = true;
        if (c.ending == Ending::handlerThrew)
            throw std::runtime_error("handler failed");
        // 41 goes in and 42 comes out, so the check below can tell the handler's return value from
        // the work's own result.
        return value + 1;
    });
    // Watches the same work from an object that stays: once it has heard the end, so has the other.
    QObject bystander;
    QFuture<void> heard = whenReady(work.future(), &bystander, [](int) {});

    switch (c.ending) {
    case Ending::answered:
    case Ending::handlerThrew:
        work.addResult(41);
        work.finish();
        break;
    case Ending::answeredBeforeWatching:
        break;
    case Ending::cancelled:
        // cancel() marks the future but does not finish it; finish() is still needed for the end
        // to be reported.
        work.future().cancel();
        work.finish();
        break;
    case Ending::workThrew:
        work.setException(std::make_exception_ptr(std::runtime_error("work failed")));
        work.finish();
        break;
    case Ending::contextWentFirst:
        context.reset();
        work.addResult(41);
        work.finish();
        break;
    }

    ASSERT_TRUE(spinUntil([&] { return answer.isFinished() && heard.isFinished(); }));
    EXPECT_EQ(handlerRan, c.handlerRuns);
    switch (c.outcome) {
    case Outcome::value:
        ASSERT_FALSE(answer.isCanceled());
        EXPECT_EQ(answer.result(), 42);
        break;
    case Outcome::cancelled:
        EXPECT_TRUE(answer.isCanceled());
        // A stored exception also leaves a future cancelled. waitForFinished() tells the two
        // apart, since it would rethrow the exception.
        EXPECT_NO_THROW(answer.waitForFinished());
        break;
    case Outcome::exception:
        EXPECT_THROW(answer.waitForFinished(), std::runtime_error);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, WhenReadyEnding,
    testing::Values(EndingCase { "answered", Ending::answered, true, Outcome::value },
        EndingCase { "answeredBeforeWatching", Ending::answeredBeforeWatching, true, Outcome::value },
        EndingCase { "cancelled", Ending::cancelled, false, Outcome::cancelled },
        EndingCase { "workThrew", Ending::workThrew, false, Outcome::exception },
        EndingCase { "handlerThrew", Ending::handlerThrew, true, Outcome::exception },
        EndingCase { "contextWentFirst", Ending::contextWentFirst, false, Outcome::cancelled }),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// The case that crashed: work on another thread ends after the object waiting for it is gone.
TEST(WhenReady, WorkOnAnotherThreadEndingAfterItsContextIsGoneCallsNothing)
{
    // Starts empty, so the work cannot end before the release below.
    QSemaphore gate;
    QFuture<void> work = QtConcurrent::run([&gate] { gate.acquire(); });
    auto context = std::make_unique<QObject>();
    bool handlerRan = false;
    QFuture<void> answer = whenReady(work, context.get(), [&] { handlerRan = true; });

    context.reset();
    // Checked while the work is still blocked: losing the context cancels the answer at once, not
    // when the work ends.
    EXPECT_TRUE(answer.isCanceled());
    gate.release();

    QObject bystander;
    QFuture<void> heard = whenReady(work, &bystander, [] {});
    ASSERT_TRUE(spinUntil([&] { return heard.isFinished(); }));
    EXPECT_FALSE(handlerRan);
}

} // namespace
