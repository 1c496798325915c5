/*
 * Sorts short lists of names and compares the whole result, once for each locale in the list, so
 * one expected order has to hold whichever locale is the default.
 */
#include "VantrelCore/Text/NameOrder.h"

#include "support/ScopedDefaultLocale.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList sorted(QStringList names, NameOrder::Digits digits)
{
    const NameOrder order(digits);
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return order(a, b); });
    return names;
}

struct Case {
    NameOrder::Digits digits;
    QStringList names;
    QStringList expected;
};

// By value, 9 comes before 10. As text, "app 10" comes before "App 9", because the character 1
// sorts before 9. "Émile" stands before "eve" since m precedes v; the accent does not decide.
const Case cases[] = {
    { NameOrder::Digits::byValue, { "Report 10.pdf", "report 9.pdf", "report 1.pdf" },
      { "report 1.pdf", "report 9.pdf", "Report 10.pdf" } },
    { NameOrder::Digits::byValue, { "file10", "File2", "file1", "file 3" }, { "file 3", "file1", "File2", "file10" } },
    { NameOrder::Digits::byValue, { "zebra", "Émile", "eve", "Apple", "banana" },
      { "Apple", "banana", "Émile", "eve", "zebra" } },
    { NameOrder::Digits::asText, { "App 9", "app 10", "Zed", "émile", "Apple" }, { "app 10", "App 9", "Apple", "émile", "Zed" } },
};

TEST(NameOrderTest, IgnoresCaseAndReadsNumbersUnderEveryLocale)
{
    QList<QLocale> locales = orderingLocales();
    locales.append(QLocale(QLocale::German, QLocale::Germany));
    for (const QLocale& locale : locales) {
        // Set before sorted() builds its NameOrder, and destroyed at the end of each pass, before
        // the next locale's object is made.
        const ScopedDefaultLocale scoped(locale);
        for (const Case& c : cases)
            EXPECT_EQ(sorted(c.names, c.digits), c.expected) << locale.name().toStdString();
        // Names that differ only in case are equal, so a stable sort keeps them where they were.
        for (const NameOrder::Digits digits : { NameOrder::Digits::byValue, NameOrder::Digits::asText })
            EXPECT_EQ(NameOrder(digits).compare(u"Same 2", u"same 2"), 0) << locale.name().toStdString();
    }
}

} // namespace
