/*
 * Adapts the engine's futures to the callbacks the controller expects, and forwards the level and
 * download callbacks from one to the other. It keeps no recording state: each question and command
 * goes straight to the engine.
 */
#include "VantrelLauncher/Dictation/DictationEngineDriver.h"

#include "LauncherCore/Support/WhenReady.h"
#include "VantrelLauncher/Dictation/DictationEngine.h"

#include <QFuture>

DictationEngineDriver::DictationEngineDriver(DictationEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
    // The engine calls these on its capture thread; the controller hops to the GUI thread.
    m_engine.onLevel = [this](float level) {
        // Looked up at each call, so the controller may set its callback after this object is
        // built; until then levels are dropped.
        if (onLevel)
            onLevel(level);
    };
    m_engine.onDownloadProgress = [this](double progress) {
        if (onDownloadProgress)
            onDownloadProgress(progress);
    };
}

bool DictationEngineDriver::microphoneAllowed() const
{
    return DictationEngine::requestPermissions();
}

bool DictationEngineDriver::isRecording() const
{
    return m_engine.isRecording();
}

void DictationEngineDriver::warmUp(const QString& locale, const QStringList& vocabulary)
{
    (void)m_engine.warmUp(locale, vocabulary);
}

void DictationEngineDriver::start(const QString& locale, const QStringList& vocabulary,
                                  std::function<void(std::optional<QString>)> done)
{
    whenReady(m_engine.start(locale, vocabulary), this, [done](const DictationEngine::StartResult& result) {
        // Success becomes no value and an error becomes its message, since the controller knows
        // nothing of the engine's error kinds.
        done(result ? std::nullopt : std::optional(result.error().description()));
    });
}

void DictationEngineDriver::finish(std::function<void(QString)> done)
{
    whenReady(m_engine.finish(), this, [done](const QString& text) { done(text); });
}

void DictationEngineDriver::cancel()
{
    m_engine.cancel();
}
