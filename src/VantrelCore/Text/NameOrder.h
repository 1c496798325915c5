#pragma once

#include <QCollator>
#include <QStringView>

// Names in the order a file browser lists them: case ignored, runs of digits compared by value
// ("report 9.pdf" before "Report 10.pdf"), letters by the rules of the current locale. Under the
// C locale, a common default of containers and minimal installs, Qt compares code units instead,
// so that order is taken from a locale with real collation rules.
class NameOrder {
public:
    // `asText` compares digits as plain characters ("App 10" before "App 9").
    enum class Digits { byValue, asText };

    explicit NameOrder(Digits digits = Digits::byValue);

    // Negative when `a` comes first, zero when the two names are equal in this order.
    int compare(QStringView a, QStringView b) const { return m_collator.compare(a, b); }
    bool operator()(QStringView a, QStringView b) const { return compare(a, b) < 0; }

private:
    QCollator m_collator;
};
