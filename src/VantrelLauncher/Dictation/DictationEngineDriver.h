#pragma once

#include "VantrelLauncher/Dictation/DictationController.h"

#include <QObject>

class DictationEngine;

// The on-device speech engine as the dictation controller drives it: its futures come back
// as callbacks on the GUI thread.
class DictationEngineDriver final : public QObject, public DictationController::Engine {
    Q_OBJECT
public:
    explicit DictationEngineDriver(DictationEngine& engine, QObject* parent = nullptr);

    bool microphoneAllowed() const override;
    bool isRecording() const override;
    void warmUp(const QString& locale, const QStringList& vocabulary) override;
    void start(const QString& locale, const QStringList& vocabulary,
               std::function<void(std::optional<QString>)> done) override;
    void finish(std::function<void(QString)> done) override;
    void cancel() override;

private:
    DictationEngine& m_engine;
};
