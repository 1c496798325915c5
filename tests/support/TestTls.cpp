/*
 * Makes a self-signed certificate once per process and lets a scope object add it to the default
 * TLS configuration. The first call runs openssl and blocks until it ends or times out; later
 * calls return the same object.
 */
#include "support/TestTls.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int opensslTimeoutMs = 30'000;

} // namespace

const TestTlsIdentity& testTlsIdentity()
{
    // Declared before the identity because the lambda uses it; the folder is removed only at
    // process exit, so the certificate path stays usable until then.
    static QTemporaryDir dir;
    static const TestTlsIdentity identity = [] {
        const QString certificatePath = dir.filePath(QStringLiteral("cert.pem"));
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        keyPath, "-out", certificatePath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1" });
        openssl.waitForFinished(opensslTimeoutMs);
        QFile certificate(certificatePath);
        QFile key(keyPath);
        // A failed openssl run is noticed here, by its missing files.
        if (!dir.isValid() || !certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return TestTlsIdentity { QSslCertificate(), QSslKey(), QString() };
        return TestTlsIdentity { QSslCertificate(certificate.readAll()), QSslKey(key.readAll(), QSsl::Ec),
                                 certificatePath };
    }();
    return identity;
}

// New connections take up the default configuration, so create this before connecting. Nested
// instances must end in reverse order, since each puts back the copy it saved.
TrustTestTlsIdentity::TrustTestTlsIdentity(const QSslCertificate& certificate)
    : m_before(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_before;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustTestTlsIdentity::~TrustTestTlsIdentity()
{
    QSslConfiguration::setDefaultConfiguration(m_before);
}
