#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// The computer's public address as an address-echo service sees it. Only a successful answer
// that is an IP address counts: an error page, a captive portal or garbage gives none.
class PublicAddress : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 8000 };
    static QUrl defaultService() { return QUrl(QStringLiteral("https://api.ipify.org")); }

    explicit PublicAddress(QUrl service = defaultService(), std::chrono::milliseconds timeout = defaultTimeout,
        QObject* parent = nullptr);
    ~PublicAddress() override;

    // Asks the service; `done` runs on this object's thread, with none on any failure.
    void fetch(std::function<void(std::optional<QString>)> done);

    static std::optional<QString> parse(int httpStatus, const QByteArray& body);

private:
    QUrl m_service;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager* m_network;
};
