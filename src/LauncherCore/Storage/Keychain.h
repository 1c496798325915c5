#pragma once

#include "LauncherCore/Storage/KeychainError.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The AI providers' API keys in the Secret Service keyring, one item per account under the
// service "com.vantrel.launcher.ai". There is no fallback store: without a keyring, writes fail.
namespace Keychain {

inline constexpr auto service = "com.vantrel.launcher.ai";

// Replaces the item in place; an empty secret removes it.
std::expected<void, KeychainError> set(const QString& secret, const QString& account);
std::optional<QString> get(const QString& account);
void remove(const QString& account);

// Whether the account holds a non-empty key, answered from memory once known, so that asking
// which providers are configured does not wait on the keyring after the first look.
bool hasKey(const QString& account);
// Looks the accounts up ahead of time. Keyring calls always run on the GUI thread; from another
// thread they wait for it, so the GUI thread must never wait on such a caller.
void warmCache(const QStringList& accounts);
void forgetCache();

} // namespace Keychain
