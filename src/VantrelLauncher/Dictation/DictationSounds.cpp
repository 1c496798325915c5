#include "VantrelLauncher/Dictation/DictationSounds.h"

#include <QSoundEffect>
#include <QUrl>

void DictationSounds::play(const QString& name)
{
    QSoundEffect*& effect = m_effects[name];
    if (!effect) {
        // Loaded once and kept: the first press should not wait for decoding.
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(name)));
        effect->setVolume(0.5f);
    }
    effect->play();
}
