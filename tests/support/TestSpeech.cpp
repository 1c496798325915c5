/*
 * Reads recordings from a folder fixed at build time and plays audio into a pipe from another
 * thread; a file that cannot be opened yields empty audio, not an error.
 */
#include "support/TestSpeech.h"

#include <QFile>

#include <chrono>
#include <cstring>
#include <thread>

namespace TestSpeech {

QByteArray recording(const QString& name)
{
    QFile file(QStringLiteral(VANTREL_TEST_SPEECH_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::int16_t> samples(const QString& name)
{
    const QByteArray bytes = recording(name);
    // The division drops an odd trailing byte, so 5 bytes give 2 samples.
    std::vector<std::int16_t> out(std::size_t(bytes.size()) / sizeof(std::int16_t));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(std::int16_t));
    return out;
}

QString grammarPath()
{
    return QStringLiteral(VANTREL_TEST_GRAMMAR);
}

// Keep the returned future: one from std::async waits in its destructor, so dropping it blocks the
// caller until the writing ends.
std::future<void> speak(const QString& pipe, QByteArray audio)
{
    return std::async(std::launch::async, [pipe, audio = std::move(audio)] {
        QFile file(pipe);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        // 0.1 s at a time, as a microphone delivers it.
        constexpr qsizetype chunk = 3200;
        // 3200 bytes are 1600 samples, 0.1 s at 16 kHz; the last chunk may be shorter.
        for (qsizetype offset = 0; offset < audio.size(); offset += chunk) {
            file.write(audio.constData() + offset, std::min(chunk, audio.size() - offset));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

} // namespace TestSpeech
