#include "LauncherCore/Storage/Keychain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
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

// The Secret Service backend completes its calls on the GUI thread's main context, so a job run
// from another thread races with its own completion. Every job therefore runs on the GUI thread;
// a caller elsewhere waits for it (and must not be waited on by the GUI thread meanwhile).
template <class Body>
void onGuiThread(Body body)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        body();
        return;
    }
    QMetaObject::invokeMethod(app, body, Qt::BlockingQueuedConnection);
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

void removeNow(const QString& account);

std::expected<void, KeychainError> setNow(const QString& secret, const QString& account)
{
    if (secret.isEmpty()) {
        removeNow(account);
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

std::optional<QString> getNow(const QString& account)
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

void removeNow(const QString& account)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(service));
    job.setKey(account);
    runToCompletion(job);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        remember(account, false);
}

} // namespace

std::expected<void, KeychainError> set(const QString& secret, const QString& account)
{
    std::expected<void, KeychainError> result;
    onGuiThread([&] { result = setNow(secret, account); });
    return result;
}

std::optional<QString> get(const QString& account)
{
    std::optional<QString> result;
    onGuiThread([&] { result = getNow(account); });
    return result;
}

void remove(const QString& account)
{
    onGuiThread([&] { removeNow(account); });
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
