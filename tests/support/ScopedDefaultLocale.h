#pragma once

#include <QList>
#include <QLocale>

// Makes `locale` the current one for the scope, as if the process had started under it; the test
// default comes back at the end.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_saved); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale m_saved;
};

// Orders of names must hold under the C locale (what LANG=C.UTF-8 gives, the default of
// containers and minimal installs) as well as under a locale with its own rules.
inline QList<QLocale> orderingLocales()
{
    return { QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates) };
}
