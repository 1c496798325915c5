#pragma once

#include "LauncherCore/Storage/KeychainError.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

// The AI providers' API keys in the Secret Service keyring, one item per account under the
// service "com.vantrel.launcher.ai". There is no fallback store: without a keyring, writes fail.
//
// Every operation returns at once: the keyring answers later and `done` then runs on the thread
// of `context` (not at all once `context` is gone; with no context, on the GUI thread). Nothing
// ever waits for the Secret Service, and no event loop is run while it answers, so a keyring
// that is slow to unlock cannot hold up the program.
namespace Keychain {

inline constexpr auto service = "com.vantrel.launcher.ai";
// Test processes that run side by side on one keyring name a service of their own here, so that
// a key one of them stores is never a configured provider to another.
inline constexpr auto serviceVariable = "VANTREL_KEYRING_SERVICE";
// `service`, unless the environment names another.
QString serviceName();

// The key, or none when the account holds none or it cannot be read.
using ReadDone = std::function<void(std::optional<QString> secret)>;
using WriteDone = std::function<void(std::expected<void, KeychainError> written)>;

void read(const QString& account, const QObject* context, ReadDone done);
// Replaces the item in place; an empty secret removes it.
void write(const QString& secret, const QString& account, const QObject* context, WriteDone done);
void erase(const QString& account, const QObject* context = nullptr, WriteDone done = {});

// Whether the account holds a non-empty key, answered from memory. An account not looked up
// yet counts as holding none until the look-up it starts has answered; `Notifier::changed`
// tells when what is known changes.
bool hasKey(const QString& account);
// Looks the accounts up ahead of time.
void warmCache(const QStringList& accounts);
void forgetCache();

class Notifier : public QObject {
    Q_OBJECT
signals:
    // What is known about some account's key changed (a look-up answered, a write or removal
    // went through).
    void changed();
};
// Lives on the GUI thread; its signal is emitted there.
Notifier& notifier();

} // namespace Keychain
