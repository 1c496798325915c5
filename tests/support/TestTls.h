#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// The TLS identity of the loopback servers: a certificate for 127.0.0.1, made with openssl at
// first use and kept in a file for the process's life (peer tools such as curl read it there).
// The certificate is null when openssl could not make it.
struct TestTlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString certificatePath;
};
const TestTlsIdentity& testTlsIdentity();

// While it lives, the process's default TLS configuration trusts the test identity (or another
// process's, given its certificate), as a system would trust a provider's certificate; the
// configuration before it comes back after.
class TrustTestTlsIdentity {
public:
    explicit TrustTestTlsIdentity(const QSslCertificate& certificate = testTlsIdentity().certificate);
    ~TrustTestTlsIdentity();
    TrustTestTlsIdentity(const TrustTestTlsIdentity&) = delete;
    TrustTestTlsIdentity& operator=(const TrustTestTlsIdentity&) = delete;

private:
    QSslConfiguration m_before;
};
