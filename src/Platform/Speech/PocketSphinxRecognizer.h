#pragma once

#include "Platform/Speech/SpeechRecognizer.h"

// Speech on the device through pocketsphinx and Debian's US English model. English locales only.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(Options options);

    // Where Debian installs the model.
    static QString modelDirectory();

    bool supports(const QString& locale) const override;
    std::unique_ptr<SpeechDecoder> prepare(const QString& locale, const QStringList& vocabulary) override;

private:
    Options m_options;
};
