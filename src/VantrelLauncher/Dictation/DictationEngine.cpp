/*
 * Turns a recording into text by pairing the microphone with a recognition session. Preparing a
 * session and opening the microphone run on worker threads, while the engine's own fields change
 * only in its methods and in the continuations bound to it. A warm-up stores a session under its
 * locale and vocabulary; start takes that session when the key matches, or prepares one, and
 * routes captured samples into it. The recording flag is set before the worker runs, so finish or
 * cancel can clear it during a slow start and the continuation then shuts everything down.
 */
#include "VantrelLauncher/Dictation/DictationEngine.h"

#include "LauncherCore/Support/WhenReady.h"
#include "VantrelLauncher/Dictation/RecognitionSession.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

using SessionResult = std::expected<std::shared_ptr<RecognitionSession>, DictationEngine::EngineError>;

// Gives null when the recognizer has no decoder for the locale; a warm-up ignores that, while a
// start reports it as an unsupported language.
std::shared_ptr<RecognitionSession> prepareSession(SpeechRecognizer& recognizer, const QString& locale,
                                                   const QStringList& contextualStrings)
{
    auto decoder = recognizer.prepare(locale, contextualStrings);
    return decoder ? std::make_shared<RecognitionSession>(std::move(decoder)) : nullptr;
}

} // namespace

QString DictationEngine::EngineError::description() const
{
    switch (kind) {
    case Kind::microphoneDenied:
        return QStringLiteral("Allow microphone access for Vantrel in your system's Sound settings → Input.");
    case Kind::speechDenied:
        return QStringLiteral("Allow speech recognition for Vantrel in your system's privacy settings.");
    case Kind::unsupportedLanguage:
        return QStringLiteral("On-device dictation doesn't support this language yet. Pick another in Settings → Dictation.");
    case Kind::noInput:
        return QStringLiteral("No microphone found.");
    }
    return QString();
}

DictationEngine::DictationEngine(QObject* parent)
    : DictationEngine(SpeechRecognizer::create(), MicrophoneCapture::create(), parent)
{
}

DictationEngine::DictationEngine(std::shared_ptr<SpeechRecognizer> recognizer,
                                 std::shared_ptr<MicrophoneCapture> microphone, QObject* parent)
    : QObject(parent)
    , m_recognizer(std::move(recognizer))
    , m_microphone(std::move(microphone))
{
}

DictationEngine::~DictationEngine()
{
    // Does nothing when idle; otherwise the microphone would go on capturing after the engine is
    // gone.
    cancel();
}

// The order of the strings counts: "a,b" and "b,a" are different keys, so a reordered vocabulary
// prepares a new session.
QString DictationEngine::readinessKey(const QString& locale, const QStringList& contextualStrings)
{
    return locale + u'|' + contextualStrings.join(u',');
}

std::optional<QString> DictationEngine::readyKey() const
{
    // Names only a finished warm-up, and goes empty as soon as a start takes or drops the session.
    return m_ready ? std::optional(m_ready->key) : std::nullopt;
}

QFuture<void> DictationEngine::warmUp(const QString& locale, const QStringList& contextualStrings)
{
    const QString key = readinessKey(locale, contextualStrings);
    // A key that is ready or already being prepared starts no second job. In the latter case the
    // returned future is finished before the session is there.
    if ((m_ready && m_ready->key == key) || m_warmingKey == key)
        return QtFuture::makeReadyFuture();
    m_warmingKey = key;
    // The job holds its own reference to the recognizer, so it can run on even if the engine is
    // destroyed.
    auto prepared = QtConcurrent::run([recognizer = m_recognizer, locale, contextualStrings] {
        return prepareSession(*recognizer, locale, contextualStrings);
    });
    return whenReady(prepared, this, [this, key](std::shared_ptr<RecognitionSession> session) {
        // A warm-up for another key may have begun meanwhile; its mark must stay.
        if (m_warmingKey == key)
            m_warmingKey.reset();
        // A failed warm-up changes nothing; the next start prepares again and reports it.
        if (session)
            m_ready = Ready { key, std::move(session) };
    });
}

QFuture<DictationEngine::StartResult> DictationEngine::start(const QString& locale, const QStringList& contextualStrings)
{
    if (m_isRecording)
        return QtFuture::makeReadyFuture(StartResult {});
    if (!m_microphone->hasInputDevice())
        return QtFuture::makeReadyFuture(StartResult(std::unexpected(EngineError { EngineError::Kind::noInput })));
    // Set before the work is queued, so a second start returns early and a cancel during the start
    // has a flag to clear.
    m_isRecording = true;

    std::shared_ptr<RecognitionSession> session;
    if (m_ready && m_ready->key == readinessKey(locale, contextualStrings))
        session = m_ready->session;
    // A session serves one recording, so it leaves the store here even if the key didn't match;
    // the next recording needs a new warm-up or prepares its own.
    m_ready.reset();

    // The worker gets copies and touches no member. The level callback is copied too, so replacing
    // it later has no effect on this recording.
    auto work = [recognizer = m_recognizer, microphone = m_microphone, session, locale, contextualStrings,
                 onLevel = onLevel]() mutable -> SessionResult {
        if (!session) {
            if (!recognizer->supports(locale))
                return std::unexpected(EngineError { EngineError::Kind::unsupportedLanguage });
            session = prepareSession(*recognizer, locale, contextualStrings);
            if (!session)
                return std::unexpected(EngineError { EngineError::Kind::unsupportedLanguage });
        }
        // The session begins before the microphone starts, so the first samples already have
        // somewhere to go.
        if (!session->begin())
            return std::unexpected(EngineError { EngineError::Kind::unsupportedLanguage });
        // The capture callback shares ownership of the session, which keeps it alive for as long
        // as the callback is held.
        const bool capturing = microphone->start([session, onLevel](std::span<const std::int16_t> samples) {
            session->append(samples);
            if (onLevel)
                onLevel(level(samples));
        });
        if (!capturing) {
            // The session has already begun, so it must be ended when no audio will arrive.
            session->cancel();
            return std::unexpected(EngineError { EngineError::Kind::noInput });
        }
        return session;
    };
    return whenReady(QtConcurrent::run(std::move(work)), this, [this](SessionResult result) -> StartResult {
        if (!result) {
            m_isRecording = false;
            m_session.reset();
            return std::unexpected(result.error());
        }
        if (!m_isRecording) {
            // Cancelled while starting: nothing may keep recording.
            m_microphone->stop();
            (*result)->cancel();
            return {};
        }
        m_session = std::move(*result);
        return {};
    });
}

QFuture<QString> DictationEngine::finish()
{
    if (!m_isRecording)
        return QtFuture::makeReadyFuture(QString());
    m_microphone->stop();
    m_isRecording = false;
    // Only this recording's session is let go, so a recording started while this one's text is
    // still being decoded keeps its own.
    const std::shared_ptr<RecognitionSession> session = std::exchange(m_session, nullptr);
    // Null when the start is still under way. The text is then empty, and the start's continuation
    // finds the flag cleared and ends the session itself.
    if (!session)
        return QtFuture::makeReadyFuture(QString());
    return session->finish();
}

void DictationEngine::cancel()
{
    if (!m_isRecording)
        return;
    m_microphone->stop();
    m_isRecording = false;
    // During a start there is no session here yet; clearing the flag leaves its end to the
    // continuation.
    if (m_session)
        m_session->cancel();
    m_session.reset();
}

bool DictationEngine::requestPermissions()
{
    return MicrophoneCapture::create()->hasInputDevice();
}

namespace {

// Every fourth sample of one channel, scaled to -1...1.
template<typename Sample>
float measureLevel(std::span<const Sample> samples, double scale)
{
    const std::size_t frames = samples.size();
    if (frames == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < frames; i += 4) {
        const double value = double(samples[i]) * scale;
        sum += value * value;
    }
    // Matches the stride: 1600 frames give 400 values read and a divisor of 400. Below 4 frames
    // the integer division would give 0, hence the fixed 1.
    const double divisor = frames < 8 ? 1.0 : double(frames / 4);
    // The floor equals -100 dB and keeps the logarithm away from zero; the clamp below turns it
    // into 0.
    const double rms = std::max(std::sqrt(sum / divisor), 0.00001);
    const double decibels = 20 * std::log10(rms);
    // An RMS of 0.1 is -20 dB and gives 0.6; -25 dB gives 0.5.
    return float(std::clamp((decibels + 50) / 50, 0.0, 1.0));
}

} // namespace

float DictationEngine::level(std::span<const float> samples)
{
    return measureLevel(samples, 1.0);
}

float DictationEngine::level(std::span<const std::int16_t> samples)
{
    // Maps the lowest 16-bit value, -32768, to exactly -1.
    return measureLevel(samples, 1.0 / 32768.0);
}
