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

AIClientError AIClientError::decoding()
{
    return AIClientError(Kind::decoding, {});
}

QString AIClientError::description() const
{
    switch (m_kind) {
    case Kind::ai:
        return m_error->description();
    case Kind::transport:
        return m_text;
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::invalidURL:
        return QStringLiteral("The provider's address isn't a valid http or https URL.");
    case Kind::decoding:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    }
    return {};
}
