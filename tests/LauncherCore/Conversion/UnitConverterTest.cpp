/*
 * Runs typed requests such as "5 km to mi" through ConversionQuery::parse and then
 * UnitConverter::convert, and compares number and label with a table of examples. Rows without a
 * result show that mismatched or unknown units still parse and are turned down only by the
 * conversion. Two further tests check the alias table itself and amounts that are not finite or do
 * not stay so.
 */
#include "LauncherCore/Conversion/UnitConverter.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct ConvertCase {
    QString text;
    std::optional<UnitConverter::Result> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConvertCase; a failing row is then shown by its typed text.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << '"' << c.text.toStdString() << '"'; }

class UnitConverterConvert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(UnitConverterConvert, Converts)
{
    const std::optional<ConversionQuery> query = ConversionQuery::parse(GetParam().text);
    // Rows that expect no result must parse too, and stopping here keeps the next line from
    // dereferencing an empty optional.
    ASSERT_TRUE(query);
    const std::optional<UnitConverter::Result> result = UnitConverter::convert(*query);
    ASSERT_EQ(result.has_value(), GetParam().expected.has_value());
    if (!result)
        return;
    // The tolerance is relative above 1 and absolute below it: 1440 may be off by 1.44e-6,
    // 0.45359237 by 1e-9.
    EXPECT_NEAR(result->value, GetParam().expected->value, 1e-9 * std::max(1.0, std::abs(GetParam().expected->value)));
    EXPECT_EQ(result->label, GetParam().expected->label);
}

UnitConverter::Result r(double value, const QString& label) { return { value, label }; }
const std::optional<UnitConverter::Result> noResult;

INSTANTIATE_TEST_SUITE_P(Examples, UnitConverterConvert, ::testing::Values(
    ConvertCase { u"5 km to mi"_qs, r(3.1068559611866697, u"mi"_qs) },
    ConvertCase { u"5km to mi"_qs, r(3.1068559611866697, u"mi"_qs) },
    ConvertCase { u"1 mi in km"_qs, r(1.609344, u"km"_qs) },
    ConvertCase { u"-40 c in f"_qs, r(-40, u"°F"_qs) },
    ConvertCase { u"0 c to k"_qs, r(273.15, u"K"_qs) },
    ConvertCase { u"212 °f as c"_qs, r(100, u"°C"_qs) },
    ConvertCase { u"300 kelvin to fahrenheit"_qs, r(80.33, u"°F"_qs) },
    ConvertCase { u"1 gib to mb"_qs, r(1073.741824, u"MB"_qs) },
    ConvertCase { u"1 kb in kib"_qs, r(0.9765625, u"KiB"_qs) },
    ConvertCase { u"6' to cm"_qs, r(182.88, u"cm"_qs) },
    ConvertCase { u"12\" in cm"_qs, r(30.48, u"cm"_qs) },
    ConvertCase { u"10 in to cm"_qs, r(25.4, u"cm"_qs) },
    ConvertCase { u"5 fl oz to ml"_qs, r(147.8676478125, u"ml"_qs) },
    ConvertCase { u"1 pound in kg"_qs, r(0.45359237, u"kg"_qs) },
    ConvertCase { u"2 cups to l"_qs, r(0.473176473, u"l"_qs) },
    ConvertCase { u"100 kmh to mph"_qs, r(62.13711922373339, u"mph"_qs) },
    ConvertCase { u"1 week in hours"_qs, r(168, u"h"_qs) },
    ConvertCase { u"1 day to min"_qs, r(1440, u"min"_qs) },
    ConvertCase { u"1 st in lb"_qs, r(14, u"lb"_qs) },
    ConvertCase { u"5 kg to km"_qs, noResult },
    ConvertCase { u"5 apples to pears"_qs, noResult },
    ConvertCase { u"5 km to apples"_qs, noResult },
    ConvertCase { u"100 usd to eur"_qs, noResult }));

TEST(UnitConverter, TableHoldsThirtyNineUnitsInSevenKinds)
{
    QSet<QString> dimensions;
    QSet<QString> units;
    for (auto it = UnitConverter::units().cbegin(); it != UnitConverter::units().cend(); ++it) {
        dimensions.insert(it->dimension);
        // Several aliases share one label, so the set counts units rather than table rows; the
        // dimension in front keeps equal labels of different kinds apart.
        units.insert(it->dimension + u'/' + it->label);
        EXPECT_EQ(it.key(), it.key().toLower()) << "aliases are looked up in lower case";
    }
    EXPECT_EQ(units.size(), 39);
    EXPECT_EQ(dimensions.size(), 7);
    ASSERT_TRUE(UnitConverter::unit(u"KM"));
    EXPECT_EQ(UnitConverter::unit(u"Kilometres")->label, u"km"_qs);
    EXPECT_EQ(UnitConverter::unit(u"°C")->label, u"°C"_qs);
    EXPECT_FALSE(UnitConverter::unit(u"parsec"));
}

TEST(UnitConverter, NonFiniteAmountGivesNoResult)
{
    EXPECT_FALSE(UnitConverter::convert({ std::numeric_limits<double>::infinity(), u"km"_qs, u"m"_qs }));
    EXPECT_FALSE(UnitConverter::convert({ std::numeric_limits<double>::quiet_NaN(), u"c"_qs, u"f"_qs }));
    // The amount is finite here and only the multiplication passes the largest double, about
    // 1.8e308, so the result needs its own check.
    EXPECT_FALSE(UnitConverter::convert({ 1e306, u"tb"_qs, u"b"_qs })) << "overflows to infinity";
}

} // namespace
