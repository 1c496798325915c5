/*
 * Builds the failures around the AI feature's own errors and words each kind for the user. The
 * factories set the kind and, for transport and unsendable headers, the text that description()
 * shows or inserts. An AIError comes in through the header's converting constructor instead, and
 * its own wording is passed on.
 */
#include "LauncherCore/AI/AIClientError.h"

AIClientError AIClientError::transport(const QString& description)
{
    return AIClientError(Kind::transport, description);
}

AIClientError AIClientError::timedOut()
{
    return AIClientError(Kind::timedOut, {});
}

AIClientError AIClientError::invalidURL()
{
    return AIClientError(Kind::invalidURL, {});
}

AIClientError AIClientError::unsendableHeader(const QString& name)
{
    return AIClientError(Kind::unsendableHeader, name);
}

AIClientError AIClientError::decoding()
{
    return AIClientError(Kind::decoding, {});
}

QString AIClientError::description() const
{
    switch (m_kind) {
    case Kind::ai:
        // Kind::ai is set only by the constructor that also fills m_error, so the optional holds a
        // value here.
        return m_error->description();
    case Kind::transport:
        return m_text;
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::invalidURL:
        return QStringLiteral("The provider's address isn't a valid http or https URL.");
    case Kind::unsendableHeader:
        return QStringLiteral("The request's %1 header holds a line break or another control character, so it was "
                              "not sent. Check the API key in Settings → AI.")
            .arg(m_text);
    case Kind::decoding:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    }
    return {};
}
