/*
 * Runs example texts through ConversionQuery::parse and compares the amount, source and target it
 * reads, or expects no query at all. Two lists of examples feed one parameterized test, and a
 * separate test covers the length limit. The examples show text being split at " to ", " in " or "
 * as " and its words lower-cased, while words that name no unit, such as apples and pears, still
 * make a query.
 */
#include "LauncherCore/Conversion/ConversionQuery.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    QString text;
    std::optional<ConversionQuery> expected;
};

// GoogleTest finds this overload by argument type and uses it to show the text in place of the raw
// bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text.toStdString() << '"'; }

class ConversionQueryParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConversionQueryParse, ReadsAmountAndWords)
{
    const std::optional<ConversionQuery> parsed = ConversionQuery::parse(GetParam().text);
    // A mismatch ends the test here, so once parsed holds a value the expected one does too and
    // both can be dereferenced.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(*parsed, *GetParam().expected) << parsed->amount << " " << parsed->from.toStdString() << " -> "
                                                 << parsed->to.toStdString();
    }
}

ConversionQuery q(double amount, const QString& from, const QString& to) { return { amount, from, to }; }
const std::optional<ConversionQuery> notAQuery;

// A source may be several words, as in "pound sterling", but the same words as a target give no
// query, while "fl oz" is accepted on both sides. A comma in the amount is skipped, so 1,000 reads
// as 1000, and a currency sign is read after the amount but not before it.
INSTANTIATE_TEST_SUITE_P(Examples, ConversionQueryParse, ::testing::Values(
    ParseCase { u"5 km to mi"_qs, q(5, u"km"_qs, u"mi"_qs) },
    ParseCase { u"5km to mi"_qs, q(5, u"km"_qs, u"mi"_qs) },
    ParseCase { u"72 F in C"_qs, q(72, u"f"_qs, u"c"_qs) },
    ParseCase { u"100 usd as eur"_qs, q(100, u"usd"_qs, u"eur"_qs) },
    ParseCase { u"-40 c in f"_qs, q(-40, u"c"_qs, u"f"_qs) },
    ParseCase { u"212 °F as c"_qs, q(212, u"°f"_qs, u"c"_qs) },
    ParseCase { u"6' to cm"_qs, q(6, u"'"_qs, u"cm"_qs) },
    ParseCase { u"12\" in cm"_qs, q(12, u"\""_qs, u"cm"_qs) },
    // " in " would leave "to cm" as the target, which is no unit, so " to " is used.
    ParseCase { u"10 in to cm"_qs, q(10, u"in"_qs, u"cm"_qs) },
    ParseCase { u"10 in in cm"_qs, notAQuery },
    ParseCase { u"5 fl oz to ml"_qs, q(5, u"fl oz"_qs, u"ml"_qs) },
    ParseCase { u"5 ml to fl oz"_qs, q(5, u"ml"_qs, u"fl oz"_qs) },
    ParseCase { u"5 kg in the box"_qs, notAQuery },
    ParseCase { u"1,000 usd in eur"_qs, q(1000, u"usd"_qs, u"eur"_qs) },
    ParseCase { u"$100 in eur"_qs, notAQuery },
    ParseCase { u"100 $ in eur"_qs, q(100, u"$"_qs, u"eur"_qs) },
    ParseCase { u"1 pound sterling in usd"_qs, q(1, u"pound sterling"_qs, u"usd"_qs) },
    ParseCase { u"100 usd to pound sterling"_qs, notAQuery },
    ParseCase { u"5 apples to pears"_qs, q(5, u"apples"_qs, u"pears"_qs) }));

// Exponents are not read: "1e3 km" is the amount 1 with the source "e3 km", not 1000 km. A tab may
// surround the text but can't stand in for a separator's space, and a digit outside ASCII, such as
// U+0665, doesn't start an amount.
INSTANTIATE_TEST_SUITE_P(MoreCases, ConversionQueryParse, ::testing::Values(
    ParseCase { u"  \t5 km to mi \t"_qs, q(5, u"km"_qs, u"mi"_qs) },
    ParseCase { u".5 km to m"_qs, q(0.5, u"km"_qs, u"m"_qs) },
    ParseCase { u"5 km to"_qs, notAQuery },
    ParseCase { u"5 km to "_qs, notAQuery },
    ParseCase { u"km to mi"_qs, notAQuery },
    ParseCase { u"5 to mi"_qs, notAQuery },
    ParseCase { u"1.2.3 km to m"_qs, notAQuery },
    ParseCase { u"5-3 km to m"_qs, notAQuery },
    ParseCase { u"- km to m"_qs, notAQuery },
    ParseCase { u"5 km to m to cm"_qs, notAQuery },
    // A separator that splits into three pieces is skipped; a later one may still apply.
    ParseCase { u"5 in to in as cm"_qs, q(5, u"in to in"_qs, u"cm"_qs) },
    ParseCase { u"2 kb in kib"_qs, q(2, u"kb"_qs, u"kib"_qs) },
    ParseCase { u"1e3 km to m"_qs, q(1, u"e3 km"_qs, u"m"_qs) },
    ParseCase { u"5 km\tto mi"_qs, notAQuery },
    ParseCase { u"\u0665 km to m"_qs, notAQuery }));

TEST(ConversionQuery, OverlongTextIsNoQuery)
{
    const QString tail = u" km to mi"_qs;
    // The tail is 9 characters long, so the nines fill the text to exactly maximumLength, which
    // must still parse; one more digit must not.
    const QString atLimit = QString(ConversionQuery::maximumLength - tail.size(), u'9') + tail;
    EXPECT_TRUE(ConversionQuery::parse(atLimit));
    EXPECT_FALSE(ConversionQuery::parse(u"9"_qs + atLimit));
    EXPECT_FALSE(ConversionQuery::parse(QString(10'000'000, u'9') + tail));
}

} // namespace
