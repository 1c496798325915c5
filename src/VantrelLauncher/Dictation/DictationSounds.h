#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

// The two short sounds of dictation ("Tink" when listening starts, "Pop" when the recording
// ends), shipped with the program and played through the sound server. Without one they are
// simply not heard.
class DictationSounds : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void play(const QString& name);

private:
    QHash<QString, QSoundEffect*> m_effects;
};
