#include "LauncherCore/Storage/Keychain.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace Keychain {
namespace {

QMutex cacheMutex;
QHash<QString, bool>& cache()
{
    static QHash<QString, bool> entries;
    return entries;
}

void remember(const QString& account, bool holdsKey)
{
    QMutexLocker lock(&cacheMutex);
    cache().insert(account, holdsKey);
}

// QtKeychain jobs are asynchronous; callers of this layer want an answer, so wait in a local loop.
void runToCompletion(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

std::expected<void, KeychainError> set(const QString& secret, const QString& account)
{
    if (secret.isEmpty()) {
        remove(account);
        return {};
    }
    QKeychain::WritePasswordJob job(QString::fromLatin1(service));
    job.setKey(account);
    job.setBinaryData(secret.toUtf8());
    runToCompletion(job);
    if (job.error() != QKeychain::NoError)
        return std::unexpected(KeychainError { static_cast<std::int32_t>(job.error()), job.errorString() });
    remember(account, true);
    return {};
}

std::optional<QString> get(const QString& account)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(service));
    job.setKey(account);
    runToCompletion(job);
    if (job.error() != QKeychain::NoError) {
        if (job.error() == QKeychain::EntryNotFound)
            remember(account, false);
        return std::nullopt;
    }
    const QByteArray data = job.binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString secret = decoder.decode(data);
    if (decoder.hasError()) {
        remember(account, false);
        return std::nullopt;
    }
    remember(account, !secret.isEmpty());
    return secret;
}

void remove(const QString& account)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(service));
    job.setKey(account);
    runToCompletion(job);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        remember(account, false);
}

bool hasKey(const QString& account)
{
    {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(account);
        if (it != cache().constEnd())
            return it.value();
    }
    const std::optional<QString> secret = get(account);
    return secret && !secret->isEmpty();
}

void warmCache(const QStringList& accounts)
{
    for (const QString& account : accounts)
        get(account);
}

void forgetCache()
{
    QMutexLocker lock(&cacheMutex);
    cache().clear();
}

} // namespace Keychain
