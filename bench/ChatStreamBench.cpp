// A 4,000-chunk answer (about 100 KB of paragraphs with a code block now and then, one HTTP chunk
// per event) streamed from the loopback server into the chat view as the launcher shows it, until
// the first frame drawn after the answer ended; beside it the same answer sent as one event (what
// showing it costs however it arrives) and the stream read by the AI client alone. Target: the
// streamed answer on screen as soon as the single event's, so that the stream itself adds nothing
// to reading it and showing it.
//
// Run it on an X server (the test session's Xvfb, or a desktop):
//
//   DISPLAY=:99 bench_ChatStreamBench
#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Shell/SceneRenderer.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/FakeAIServer.h"
#include "support/TempHome.h"

#include "BenchAIServer.h"
#include "StreamedAnswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

constexpr int chunkCount = 4000;
constexpr qsizetype answerSize = 100 * 1024;

QString serverURL;

// The answer in 4,000 events, or (under "/whole") in one.
AIProvider provider(const QString& prefix = QString())
{
    return AIProvider { "local", "Local Runner", AIProvider::Kind::openAICompatible, serverURL + prefix + "/v1", false,
                        "bench" };
}

void BM_ClientAlone(benchmark::State& state)
{
    const AIClient client(provider(), std::nullopt);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        int chunks = 0;
        bool failed = false;
        AIStream* stream
            = client.stream(QStringLiteral("bench"), std::nullopt, { { AIMessage::Role::user, "Go", {} } });
        QObject::connect(stream, &AIStream::chunk, &loop, [&](const QString&) { ++chunks; });
        QObject::connect(stream, &AIStream::finished, &loop, &QEventLoop::quit);
        QObject::connect(stream, &AIStream::failed, &loop, [&] {
            failed = true;
            loop.quit();
        });
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        delete stream;
        if (failed || chunks != chunkCount) {
            state.SkipWithError("the stream did not deliver every event");
            return;
        }
    }
}

struct ChatWindow {
    Preferences preferences;
    AIChatModel chat { preferences };
    QQmlEngine engine;
    std::unique_ptr<QQuickView> window;

    bool show(const QString& prefix)
    {
        preferences.setCustomProviders({ provider(prefix) });
        preferences.setSelectedProviderID("local");
        chat.setKeyLookup([](const QString&) { return std::optional<QString>(); });
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        window = std::make_unique<QQuickView>(&engine, nullptr);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setInitialProperties({ { QStringLiteral("chat"), QVariant::fromValue<QObject*>(&chat) },
                                       { QStringLiteral("preferences"), QVariant::fromValue<QObject*>(&preferences) } });
        window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/AIChatView.qml")));
        if (window->status() != QQuickView::Ready)
            return false;
        window->resize(700, 460);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
};

void intoChatView(benchmark::State& state, const QString& prefix)
{
    ChatWindow chatWindow;
    if (!chatWindow.show(prefix)) {
        state.SkipWithError("the chat view did not load");
        return;
    }
    AIChatModel& chat = chatWindow.chat;
    QQuickView& window = *chatWindow.window;
    for (auto _ : state) {
        chat.newChat();
        QTest::qWait(20);
        QElapsedTimer timer;
        timer.start();
        // Until the first frame drawn after the answer has ended, which shows all of it.
        QEventLoop loop;
        bool ended = false;
        const QList<QMetaObject::Connection> connections {
            QObject::connect(&chat, &AIChatModel::isStreamingChanged, &loop,
                             [&] {
                                 if (!chat.isStreaming()) {
                                     ended = true;
                                     window.update();
                                 }
                             }),
            QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
                if (ended)
                    loop.quit();
            }),
        };
        chat.send(QStringLiteral("Go"));
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        if (chat.error() || chat.lastAnswer().value_or(QString()).size() < answerSize) {
            state.SkipWithError("the answer did not arrive whole");
            return;
        }
    }
}

void BM_IntoChatView(benchmark::State& state)
{
    intoChatView(state, QString());
}

// The same answer in a single event: what showing it costs the view however it arrives.
void BM_WholeAnswerIntoChatView(benchmark::State& state)
{
    intoChatView(state, QStringLiteral("/whole"));
}

} // namespace

BENCHMARK(BM_ClientAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IntoChatView)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeAnswerIntoChatView)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    TempHome::installForProcess();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vantrel"));
    QApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    SceneRenderer::choose(false);

    const QStringList chunks = streamedAnswerChunks(answerSize, chunkCount);
    const BenchAIServer server([&](FakeAIServer& routes) {
        routes.on("POST", "/v1/chat/completions", FakeResponse::sse(FakeResponse::openAIEvents(chunks)));
        routes.on("POST", "/whole/v1/chat/completions",
                  FakeResponse::sse(FakeResponse::openAIEvents({ chunks.join(QString()) })));
    });
    if (!server.started())
        return 1;
    serverURL = server.url();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
