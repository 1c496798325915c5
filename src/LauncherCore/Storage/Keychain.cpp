/*
 * Reads, writes and removes secrets through QtKeychain jobs without blocking, and remembers in
 * memory whether an account holds one. The public calls move to the application's thread, start a
 * job there and pass its answer to the caller's context through deliver. Conclusive answers also
 * go through remember, which updates the cache and signals notifier() when the known state
 * changes. hasKey answers from that cache and warmCache fills it; cacheMutex guards both the cache
 * and the set of look-ups under way.
 */
#include "LauncherCore/Storage/Keychain.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include <qt6keychain/keychain.h>

namespace Keychain {
namespace {

QMutex cacheMutex;
QHash<QString, bool>& cache()
{
    static QHash<QString, bool> entries;
    return entries;
}
// Accounts whose look-up for the cache is on the way, so asking again does not start another.
QSet<QString>& lookingUp()
{
    static QSet<QString> accounts;
    return accounts;
}

void remember(const QString& account, bool holdsKey)
{
    bool changed = false;
    {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(account);
        // A first answer counts as a change even when it is false; repeating a known answer stays
        // silent.
        changed = it == cache().constEnd() || it.value() != holdsKey;
        cache().insert(account, holdsKey);
    }
    // Emitted after the lock is released, because a directly connected slot may call hasKey, which
    // takes the same non-recursive mutex.
    if (changed)
        emit notifier().changed();
}

// The Secret Service backend completes its calls on the GUI thread's main context, so every job
// is started there; a request from another thread is handed over.
void onGuiThread(std::function<void()> body)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to hand over to, so the body runs on the
    // caller's.
    if (!app || QThread::currentThread() == app->thread()) {
        body();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(body), Qt::QueuedConnection);
}

// Runs `answer` on the context's thread, unless the context has gone meanwhile.
void deliver(const QObject* context, std::function<void()> answer)
{
    if (!context) {
        answer();
        return;
    }
    const QPointer<QObject> guard(const_cast<QObject*>(context));
    if (QThread::currentThread() == context->thread()) {
        answer();
        return;
    }
    QMetaObject::invokeMethod(const_cast<QObject*>(context), [guard, answer = std::move(answer)] {
        if (guard)
            answer();
    }, Qt::QueuedConnection);
}

// Starts the job and hands it to `finished` once it has answered; the job deletes itself after.
template <class Job>
void start(Job* job, std::function<void(Job&)> finished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished = std::move(finished)](QKeychain::Job* done) {
        // The signal carries only the base class; the sender is the very job connected here, so
        // the cast restores its real type.
        finished(*static_cast<Job*>(done));
    });
    job->start();
}

} // namespace

QString serviceName()
{
    // Worked out once and kept, so changing the environment variable after the first call has no
    // effect.
    static const QString name = [] {
        const QString chosen = qEnvironmentVariable(serviceVariable);
        return chosen.isEmpty() ? QString::fromLatin1(service) : chosen;
    }();
    return name;
}

namespace {

void readNow(const QString& account, std::function<void(std::optional<QString>)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(account);
    start<QKeychain::ReadPasswordJob>(job, [account, done = std::move(done)](QKeychain::ReadPasswordJob& job) {
        if (job.error() != QKeychain::NoError) {
            // Only a definite "not found" is remembered. Other errors, such as a denied request,
            // say nothing about the account, so earlier knowledge stays.
            if (job.error() == QKeychain::EntryNotFound)
                remember(account, false);
            done(std::nullopt);
            return;
        }
        const QByteArray data = job.binaryData();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString secret = decoder.decode(data);
        // Bytes that are not valid UTF-8 count as no key, both for the caller and in the cache.
        if (decoder.hasError()) {
            remember(account, false);
            done(std::nullopt);
            return;
        }
        remember(account, !secret.isEmpty());
        done(secret);
    });
}

void eraseNow(const QString& account, std::function<void(std::expected<void, KeychainError>)> done)
{
    auto* job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(account);
    start<QKeychain::DeletePasswordJob>(job, [account, done = std::move(done)](QKeychain::DeletePasswordJob& job) {
        // A missing entry counts as success, so removing a key twice succeeds both times.
        if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) {
            remember(account, false);
            done({});
            return;
        }
        done(std::unexpected(KeychainError { static_cast<std::int32_t>(job.error()), job.errorString() }));
    });
}

void writeNow(const QString& secret, const QString& account, std::function<void(std::expected<void, KeychainError>)> done)
{
    if (secret.isEmpty()) {
        eraseNow(account, std::move(done));
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(account);
    job->setBinaryData(secret.toUtf8());
    start<QKeychain::WritePasswordJob>(job, [account, done = std::move(done)](QKeychain::WritePasswordJob& job) {
        if (job.error() != QKeychain::NoError) {
            done(std::unexpected(KeychainError { static_cast<std::int32_t>(job.error()), job.errorString() }));
            return;
        }
        // Empty secrets took the removal path above, so true here keeps to the meaning "holds a
        // non-empty key".
        remember(account, true);
        done({});
    });
}

} // namespace

Notifier& notifier()
{
    static Notifier* instance = [] {
        auto* created = new Notifier;
        // The first caller may be on another thread, so the object is moved to the application's.
        // It is never deleted and so stays usable during static destruction.
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *instance;
}

void read(const QString& account, const QObject* context, ReadDone done)
{
    const QPointer<QObject> guard(const_cast<QObject*>(context));
    // A null guard alone cannot tell a caller that gave no context from one whose context has been
    // destroyed; this flag can.
    const bool hasContext = context != nullptr;
    onGuiThread([account, guard, hasContext, done = std::move(done)] {
        readNow(account, [guard, hasContext, done](std::optional<QString> secret) {
            if (hasContext && !guard)
                return;
            if (done)
                deliver(guard, [done, secret] { done(secret); });
        });
    });
}

void write(const QString& secret, const QString& account, const QObject* context, WriteDone done)
{
    const QPointer<QObject> guard(const_cast<QObject*>(context));
    const bool hasContext = context != nullptr;
    onGuiThread([secret, account, guard, hasContext, done = std::move(done)] {
        writeNow(secret, account, [guard, hasContext, done](std::expected<void, KeychainError> written) {
            if (hasContext && !guard)
                return;
            if (done)
                deliver(guard, [done, written] { done(written); });
        });
    });
}

void erase(const QString& account, const QObject* context, WriteDone done)
{
    write(QString(), account, context, std::move(done));
}

bool hasKey(const QString& account)
{
    {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(account);
        if (it != cache().constEnd())
            return it.value();
    }
    // The block above has released the lock by now; warmCache takes the same mutex and would
    // deadlock otherwise.
    warmCache({ account });
    return false;
}

void warmCache(const QStringList& accounts)
{
    for (const QString& account : accounts) {
        {
            QMutexLocker lock(&cacheMutex);
            // Checking and marking happen under one lock, so two threads asking about the same
            // account start a single look-up.
            if (lookingUp().contains(account))
                continue;
            lookingUp().insert(account);
        }
        // The secret is ignored: readNow has already remembered what it learned before this runs.
        // After an inconclusive error nothing is cached, and removing the mark lets the next
        // hasKey try again.
        read(account, nullptr, [account](const std::optional<QString>&) {
            QMutexLocker lock(&cacheMutex);
            lookingUp().remove(account);
        });
    }
}

void forgetCache()
{
    // Look-ups under way keep their marks and fill the cache again when they answer.
    QMutexLocker lock(&cacheMutex);
    cache().clear();
}

} // namespace Keychain
