#include "Platform/Speech/PocketSphinxRecognizer.h"

#include <QFileInfo>
#include <QLocale>

#include <pocketsphinx.h>

#include <mutex>

namespace {

// Debian's model ships no lock of its own around the shared command-line tables.
std::mutex& initLock()
{
    static std::mutex lock;
    return lock;
}

class PocketSphinxDecoder final : public SpeechDecoder {
public:
    explicit PocketSphinxDecoder(ps_decoder_t* decoder)
        : m_decoder(decoder)
    {
    }
    ~PocketSphinxDecoder() override { ps_free(m_decoder); }

    bool begin() override { return ps_start_utt(m_decoder) == 0; }

    void feed(std::span<const std::int16_t> samples) override
    {
        if (!samples.empty())
            ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE);
    }

    QString finish() override
    {
        ps_end_utt(m_decoder);
        const char* hypothesis = ps_get_hyp(m_decoder, nullptr);
        return hypothesis ? QString::fromUtf8(hypothesis).trimmed() : QString();
    }

private:
    ps_decoder_t* m_decoder;
};

} // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(Options options)
{
    return std::make_unique<PocketSphinxRecognizer>(std::move(options));
}

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options)
    : m_options(std::move(options))
{
}

QString PocketSphinxRecognizer::modelDirectory()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool PocketSphinxRecognizer::supports(const QString& locale) const
{
    // The C locale speaks English too; an unknown name must not pass for it.
    const bool posix = locale == QLatin1String("C") || locale == QLatin1String("POSIX");
    if (!posix && QLocale(locale).language() != QLocale::English)
        return false;
    return QFileInfo::exists(modelDirectory() + QStringLiteral("/en-us/mdef"));
}

// Vocabulary is not used: pocketsphinx takes no free-text words, and words its pronouncing
// dictionary knows are recognisable already.
std::unique_ptr<SpeechDecoder> PocketSphinxRecognizer::prepare(const QString& locale, const QStringList&)
{
    if (!supports(locale))
        return nullptr;
    const QByteArray acoustic = (modelDirectory() + QStringLiteral("/en-us")).toUtf8();
    const QByteArray language = (modelDirectory() + QStringLiteral("/en-us.lm.bin")).toUtf8();
    const QByteArray dictionary = (modelDirectory() + QStringLiteral("/cmudict-en-us.dict")).toUtf8();
    const QByteArray grammar = m_options.grammarPath.toUtf8();

    ps_decoder_t* decoder = nullptr;
    {
        const std::lock_guard guard(initLock());
        cmd_ln_t* config = grammar.isEmpty()
            // No second full pass at the end of the utterance: the text must follow the key's
            // release at once, and the first pass has already run while the user spoke.
            ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                          "-dict", dictionary.constData(), "-fwdflat", "no", "-logfn", "/dev/null", nullptr)
            : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-jsgf", grammar.constData(),
                          "-dict", dictionary.constData(), "-logfn", "/dev/null", nullptr);
        if (!config)
            return nullptr;
        decoder = ps_init(config);
        cmd_ln_free_r(config);
    }
    if (!decoder)
        return nullptr;
    return std::make_unique<PocketSphinxDecoder>(decoder);
}
