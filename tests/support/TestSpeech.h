#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <future>
#include <vector>

// The spoken recordings made at build time by make-speech-recording ("goforward.raw",
// "five-seconds.raw"): raw 16 kHz mono signed 16-bit audio.
namespace TestSpeech {

QByteArray recording(const QString& name);
std::vector<std::int16_t> samples(const QString& name);
// A small command grammar under which Debian's model decodes the recordings reliably.
QString grammarPath();

// Writes audio into a microphone pipe, paced like real time, on a thread of its own. The future
// is ready once everything is written.
std::future<void> speak(const QString& pipe, QByteArray audio);

} // namespace TestSpeech
