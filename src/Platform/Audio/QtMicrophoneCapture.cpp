/*
 * Delivers microphone samples in fixed-size buffers from a worker thread. start() and stop() hop
 * to that thread through m_context and block until open() or close() has run there, so the source,
 * the pending bytes and the handler are used by one thread only and need no lock. A handler that
 * called either of them would wait for itself.
 */
#include "Platform/Audio/QtMicrophoneCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

constexpr qsizetype bufferBytes = MicrophoneCapture::bufferFrames * qsizetype(sizeof(std::int16_t));

} // namespace

std::unique_ptr<MicrophoneCapture> MicrophoneCapture::create()
{
    return std::make_unique<QtMicrophoneCapture>();
}

QtMicrophoneCapture::QtMicrophoneCapture()
    : m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("Vantrel microphone"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

QtMicrophoneCapture::~QtMicrophoneCapture()
{
    stop();
    // The object lives on m_thread and is deleted there while the event loop still runs; quitting
    // first would leave this call waiting forever.
    QMetaObject::invokeMethod(m_context.get(), [this] { m_context.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool QtMicrophoneCapture::hasInputDevice() const
{
    return !QMediaDevices::audioInputs().isEmpty();
}

bool QtMicrophoneCapture::start(BufferHandler handler)
{
    bool started = false;
    QMetaObject::invokeMethod(
        m_context.get(), [&] { started = open(std::move(handler)); }, Qt::BlockingQueuedConnection);
    return started;
}

void QtMicrophoneCapture::stop()
{
    QMetaObject::invokeMethod(m_context.get(), [this] { close(); }, Qt::BlockingQueuedConnection);
}

bool QtMicrophoneCapture::open(BufferHandler handler)
{
    // An earlier capture is ended first, so its handler gets its last samples even if the new
    // start fails.
    close();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_source = std::make_unique<QAudioSource>(device, format);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_device = nullptr;
        return false;
    }
    m_handler = std::move(handler);
    QObject::connect(m_device, &QIODevice::readyRead, m_context.get(), [this] { drain(false); });
    return true;
}

void QtMicrophoneCapture::close()
{
    if (!m_source)
        return;
    // Must come first: it needs the device, which belongs to the source, and the handler to pass
    // on the remainder.
    drain(true);
    QObject::disconnect(m_device, nullptr, m_context.get(), nullptr);
    m_source->stop();
    m_source.reset();
    m_device = nullptr;
    m_pending.clear();
    m_handler = nullptr;
}

void QtMicrophoneCapture::drain(bool final)
{
    if (!m_device)
        return;
    m_pending += m_device->readAll();
    qsizetype offset = 0;
    // With 5000 bytes pending, two buffers of 2048 go out and 904 stay for the next call; at the
    // end those go out as 452 samples. Half a sample is not handed on.
    while (m_pending.size() - offset >= bufferBytes || (final && m_pending.size() - offset >= qsizetype(sizeof(std::int16_t)))) {
        const qsizetype bytes = std::min(bufferBytes, m_pending.size() - offset) & ~qsizetype(1);
        const auto* samples = reinterpret_cast<const std::int16_t*>(m_pending.constData() + offset);
        if (m_handler)
            m_handler(std::span(samples, std::size_t(bytes) / sizeof(std::int16_t)));
        offset += bytes;
    }
    m_pending.remove(0, offset);
}
