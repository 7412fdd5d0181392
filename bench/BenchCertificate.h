#pragma once
// The benchmarks' own services speak HTTPS with a certificate made for the run: the client
// programs trust it beside the system's authorities, and verify their peers all the same.
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace bench {

// Trusts the certificate in the file the variable names; true also when the variable is unset
// (nothing to add), false when the file holds no certificate.
inline bool trustCertificateFrom(const char* variable)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        return true;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(tls);
    return true;
}

} // namespace bench
