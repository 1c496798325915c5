#include "VantrelCore/Text/NameOrder.h"

#include <QLocale>

namespace {

QLocale collationLocale()
{
    const QLocale current;
    // English collation is the common root order every other locale's rules build on.
    return current.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : current;
}

} // namespace

NameOrder::NameOrder(Digits digits) : m_collator(collationLocale())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(digits == Digits::byValue);
}
