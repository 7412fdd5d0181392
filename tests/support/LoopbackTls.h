#pragma once
// A TLS configuration for a test server on 127.0.0.1: a certificate made by openssl for this
// run, with its key, kept in `folder` (cert.pem, key.pem).
#include "support/HttpTestServer.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace testsupport {

// None, with the reason on standard error, when openssl cannot make it. The certificate is for
// 127.0.0.1 and for each of `hostNames` ("static.example.test", or "*.static.example.test" for
// the names one level below), the names a test's host map sends to the server
// (foundation::setHostOverrideForTesting).
std::optional<QSslConfiguration> makeLoopbackTls(const QString& folder, const QStringList& hostNames = {});

// Starts `server` speaking HTTPS with such a configuration and gives the certificate it shows;
// false when it cannot be made or cannot listen.
bool startLoopbackHttps(const QString& folder, HttpTestServer::Handler handler, std::unique_ptr<HttpTestServer>& server,
                        QSslCertificate& certificate);

// While it lives, this process's connections trust the certificate (as an authority of its own)
// besides the system's: the default TLS configuration gets it, and gets back what it was after.
// Peers are verified all the same.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QSslCertificate& certificate);
    ~TrustedCertificate();
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

private:
    QSslConfiguration m_before;
};

} // namespace testsupport
