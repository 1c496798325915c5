#pragma once

#include "Platform/Audio/MicrophoneCapture.h"
#include "Platform/Speech/SpeechRecognizer.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class RecognitionSession;

// Turns microphone audio into text on the device. The dictation controller drives it from the
// GUI thread: warm up ahead, start when a recording begins, finish (for the text) or cancel.
class DictationEngine : public QObject {
    Q_OBJECT

public:
    struct EngineError {
        enum class Kind { microphoneDenied, speechDenied, unsupportedLanguage, noInput };
        Kind kind;
        // What the pill shows.
        QString description() const;
        friend bool operator==(const EngineError&, const EngineError&) = default;
    };
    using StartResult = std::expected<void, EngineError>;

    explicit DictationEngine(QObject* parent = nullptr);
    DictationEngine(std::shared_ptr<SpeechRecognizer> recognizer, std::shared_ptr<MicrophoneCapture> microphone,
                    QObject* parent = nullptr);
    ~DictationEngine() override;

    // The input level, 0 to 1, once per captured buffer, on the capture thread. Read at start.
    std::function<void(float)> onLevel;
    // The speech-model download progress. The model comes with the system's packages, so this
    // is never called.
    std::function<void(double)> onDownloadProgress;

    // "<locale>|<strings joined with ','>".
    static QString readinessKey(const QString& locale, const QStringList& contextualStrings);

    // Prepares a session for this locale and vocabulary so that the next start with the same
    // key begins at once. Cheap when that session is already there. Never fails.
    QFuture<void> warmUp(const QString& locale, const QStringList& contextualStrings);
    // Returns once audio flows into a session. Does nothing while already recording.
    QFuture<StartResult> start(const QString& locale, const QStringList& contextualStrings);
    // Stops the audio; the text arrives once the recording is decoded. Empty when idle.
    QFuture<QString> finish();
    // Stops the audio and drops the session without a text. The prepared session stays.
    void cancel();

    bool isRecording() const { return m_isRecording; }
    // The key of the session a warm-up prepared, if any.
    std::optional<QString> readyKey() const;

    // Linux asks nobody for the microphone: granted when an input device exists.
    static bool requestPermissions();

    // 0 for silence or -50 dB and below, 1 at full scale, linear in decibels between; measured
    // over every fourth sample.
    static float level(std::span<const float> samples);
    static float level(std::span<const std::int16_t> samples);

private:
    struct Ready {
        QString key;
        std::shared_ptr<RecognitionSession> session;
    };

    std::shared_ptr<SpeechRecognizer> m_recognizer;
    std::shared_ptr<MicrophoneCapture> m_microphone;
    std::shared_ptr<RecognitionSession> m_session;
    std::optional<Ready> m_ready;
    std::optional<QString> m_warmingKey;
    bool m_isRecording = false;
};
