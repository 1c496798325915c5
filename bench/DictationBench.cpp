// Dictation decoding through the engine's own path (the pocketsphinx recogniser and the
// recording session with its decoding thread):
//   BM_DecodeRecording   the test recording from a cold start: load the model, decode, text;
//                        the same work as `pocketsphinx_continuous -infile` (see
//                        bench/dictation-vs-pocketsphinx for the comparison); its label is
//                        the decoded text, so a fast decode of the wrong words shows;
//   BM_FinishToText      a 5-second utterance fed at the pace of speech, then the time from
//                        finish() to the text.
#include "Platform/Speech/PocketSphinxRecognizer.h"
#include "VantrelLauncher/Dictation/RecognitionSession.h"
#include "support/TestSpeech.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr std::size_t bufferFrames = 1024;

void feed(RecognitionSession& session, const std::vector<std::int16_t>& samples, bool paced)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t offset = 0; offset < samples.size(); offset += bufferFrames) {
        const std::size_t count = std::min(bufferFrames, samples.size() - offset);
        session.append(std::span(samples).subspan(offset, count));
        if (paced)
            std::this_thread::sleep_until(start + std::chrono::microseconds((offset + count) * 1'000'000 / speechSampleRate));
    }
}

void BM_DecodeRecording(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = TestSpeech::samples(QStringLiteral("goforward.raw"));
    PocketSphinxRecognizer recognizer({});
    QString decoded;
    for (auto _ : state) {
        auto session = std::make_shared<RecognitionSession>(recognizer.prepare(QStringLiteral("en_US"), {}));
        if (!session->begin()) {
            state.SkipWithError("no decoder");
            return;
        }
        feed(*session, samples, false);
        QFuture<QString> text = session->finish();
        text.waitForFinished();
        decoded = text.result();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["audio_s"] = double(samples.size()) / speechSampleRate;
    state.SetLabel(decoded.toStdString());
}
BENCHMARK(BM_DecodeRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void BM_FinishToText(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = TestSpeech::samples(QStringLiteral("five-seconds.raw"));
    PocketSphinxRecognizer recognizer({});
    for (auto _ : state) {
        // Prepared ahead, as a warm-up does.
        auto session = std::make_shared<RecognitionSession>(recognizer.prepare(QStringLiteral("en_US"), {}));
        if (!session->begin()) {
            state.SkipWithError("no decoder");
            return;
        }
        feed(*session, samples, true);
        const auto finished = std::chrono::steady_clock::now();
        QFuture<QString> text = session->finish();
        text.waitForFinished();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - finished).count());
        benchmark::DoNotOptimize(text.result());
    }
    state.counters["audio_s"] = double(samples.size()) / speechSampleRate;
}
BENCHMARK(BM_FinishToText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
