#pragma once

#include "LauncherCore/Storage/Keychain.h"

#include <QTest>

#include <memory>

// The keyring answers asynchronously; a test that only wants the answer waits for it here, with
// the event loop running. The program itself never waits like this.
namespace KeyringWait {

inline constexpr int timeoutMs = 30000;

inline std::optional<QString> get(const QString& account)
{
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    Keychain::read(account, nullptr, [answer](std::optional<QString> secret) { *answer = std::move(secret); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return std::nullopt;
    return **answer;
}

inline std::expected<void, KeychainError> set(const QString& secret, const QString& account)
{
    auto answer = std::make_shared<std::optional<std::expected<void, KeychainError>>>();
    Keychain::write(secret, account, nullptr, [answer](std::expected<void, KeychainError> written) { *answer = written; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return std::unexpected(KeychainError { -1, QStringLiteral("The keyring did not answer.") });
    return **answer;
}

inline void remove(const QString& account)
{
    (void)set(QString(), account);
}

} // namespace KeyringWait
