#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>

// The on-device speech recogniser. Audio is 16 kHz mono signed 16-bit.
inline constexpr int speechSampleRate = 16000;

// One recording's decoder: fed in order on one thread, then finished or dropped.
class SpeechDecoder {
public:
    virtual ~SpeechDecoder() = default;
    // Opens the utterance; false when the decoder cannot.
    virtual bool begin() = 0;
    virtual void feed(std::span<const std::int16_t> samples) = 0;
    // Closes the utterance and returns its text (empty when nothing was recognised).
    virtual QString finish() = 0;
};

class SpeechRecognizer {
public:
    struct Options {
        // A JSGF grammar that constrains what can be recognised; empty for free dictation.
        QString grammarPath;
    };

    virtual ~SpeechRecognizer() = default;

    // Defined by the backend the build chooses.
    static std::unique_ptr<SpeechRecognizer> create(Options options = {});

    // Whether there is an on-device model for the locale (an identifier such as "en_US").
    virtual bool supports(const QString& locale) const = 0;
    // Loads a decoder for the locale. Vocabulary words the model cannot take are ignored.
    // Null when the locale is unsupported or the model cannot be loaded. Slow: call it off the
    // GUI thread. Safe to call from several threads at once.
    virtual std::unique_ptr<SpeechDecoder> prepare(const QString& locale, const QStringList& vocabulary) = 0;
};
