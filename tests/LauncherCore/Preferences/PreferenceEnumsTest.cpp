/*
 * Checks three enum-like preference types through one shared template, which relies on their
 * common allCases, rawValue, toJson and fromJson. The raw values are what gets stored, so the
 * lists here pin both spelling and order. A second test covers the values derived from the cases:
 * retention spans and accent colours.
 */
#include "LauncherCore/Preferences/AccentChoice.h"
#include "LauncherCore/Clipboard/ClipboardRetention.h"
#include "LauncherCore/Dictation/DictationTrigger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

template <class E>
QStringList rawValues()
{
    QStringList names;
    for (const E value : E::allCases())
        names << value.rawValue();
    return names;
}

// The expected list must not be empty, because its first entry is used to build two of the refused
// inputs. For AccentChoice these are "SYSTEM", which differs only in case, and an array holding
// "system".
template <class E>
void expectStrictRawValueCoding(const QStringList& expected)
{
    EXPECT_EQ(rawValues<E>(), expected);
    for (const E value : E::allCases()) {
        EXPECT_EQ(E::fromJson(value.toJson()), value) << value.rawValue().toStdString();
        EXPECT_EQ(value.toJson(), QJsonValue(value.rawValue()));
    }
    // Raw values are case names, matched exactly; anything but a JSON string is refused.
    const QJsonValue rejected[] = { QJsonValue(expected.first().toUpper()), QJsonValue(QString()), QJsonValue(1),
                                    QJsonValue(QJsonArray { expected.first() }), QJsonValue(QJsonObject {}),
                                    QJsonValue(QJsonValue::Null) };
    for (const QJsonValue& json : rejected)
        EXPECT_FALSE(E::fromJson(json));
}

TEST(PreferenceEnumsTest, CasesInOrderWithStrictRawValues)
{
    expectStrictRawValueCoding<AccentChoice>({ "system", "blue", "violet", "mint", "orange", "pink", "graphite" });
    expectStrictRawValueCoding<ClipboardRetention>({ "week", "month", "year", "forever" });
    expectStrictRawValueCoding<DictationTrigger>({ "fn", "rightOption", "rightCommand" });
}

TEST(PreferenceEnumsTest, RetentionSpansAndAccentColours)
{
    // A week is 7 x 86,400 seconds; a month counts as 30 days and a year as 365, with no calendar
    // involved.
    EXPECT_EQ(ClipboardRetention(ClipboardRetention::week).span(), 604'800s);
    EXPECT_EQ(ClipboardRetention(ClipboardRetention::month).span(), 2'592'000s);
    EXPECT_EQ(ClipboardRetention(ClipboardRetention::year).span(), 31'536'000s);
    // Forever has no span at all, so callers must handle the empty optional and not expect a very
    // large number.
    EXPECT_FALSE(ClipboardRetention(ClipboardRetention::forever).span());

    EXPECT_FALSE(AccentChoice(AccentChoice::system).color());
    EXPECT_EQ(AccentChoice(AccentChoice::blue).color(), (RgbColor { 0.435, 0.525, 1.0 }));
    EXPECT_EQ(AccentChoice(AccentChoice::graphite).color(), (RgbColor { 0.7, 0.7, 0.7 }));
    for (const AccentChoice choice : AccentChoice::allCases()) {
        const auto color = choice.color();
        // A choice without a colour of its own, such as system, has no components to check.
        if (!color)
            continue;
        for (const double component : { color->red, color->green, color->blue })
            EXPECT_TRUE(component >= 0 && component <= 1) << choice.rawValue().toStdString();
    }
}

} // namespace
