/*
 * Looks up a currency conversion for the typed text after a pause and keeps the last successful
 * answer. lookUp() notes the text as pending, waits out the debounce, then asks the converter;
 * answered() tells the listener to fetch the result through answer(). A generation number ties
 * each delayed step to the lookup that began it.
 */
#include "LauncherCore/Launcher/CurrencyLookup.h"

#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherLimits.h"
#include "LauncherCore/Support/WhenReady.h"

CurrencyLookup::CurrencyLookup(LauncherClock& clock, CurrencyConverter& converter, QObject* parent)
    : QObject(parent), m_clock(clock), m_converter(converter)
{
}

CurrencyLookup::~CurrencyLookup()
{
    // A lookup still in flight has nobody to answer.
    m_request.cancel();
}

std::optional<CurrencyLookup::Answer> CurrencyLookup::answer(const QString& trimmedQuery) const
{
    if (m_answer && m_answer->query == trimmedQuery)
        return m_answer;
    return std::nullopt;
}

void CurrencyLookup::lookUp(const QString& trimmedQuery, double amount, const QString& from, const QString& to)
{
    // Rebuilds that happen while the same text is being looked up (file results, a finished
    // scan) leave that lookup alone.
    if (m_pendingQuery == trimmedQuery)
        return;
    // Cancelling alone does not stop a pause already scheduled, so both callbacks compare this
    // number and give up once a newer lookup has raised it.
    const quint64 generation = ++m_generation;
    m_pendingQuery = trimmedQuery;
    m_request.cancel();
    m_clock.schedule(LauncherLimits::currencyDebounce, this, [this, generation, trimmedQuery, amount, from, to] {
        if (generation != m_generation)
            return;
        QFuture<CurrencyConverter::Result> request = m_converter.convert(amount, from, to);
        m_request = request;
        whenReady(request, this, [this, generation, trimmedQuery, amount, from, to](const CurrencyConverter::Result& result) {
            if (generation != m_generation)
                return;
            // Cleared on failure too, so the same text can be tried again by a later call.
            m_pendingQuery.reset();
            if (!result)
                return;
            m_answer = Answer { trimmedQuery, amount, from, to, *result };
            emit answered(trimmedQuery);
        });
    });
}
