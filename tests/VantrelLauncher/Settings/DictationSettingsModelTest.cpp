/*
 * Checks how the dictation settings model moves values between its callers and the stored
 * preferences: trigger key, language, polish switch, dictionary and microphone state. Most tests
 * share a fixture that builds the model over preferences in a temporary home, with stub services
 * that return set values or count calls. An edit goes through the model into Preferences, and the
 * tests read it back from the preference, the saved file or QSettings, and from the counters and
 * signals. The language list and the default locale are covered by plain tests, which supply the
 * locale themselves.
 */
#include "VantrelLauncher/Settings/DictationSettingsModel.h"

#include "LauncherCore/Dictation/DictationSettings.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Settings/DictationLanguages.h"

#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DictationSettingsModelTest : public ::testing::Test {
protected:
    // The list is emptied before the callback is installed, so this write is not counted and a
    // test body starts with reconfigured at 0.
    DictationSettingsModelTest()
    {
        // A fresh profile holds one sample entry; these tests start from none.
        EXPECT_TRUE(preferences.setDictionary({}));
        preferences.onDictationChanged = [this] { ++reconfigured; };
    }

    // Builds a model over the shared preferences and enters it, as opening the pane would. A
    // second call in one test sees what the first model stored, but the tester is replaced, so
    // from then on only the newest dictionary list is watched.
    std::unique_ptr<DictationSettingsModel> make(const QString& locale = QStringLiteral("en_US"))
    {
        DictationSettingsModel::Services services;
        services.microphoneAllowed = [this] { return microphone; };
        services.postNeedsPermissions = [this] { ++posted; };
        // The locale is captured by value because the lambda outlives this call's argument. The
        // other two services read the fixture's fields when called, so a test can change
        // microphone after the model exists.
        services.currentLocale = [locale] { return QLocale(locale); };
        auto model = std::make_unique<DictationSettingsModel>(preferences, std::move(services));
        // The tester is attached before enter(), so row changes made while entering are checked as
        // well. In Fatal mode a broken model contract aborts the run instead of failing one
        // expectation.
        tester = std::make_unique<QAbstractItemModelTester>(model->dictionary(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->enter();
        return model;
    }

    // The entries in "dictionary.json" as [heard, written] pairs.
    QList<QStringList> savedDictionary() const
    {
        QFile file(home.launcherData() + QStringLiteral("/dictionary.json"));
        // A file that cannot be opened gives the same empty list as one holding an empty array, so
        // comparisons are only telling when entries are expected.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> entries;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
            entries << QStringList { entry[QStringLiteral("heard")].toString(), entry[QStringLiteral("written")].toString() };
        return entries;
    }

    // Declared before preferences, so the temporary home exists when Preferences is constructed
    // and is still there when it is destroyed.
    TempHome home;
    Preferences preferences;
    // Counts calls of onDictationChanged. Tests compare it before and after an edit, or reset it,
    // to leave out their own set-up.
    int reconfigured = 0;
    int posted = 0;
    bool microphone = false;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST(DictationLanguagesTest, TheCurrentLocaleComesFirstWhenItIsNotOffered)
{
    // The order matters to the index checks further down: en_US is 0 and de_DE is 7 of these 14.
    const QStringList fixed { "en_US", "en_GB", "en_IN", "en_AU", "es_ES", "es_MX", "fr_FR",
                              "de_DE", "it_IT", "pt_BR", "ja_JP", "ko_KR", "zh_CN", "hi_IN" };
    const struct {
        const char* current;
        QStringList expected;
    } cases[] {
        { "en_US", fixed },
        { "de_DE", fixed },
        { "nl_NL", QStringList { "nl_NL" } + fixed },
        // English, but of a territory not offered.
        { "en_NZ", QStringList { "en_NZ" } + fixed },
        // The bare C locale names no language.
        { "C", fixed },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationLanguages::all(QLocale(QString::fromLatin1(c.current))), c.expected) << c.current;
}

// A territory appears in brackets only when the identifier has one, so "fr" gives plain "French".
TEST(DictationLanguagesTest, OptionsAreNamedByLanguageAndTerritory)
{
    const struct {
        const char* identifier;
        const char* label;
    } cases[] {
        { "de_DE", "German (Germany)" },
        { "en_GB", "English (United Kingdom)" },
        { "zh_CN", "Chinese (China)" },
        { "fr", "French" },
        // Nothing Qt knows: the identifier itself.
        { "xx_YY", "xx_YY" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationLanguages::label(QString::fromLatin1(c.identifier)), c.label) << c.identifier;
}

TEST_F(DictationSettingsModelTest, TriggersAreNamedByTheirLinuxKeys)
{
    auto model = make();
    EXPECT_EQ(model->triggerLabels(), QStringList({ "Right Ctrl", "Right Alt", "Right Super" }));
    EXPECT_EQ(model->triggerIndex(), 0) << "fn, the default, is Right Ctrl";
    QSignalSpy changed(model.get(), &DictationSettingsModel::triggerChanged);
    // Index 2 is the label "Right Super" and is stored as rightCommand: the labels are for Linux
    // keys while the stored values keep their own names.
    model->setTriggerIndex(2);
    EXPECT_EQ(preferences.dictationTrigger(), DictationTrigger::rightCommand);
    EXPECT_EQ(changed.count(), 1);
    // Only 0 to 2 are valid here. An index past the end must leave the earlier choice in place.
    model->setTriggerIndex(7);
    EXPECT_EQ(preferences.dictationTrigger(), DictationTrigger::rightCommand);
}

TEST_F(DictationSettingsModelTest, AStoredLocaleThatIsNoOptionIsNeitherSelectedNorRewritten)
{
    preferences.setDictationLocale(QStringLiteral("nl_BE"));
    // Drops whatever the set-up write above counted, so the later check for 0 speaks of the model
    // alone.
    reconfigured = 0;
    auto model = make(QStringLiteral("en_US"));
    ASSERT_EQ(model->languages().size(), 14);
    // nl_BE is not among the 14 options, so no row is selected, while storedLanguage still reports
    // it. Entering and refreshing must not replace it with a listed language.
    EXPECT_EQ(model->languageIndex(), -1);
    EXPECT_EQ(model->storedLanguage(), "nl_BE");
    model->refresh();
    model->enter();
    EXPECT_EQ(preferences.dictationLocale(), "nl_BE");
    EXPECT_EQ(QSettings().value(QStringLiteral("dictationLocale")).toString(), "nl_BE");
    EXPECT_EQ(reconfigured, 0);

    // Picking an option stores it and reconfigures dictation once.
    model->setLanguageIndex(7);
    EXPECT_EQ(preferences.dictationLocale(), "de_DE");
    EXPECT_EQ(model->languageIndex(), 7);
    EXPECT_EQ(reconfigured, 1);

    // With the current locale first, the indexes move by one.
    auto dutch = make(QStringLiteral("nl_NL"));
    // Both models share the preferences, so this one finds de_DE stored by the first. nl_NL takes
    // row 0 and pushes de_DE from 7 to 8.
    ASSERT_EQ(dutch->languages().size(), 15);
    EXPECT_EQ(dutch->languageLabels().first(), "Dutch (Netherlands)");
    EXPECT_EQ(dutch->languageIndex(), 8);
}

// Runs without the fixture because the default locale has to be set before Preferences is
// constructed; each case therefore gets its own home and preferences.
TEST(DictationLocaleTest, ALocaleThatNamesNoLanguageOffersUSEnglish)
{
    struct Case {
        const char* current;
        const char* stored;
        int index;
    };
    const Case cases[] {
        { "C", "en_US", 0 },
        { "de_DE", "de_DE", 7 },
        { "nl_NL", "nl_NL", 0 },
    };
    // A default-constructed QLocale copies the current default. That default is global to the
    // process, so it is put back after the loop; the loop uses EXPECT, not ASSERT, so a failed
    // check does not skip that step.
    const QLocale before;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.current)));
        TempHome home;
        Preferences preferences;
        EXPECT_EQ(preferences.dictationLocale(), c.stored) << c.current;
        DictationSettingsModel::Services services;
        // QLocale() is evaluated when the model asks, so it returns the default set for this case.
        // For nl_NL that puts the stored locale at row 0, for de_DE it stays at 7.
        services.currentLocale = [] { return QLocale(); };
        DictationSettingsModel model(preferences, std::move(services));
        model.enter();
        EXPECT_EQ(model.languageIndex(), c.index) << c.current;
        EXPECT_FALSE(model.languageLabels().contains("C")) << c.current;
    }
    QLocale::setDefault(before);
    EXPECT_EQ(DictationSettings::defaultLocale(QLocale::c()), "en_US");
}

TEST_F(DictationSettingsModelTest, PolishIsDisabledWithoutAProviderAndKeepsItsValue)
{
    preferences.setDictationPolish(true);
    auto model = make();
    EXPECT_FALSE(model->polishAvailable());
    EXPECT_TRUE(model->polish());
    EXPECT_EQ(model->polishExplanation(),
              "Add an AI key to fix false starts and corrections like “at 2, no, 3”. Filler words, “scratch that” and "
              "“new line” are always handled on-device.");
    // With no provider configured the setter is ignored: the stored true survives, and the switch
    // still shows it.
    model->setPolish(false);
    EXPECT_TRUE(preferences.dictationPolish()) << "a disabled switch changes nothing";

    // A local runner with a chosen model is a configured provider.
    QSignalSpy providers(model.get(), &DictationSettingsModel::providersChanged);
    preferences.setSelectedProviderID(QStringLiteral("ollama"));
    preferences.setModelByProvider({ { QStringLiteral("ollama"), QStringLiteral("llama3.2") } });
    // Two preferences were written, and either may raise the signal, so only a lower bound is
    // checked.
    EXPECT_GE(providers.count(), 1);
    EXPECT_TRUE(model->polishAvailable());
    EXPECT_EQ(model->polishExplanation(),
              "Fixes false starts and spoken corrections with Ollama (local). Filler words, “scratch that” and “new "
              "line” are always handled on-device.");
    model->setPolish(false);
    EXPECT_FALSE(preferences.dictationPolish());
    // Switched on again so that the last check can tell a kept value from one cleared along with
    // the provider.
    model->setPolish(true);

    // The last provider going away disables the switch but leaves the stored value.
    preferences.setModelByProvider({});
    EXPECT_FALSE(model->polishAvailable());
    EXPECT_TRUE(preferences.dictationPolish());
}

TEST_F(DictationSettingsModelTest, EachDictionaryKeystrokeWritesTheFileOnceAndReconfigures)
{
    auto model = make();
    QSignalSpy changed(&preferences, &Preferences::dictionaryChanged);
    model->addWord();
    model->addWord();
    EXPECT_EQ(savedDictionary(), (QList<QStringList> { { "", "" }, { "", "" } })) << "empty entries are kept";
    EXPECT_EQ(reconfigured, 2);
    EXPECT_EQ(model->dictionary()->count(), 2);

    // Typed letter by letter, as the field reports it; spaces stay as typed.
    const QString typed = QStringLiteral(" Vantrel ");
    // Starts at 1 because left(0) is the empty text the row already holds, and an unchanged text
    // writes nothing, so the counters would not move. The first step is a single space, the ninth
    // the whole " Vantrel ".
    for (qsizetype i = 1; i <= typed.size(); ++i) {
        const int before = reconfigured;
        // The trailing underscore is needed because Qt defines signals as a macro.
        const qsizetype signals_ = changed.count();
        model->setWritten(1, typed.left(i));
        EXPECT_EQ(reconfigured, before + 1);
        EXPECT_EQ(changed.count(), signals_ + 1);
        EXPECT_EQ(savedDictionary().at(1).at(1), typed.left(i));
    }
    model->setHeard(1, QStringLiteral("van trel"));
    EXPECT_EQ(savedDictionary(), (QList<QStringList> { { "", "" }, { "van trel", " Vantrel " } }));
    EXPECT_EQ(model->dictionary()->rows().at(1).title, "van trel");
    EXPECT_EQ(model->dictionary()->rows().at(1).detail, " Vantrel ");

    // The same text again writes nothing.
    const int before = reconfigured;
    model->setHeard(1, QStringLiteral("van trel"));
    EXPECT_EQ(reconfigured, before);
}

TEST_F(DictationSettingsModelTest, RemovingARowRemovesOnlyThatEntry)
{
    // The first two entries differ only in their id. Removal by matching text would take both and
    // leave one entry; removal by row leaves two.
    const QList<DictionaryEntry> entries {
        { QUuid::createUuid(), QStringLiteral("gpt"), QStringLiteral("GPT") },
        { QUuid::createUuid(), QStringLiteral("gpt"), QStringLiteral("GPT") },
        { QUuid::createUuid(), QString(), QStringLiteral("Vantrel") },
    };
    ASSERT_TRUE(preferences.setDictionary(entries));
    auto model = make();
    model->removeWord(1);
    EXPECT_EQ(preferences.dictionary(), (QList<DictionaryEntry> { entries[0], entries[2] }));
    EXPECT_EQ(savedDictionary(), (QList<QStringList> { { "gpt", "GPT" }, { "", "Vantrel" } }));
    // Row 5 is past the two that remain, so the call must change nothing.
    model->removeWord(5);
    EXPECT_EQ(preferences.dictionary().size(), 2);
}

TEST_F(DictationSettingsModelTest, AFailedSaveIsSaidAndTheEditKept)
{
    auto model = make();
    // A folder where the file should be: the save cannot replace it.
    QFile::remove(home.launcherData() + QStringLiteral("/dictionary.json"));
    // mkpath fails where a regular file holds the name, which is why any saved file is removed
    // first.
    ASSERT_TRUE(QDir().mkpath(home.launcherData() + QStringLiteral("/dictionary.json")));
    model->addWord();
    EXPECT_EQ(preferences.dictionary().size(), 1);
    EXPECT_EQ(reconfigured, 1) << "dictation still follows the list in memory";
    EXPECT_TRUE(model->saveProblem().contains("dictionary.json")) << model->saveProblem().toStdString();

    // With the folder gone the next save can succeed. It writes the whole list from memory, so the
    // entry whose own save failed reaches the file too, and the problem text is cleared.
    ASSERT_TRUE(QDir(home.launcherData() + QStringLiteral("/dictionary.json")).removeRecursively());
    model->setWritten(0, QStringLiteral("Vantrel"));
    EXPECT_TRUE(model->saveProblem().isEmpty());
    EXPECT_EQ(savedDictionary(), (QList<QStringList> { { "", "Vantrel" } }));
}

TEST_F(DictationSettingsModelTest, TheMicrophoneIsReadOnEachTickAndSetUpAsksTheShell)
{
    auto model = make();
    EXPECT_FALSE(model->microphoneAllowed());
    QSignalSpy changed(model.get(), &DictationSettingsModel::microphoneAllowedChanged);
    microphone = true;
    // Changing the flag alone tells the model nothing; it asks the service again on refresh, and
    // signals once for the change from false to true.
    model->refresh();
    EXPECT_TRUE(model->microphoneAllowed());
    EXPECT_EQ(changed.count(), 1);
    model->setUpMicrophone();
    EXPECT_EQ(posted, 1);
}

} // namespace
