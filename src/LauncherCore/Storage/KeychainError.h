#pragma once

#include <QString>

#include <cstdint>

// A failed keyring operation. `status` is the keyring layer's error code; the description is its
// message, never the secret.
struct KeychainError {
    std::int32_t status = 0;
    QString message;

    QString description() const
    {
        return message.isEmpty() ? QStringLiteral("Keyring error %1").arg(status) : message;
    }
};
