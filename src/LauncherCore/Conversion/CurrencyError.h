#pragma once

#include <QString>

// Why a currency conversion failed. The network layer's own failures keep its message.
struct CurrencyError {
    enum class Kind {
        network,             // no connection, refused, TLS... (`detail` holds the network message)
        timedOut,            // no complete answer within the transfer time-out
        cancelled,           // the caller cancelled the lookup
        badServerResponse,   // not an HTTP answer, or a status other than 200
        cannotParseResponse, // the rates lack the target currency, or its rate gives no finite amount
        decoding,            // the body is not JSON with a "rates" object of numbers
    };

    Kind kind = Kind::network;
    QString detail;

    QString description() const
    {
        switch (kind) {
        case Kind::network:
            return detail.isEmpty() ? QStringLiteral("The network connection failed.") : detail;
        case Kind::timedOut:
            return QStringLiteral("The request timed out.");
        case Kind::cancelled:
            return QStringLiteral("The request was cancelled.");
        case Kind::badServerResponse:
            return detail.isEmpty() ? QStringLiteral("The exchange-rate service sent a bad response.")
                                    : QStringLiteral("The exchange-rate service sent a bad response (%1).").arg(detail);
        case Kind::cannotParseResponse:
            return QStringLiteral("The exchange-rate service has no rate for %1.").arg(detail);
        case Kind::decoding:
            return QStringLiteral("The exchange-rate answer could not be read: %1").arg(detail);
        }
        return {};
    }
};
