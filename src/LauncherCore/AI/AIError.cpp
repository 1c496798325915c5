/*
 * Builds the AI feature's own failures and words them for the user. All cases share one status and
 * two strings, whose meaning depends on the case, so the factories and description() must agree on
 * what each slot holds.
 */
#include "LauncherCore/AI/AIError.h"

AIError AIError::missingKey(const QString& providerName)
{
    return AIError(Case::missingKey, 0, providerName);
}

AIError AIError::http(int status, const QString& message)
{
    return AIError(Case::http, status, message);
}

AIError AIError::refused()
{
    return AIError(Case::refused, 0, {});
}

AIError AIError::badResponse()
{
    return AIError(Case::badResponse, 0, {});
}

AIError AIError::cutOff()
{
    return AIError(Case::cutOff, 0, {});
}

AIError AIError::notEventStream(const QString& contentType, const QString& body)
{
    // The body goes into m_text, where message() reads it, and the content type into m_detail: the
    // reverse of this function's parameter order.
    return AIError(Case::notEventStream, 0, body, contentType);
}

QString AIError::description() const
{
    switch (m_case) {
    case Case::missingKey:
        return QStringLiteral("Add your ") + m_text + QStringLiteral(" API key in Settings → AI.");
    case Case::http:
        // Without a message the status stands inside a sentence; otherwise it follows the message,
        // so "Overloaded" with 529 reads "Overloaded (529)".
        if (m_text.isEmpty())
            return QStringLiteral("The provider returned an error (%1).").arg(m_status);
        // Concatenated, not arg(): a message may itself contain "%1".
        return m_text + QStringLiteral(" (") + QString::number(m_status) + QLatin1Char(')');
    case Case::refused:
        return QStringLiteral("The model declined this request.");
    case Case::badResponse:
        return QStringLiteral("The provider sent a response Vantrel couldn't read.");
    case Case::cutOff:
        return QStringLiteral("The answer was cut off before the provider finished it.");
    case Case::notEventStream:
    {
        const QString what = m_detail.isEmpty() ? QStringLiteral("a body without a content type") : m_detail;
        const QString text = QStringLiteral("The provider sent ") + what + QStringLiteral(" instead of a streamed answer");
        // The sentence ends in a full stop only when no body text follows the colon.
        return m_text.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + m_text;
    }
    }
    return {};
}
