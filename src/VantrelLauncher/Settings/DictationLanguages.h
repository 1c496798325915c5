#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The recognition languages offered by the Dictation tab and the onboarding window.
class DictationLanguages {
public:
    // The fourteen locale identifiers always offered, in the order shown.
    static const QStringList& fixed();
    // The fixed list, with `current` first when it is none of them. Read afresh on every call.
    static QStringList all(const QLocale& current = QLocale());
    // The name shown for a locale identifier, e.g. "German (Germany)"; the identifier itself
    // when it names no known language.
    static QString label(const QString& identifier);
};
