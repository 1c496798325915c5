#pragma once

#include "LauncherCore/AI/AIError.h"

#include <QString>

#include <optional>

// Why a request of the AI client failed: one of the feature's own errors, or a failure around it
// (the transport, a provider address that is no URL, a header that cannot be sent, a model list
// that does not decode).
class AIClientError {
public:
    enum class Kind { ai, transport, timedOut, invalidURL, unsendableHeader, decoding };

    AIClientError(const AIError& error) : m_kind(Kind::ai), m_error(error) {} // NOLINT: an AIError is one

    static AIClientError transport(const QString& description);
    static AIClientError timedOut();
    static AIClientError invalidURL();
    // Names the header, never its value: that is usually the key.
    static AIClientError unsendableHeader(const QString& name);
    static AIClientError decoding();

    Kind kind() const { return m_kind; }
    const std::optional<AIError>& aiError() const { return m_error; }

    QString description() const;

    bool operator==(const AIClientError&) const = default;

private:
    AIClientError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    std::optional<AIError> m_error;
    QString m_text;
};
