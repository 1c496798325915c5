/*
 * Drives CurrencyConverter against a local fake HTTP server and checks its sums, its requests and
 * the kind of error it reports. The fixture holds the server and a hand-set clock, makeConverter
 * wires both into a converter, and wait runs the event loop until the returned future finishes. A
 * test sets the server's answer first, then converts, then looks at the result and the request
 * count, which tells cached rates from fetched ones. Parameterized cases cover bad answers, and
 * the later tests cover time-outs, cancelling, threads and currency codes.
 */
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "support/FakeAIServer.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The shape of a good answer: rates for one unit of USD. Bad cases reuse it with broken rates, or
// build their own object to change the other members.
QJsonObject ratesBody(const QJsonObject& rates)
{
    return { { "amount", 1.0 }, { "base", "USD" }, { "date", "2024-05-31" }, { "rates", rates } };
}

const QJsonObject usdRates { { "EUR", 0.9 }, { "GBP", 0.8 }, { "JPY", 150.0 } };

class CurrencyConverterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    std::unique_ptr<CurrencyConverter> makeConverter(std::chrono::milliseconds timeout = 5s)
    {
        // The clock reads the fixture's now through this, so a test ages cached rates by adding to
        // now, and the converter must not outlive the fixture. The timeout is separate: the
        // time-out tests never move now, yet their requests still expire.
        return std::make_unique<CurrencyConverter>(
            nullptr, CurrencyConverter::Options { QUrl(server.url()), timeout, [this] { return now; } });
    }

    static CurrencyConverter::Result wait(QFuture<CurrencyConverter::Result> future)
    {
        // Processes events while waiting, because the converter's network replies arrive through
        // this thread's event loop; blocking in result() here would keep them from being
        // delivered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10'000));
        // A future that is unfinished, cancelled or empty has no result to read, so it is reported
        // as a cancelled error and the test fails instead of hanging.
        if (!future.isFinished() || future.isCanceled() || future.resultCount() == 0)
            return std::unexpected(CurrencyError { CurrencyError::Kind::cancelled, {} });
        return future.result();
    }

    FakeAIServer server;
    std::chrono::steady_clock::time_point now {};
};

// The first answer prices 100 USD at 0.9, giving 90. At 12 hours less a second the cached GBP rate
// still serves, 2 * 0.8 = 1.6; at exactly 12 hours the rates count as old and the new 0.5 is
// fetched, giving 1.
TEST_F(CurrencyConverterTest, ConvertsWithServedRatesAndAsksOncePerBaseFor12Hours)
{
    server.on("GET", "/latest", FakeResponse::json(200, ratesBody(usdRates)));
    auto converter = makeConverter();

    const auto result = wait(converter->convert(100, u"usd"_qs, u"eur"_qs));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_DOUBLE_EQ(*result, 90);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().path, "/latest");
    // The code was passed in lower case but is sent in upper case.
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromUtf8(server.lastRequest().target)).query()).queryItemValue(u"from"_qs), u"USD"_qs);

    now += 12h - 1s;
    EXPECT_DOUBLE_EQ(wait(converter->convert(2, u"USD"_qs, u"gbp"_qs)).value(), 1.6);
    EXPECT_EQ(server.requestCount(), 1) << "cached rates are reused";

    now += 1s;
    server.on("GET", "/latest", FakeResponse::json(200, ratesBody({ { "EUR", 0.5 } })));
    EXPECT_DOUBLE_EQ(wait(converter->convert(2, u"usd"_qs, u"eur"_qs)).value(), 1);
    EXPECT_EQ(server.requestCount(), 2) << "rates older than 12 hours are fetched again";

    // Cached USD rates are not inverted to answer this: 1 / 0.5 would give 20, but a request for
    // base EUR is made and its answer can't be used.
    EXPECT_DOUBLE_EQ(wait(converter->convert(10, u"eur"_qs, u"usd"_qs)).value_or(-1), -1)
        << "the served rates have no USD, which is a failure, not a guess";
    EXPECT_EQ(server.requestCount(), 3) << "another base is another request";
}

TEST_F(CurrencyConverterTest, OverflowingRateIsNoAnswer)
{
    server.on("GET", "/latest", FakeResponse::json(200, ratesBody({ { "EUR", 1e300 } })));
    auto converter = makeConverter();
    // 1e100 * 1e300 is beyond the range of a double, so the sum would be infinite although the
    // rate is a valid number. It must come back as an error, while 2 * 1e300 below still fits.
    const auto result = wait(converter->convert(1e100, u"usd"_qs, u"eur"_qs));
    ASSERT_FALSE(result) << *result;
    EXPECT_EQ(result.error().kind, CurrencyError::Kind::cannotParseResponse);
    EXPECT_DOUBLE_EQ(wait(converter->convert(2, u"usd"_qs, u"eur"_qs)).value_or(-1), 2e300) << "the rate itself is kept";
}

TEST_F(CurrencyConverterTest, SameCurrencyAnswersAtOnceWithoutRequest)
{
    auto converter = makeConverter();
    QFuture<CurrencyConverter::Result> future = converter->convert(3, u"eur"_qs, u"EUR"_qs);
    // Checked without running the event loop, so the future must already be finished when convert
    // returns. The codes differ in case, so they are compared without regard to it.
    ASSERT_TRUE(future.isFinished());
    EXPECT_DOUBLE_EQ(future.result().value(), 3);
    EXPECT_EQ(server.requestCount(), 0);
}

struct FailureCase {
    const char* name;
    FakeResponse response;
    CurrencyError::Kind kind;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class CurrencyConverterFailure : public CurrencyConverterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CurrencyConverterFailure, FailsAndLeavesNothingCached)
{
    server.on("GET", "/latest", GetParam().response);
    auto converter = makeConverter();
    const auto failed = wait(converter->convert(1, u"usd"_qs, u"eur"_qs));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, GetParam().kind) << failed.error().description().toStdString();
    EXPECT_FALSE(failed.error().description().isEmpty());

    // The same converter now gets a good answer. A total of exactly two requests shows that the
    // failure was neither cached nor retried on its own.
    server.on("GET", "/latest", FakeResponse::json(200, ratesBody(usdRates)));
    EXPECT_DOUBLE_EQ(wait(converter->convert(1, u"usd"_qs, u"eur"_qs)).value_or(-1), 0.9);
    EXPECT_EQ(server.requestCount(), 2);
}

// Builds an answer from raw bytes, for bodies a QJsonObject can't hold, such as a top-level array
// or the number 1e999.
FakeResponse withBody(int status, const QByteArray& body)
{
    FakeResponse response;
    response.status = status;
    response.framing = FakeResponse::Framing::contentLength;
    response.header("Content-Type", "application/json").then(body);
    return response;
}

// One bad rate spoils the whole answer: in ZeroRate the EUR asked for is a valid 0.9, but GBP is
// 0. ScaledAnswer gives 90 EUR for 100 USD, so taking 90 as the rate would make the sum 100 times
// too large. ConnectionDroppedMidBody sends complete JSON, yet the broken transfer must win over
// the readable text and give a network error.
INSTANTIATE_TEST_SUITE_P(Answers, CurrencyConverterFailure, ::testing::Values(
    FailureCase { "NotFound", FakeResponse::json(404, { { "message", "not found" } }), CurrencyError::Kind::badServerResponse },
    FailureCase { "ServerErrorPage", FakeResponse::html(500, "<html>oops</html>"), CurrencyError::Kind::badServerResponse },
    FailureCase { "Redirected", FakeResponse::json(302, {}).header("Location", "ftp://example.invalid/"), CurrencyError::Kind::badServerResponse },
    FailureCase { "NoRatesMember", FakeResponse::json(200, { { "base", "USD" } }), CurrencyError::Kind::decoding },
    FailureCase { "RatesNotAnObject", FakeResponse::json(200, { { "rates", "EUR=0.9" } }), CurrencyError::Kind::decoding },
    FailureCase { "RateNotANumber", FakeResponse::json(200, ratesBody({ { "EUR", "0.9" } })), CurrencyError::Kind::decoding },
    FailureCase { "NotJson", FakeResponse::html(200, "<html>rates</html>"), CurrencyError::Kind::decoding },
    // Answers that would give a wrong sum: no answer, and nothing cached.
    FailureCase { "NegativeRate", FakeResponse::json(200, ratesBody({ { "EUR", -0.9 } })), CurrencyError::Kind::decoding },
    FailureCase { "ZeroRate", FakeResponse::json(200, ratesBody({ { "EUR", 0.9 }, { "GBP", 0 } })), CurrencyError::Kind::decoding },
    FailureCase { "OtherBase", FakeResponse::json(200, { { "amount", 1.0 }, { "base", "GBP" }, { "rates", QJsonObject { { "EUR", 1.17 } } } }),
                  CurrencyError::Kind::decoding },
    FailureCase { "ScaledAnswer", FakeResponse::json(200, { { "amount", 100.0 }, { "base", "USD" }, { "rates", QJsonObject { { "EUR", 90.0 } } } }),
                  CurrencyError::Kind::decoding },
    FailureCase { "InfiniteRate", withBody(200, R"({"base": "USD", "rates": {"EUR": 1e999}})"), CurrencyError::Kind::decoding },
    FailureCase { "JsonArray", withBody(200, "[1, 2]"), CurrencyError::Kind::decoding },
    FailureCase { "OversizedBody", withBody(200, "{\"rates\": {}, \"pad\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}"),
                  CurrencyError::Kind::decoding },
    FailureCase { "ConnectionDroppedMidBody",
                  FakeResponse().then("{\"rates\": {\"EUR\": 0.9}}").endWith(FakeResponse::Ending::drop),
                  CurrencyError::Kind::network }));

TEST_F(CurrencyConverterTest, HungServiceEndsInTimeOut)
{
    server.on("GET", "/latest", FakeResponse().then("{\"rates\": {").endWith(FakeResponse::Ending::stall));
    auto converter = makeConverter(300ms);
    const auto result = wait(converter->convert(1, u"usd"_qs, u"eur"_qs));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CurrencyError::Kind::timedOut);
}

TEST_F(CurrencyConverterTest, TricklingServiceEndsInTimeOut)
{
    FakeResponse slow;
    // 40 chunks with 50 ms each take about 2 s in all. Each gap is well below the 400 ms limit, so
    // a timer restarted by incoming data would never fire; the limit has to cover the request as a
    // whole.
    for (int i = 0; i < 40; ++i)
        slow.then(" ", 50ms);
    server.on("GET", "/latest", slow);
    auto converter = makeConverter(400ms);
    const auto result = wait(converter->convert(1, u"usd"_qs, u"eur"_qs));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CurrencyError::Kind::timedOut);
}

TEST_F(CurrencyConverterTest, UnreachableServiceIsANetworkError)
{
    quint16 closedPort = 0;
    {
        // Listening lets the system pick a free port, and leaving the block closes the socket, so
        // that nothing answers there when the converter connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    CurrencyConverter converter(nullptr, { QUrl(u"http://127.0.0.1:%1"_qs.arg(closedPort)), 5s, {} });
    const auto result = wait(converter.convert(1, u"usd"_qs, u"eur"_qs));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, CurrencyError::Kind::network);
    EXPECT_FALSE(result.error().detail.isEmpty()) << "the network layer's message is passed on";
}

TEST_F(CurrencyConverterTest, CancellingTheFutureAbortsTheRequest)
{
    server.on("GET", "/latest", FakeResponse().then("{").endWith(FakeResponse::Ending::stall));
    // The long timeout keeps an expiring request from being mistaken for the effect of cancel().
    auto converter = makeConverter(30s);
    QFuture<CurrencyConverter::Result> future = converter->convert(1, u"usd"_qs, u"eur"_qs);
    // The request must have reached the server before the cancel, or there might be no open
    // connection to see closed.
    ASSERT_TRUE(server.waitForRequests(1));
    future.cancel();
    EXPECT_TRUE(server.waitForClientDisconnects(1)) << "the connection is closed, not left hanging";
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
}

TEST_F(CurrencyConverterTest, CodeGoesInAsOneEncodedQueryValue)
{
    server.on("GET", "/latest", FakeResponse::json(200, ratesBody(usdRates)));
    auto converter = makeConverter();
    // Left unencoded, the & would begin a second query item and the # would cut off the rest as a
    // fragment. The result is ignored, since just the request matters here; it also shows that an
    // unknown code is still sent.
    wait(converter->convert(1, u"usd&from=eur#x"_qs, u"eur"_qs));
    ASSERT_EQ(server.requestCount(), 1);
    const QUrlQuery query(QUrl(QString::fromUtf8(server.lastRequest().target)).query());
    EXPECT_EQ(query.allQueryItemValues(u"from"_qs), QStringList { u"USD&FROM=EUR#X"_qs });
}

TEST_F(CurrencyConverterTest, ConvertFromAnotherThreadRunsInTheConvertersThread)
{
    server.on("GET", "/latest", FakeResponse::json(200, ratesBody(usdRates)));
    auto converter = makeConverter();
    CurrencyConverter* const raw = converter.get();
    // The outer future finishes when convert returns on the pool thread, the inner one when the
    // rates have arrived. This thread has to keep processing events for the inner one, which wait
    // does; the answer is 10 * 150 = 1500.
    QFuture<QFuture<CurrencyConverter::Result>> outer = QtConcurrent::run([raw] { return raw->convert(10, u"usd"_qs, u"jpy"_qs); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outer.isFinished(); }, 5000));
    EXPECT_DOUBLE_EQ(wait(outer.result()).value_or(-1), 1500);
}

TEST(CurrencyConverterCodes, KnownCodesAndAliases)
{
    EXPECT_EQ(CurrencyConverter::codes().size(), 31);
    // Words match in any letter case and give a lower-case code. "pound" alone gives none, whereas
    // "Pound Sterling" gives gbp, and an empty word gives none either.
    const std::pair<QString, std::optional<QString>> cases[] = {
        { u"USD"_qs, u"usd"_qs },         { u"bgn"_qs, u"bgn"_qs },   { u"$"_qs, u"usd"_qs },
        { u"Dollars"_qs, u"usd"_qs },     { u"€"_qs, u"eur"_qs },     { u"euros"_qs, u"eur"_qs },
        { u"£"_qs, u"gbp"_qs },           { u"Pound Sterling"_qs, u"gbp"_qs },
        { u"₹"_qs, u"inr"_qs },           { u"rupees"_qs, u"inr"_qs }, { u"¥"_qs, u"jpy"_qs },
        { u"yen"_qs, u"jpy"_qs },         { u"pound"_qs, std::nullopt }, { u"xyz"_qs, std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& [word, code] : cases)
        EXPECT_EQ(CurrencyConverter::code(word), code) << word.toStdString();
}

} // namespace
