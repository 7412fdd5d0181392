/*
 * Makes a short-lived self-signed certificate with the openssl tool, starts an HttpTestServer that
 * shows it, and lets this process trust it for a while. startLoopbackHttps() hands back the
 * certificate, which a test can give to TrustedCertificate so that its clients accept the server.
 */
#include "support/LoopbackTls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>

namespace testsupport {

std::optional<QSslConfiguration> makeLoopbackTls(const QString& folder, const QStringList& hostNames)
{
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QString alternativeNames = QStringLiteral("subjectAltName=IP:127.0.0.1");
    for (const QString& name : hostNames)
        alternativeNames += QStringLiteral(",DNS:") + name;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                   "-subj", "/CN=127.0.0.1", "-addext", alternativeNames, "-keyout", key, "-out", cert});
    // A missing openssl, a run over 30 seconds, a crash and an error code all end here.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        std::fprintf(stderr, "openssl could not make a certificate for 127.0.0.1\n");
        return std::nullopt;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
    QFile keyFile(key);
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the certificate made for 127.0.0.1 cannot be read\n");
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    // The key type must match the "ec" asked of openssl above.
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
    return tls;
}

bool startLoopbackHttps(const QString& folder, HttpTestServer::Handler handler, std::unique_ptr<HttpTestServer>& server,
                        QSslCertificate& certificate)
{
    const std::optional<QSslConfiguration> tls = makeLoopbackTls(folder);
    if (!tls)
        return false;
    certificate = tls->localCertificate();
    server = std::make_unique<HttpTestServer>(std::move(handler), *tls);
    // The server's constructor reports no failure; a port of 0 is the sign that it is not
    // listening.
    return server->port() != 0;
}

TrustedCertificate::TrustedCertificate(const QSslCertificate& certificate)
    : m_before(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_before;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

// Puts back the whole saved configuration, so other changes made meanwhile are lost, and nested
// objects must end in reverse order.
TrustedCertificate::~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_before); }

} // namespace testsupport
