#pragma once

#include <QString>

// The AI feature's own failures, each with the text the user sees where they acted.
class AIError {
public:
    enum class Case { missingKey, http, refused, badResponse, cutOff, notEventStream };

    static AIError missingKey(const QString& providerName);
    // Status 0 marks an error event inside an otherwise successful stream, or a model list
    // that did not come back as an HTTP response.
    static AIError http(int status, const QString& message);
    static AIError refused();
    static AIError badResponse();
    // The body ended before the dialect said the answer was whole.
    static AIError cutOff();
    // A successful status whose body held no events: its content type and the start of its text.
    static AIError notEventStream(const QString& contentType, const QString& body);

    Case kind() const { return m_case; }
    const QString& providerName() const { return m_text; } // missingKey
    int status() const { return m_status; }                // http
    const QString& message() const { return m_text; }      // http; the body for notEventStream
    const QString& contentType() const { return m_detail; } // notEventStream

    QString description() const;

    bool operator==(const AIError&) const = default;

private:
    AIError(Case kind, int status, QString text, QString detail = {})
        : m_case(kind), m_status(status), m_text(std::move(text)), m_detail(std::move(detail))
    {
    }

    Case m_case;
    int m_status = 0;
    QString m_text;
    QString m_detail;
};
