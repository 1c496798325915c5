/*
 * Sends one GET to the address service and hands the checked answer to a callback. fetch() returns
 * at once; when the reply finishes, its status and a bounded part of its body go through parse(),
 * which needs no network or object.
 */
#include "Platform/Devices/PublicAddress.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// An address is a few dozen bytes; anything longer is not one.
constexpr qint64 bodyLimit = 256;
} // namespace

PublicAddress::PublicAddress(QUrl service, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_timeout(timeout)
    , m_network(new QNetworkAccessManager(this))
{
}

PublicAddress::~PublicAddress() = default;

std::optional<QString> PublicAddress::parse(int httpStatus, const QByteArray& body)
{
    if (httpStatus < 200 || httpStatus > 299 || body.size() > bodyLimit)
        return std::nullopt;
    const QString text = QString::fromUtf8(body).trimmed();
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(text) || address.isNull())
        return std::nullopt;
    // Returns Qt's own spelling of the address, not the service's text.
    return address.toString();
}

void PublicAddress::fetch(std::function<void(std::optional<QString>)> done)
{
    QNetworkRequest request(m_service);
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // With this object as context, destroying it drops the connection, and `done` is then not
    // called.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // One byte past the limit is enough for parse() to see that the body is too long: 257 is
        // refused, 256 is not.
        const QByteArray body = reply->read(bodyLimit + 1);
        done(reply->error() == QNetworkReply::NoError ? parse(status, body) : std::nullopt);
    });
}
