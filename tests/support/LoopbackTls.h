#pragma once
// A TLS configuration for a test server on 127.0.0.1: a certificate made by openssl for this
// run, with its key, kept in `folder`.
#include "support/HttpTestServer.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <optional>

namespace testsupport {

// None, with the reason on standard error, when openssl cannot make it.
std::optional<QSslConfiguration> makeLoopbackTls(const QString& folder);

// Starts `server` speaking HTTPS with such a configuration and gives the certificate it shows;
// false when it cannot be made or cannot listen.
bool startLoopbackHttps(const QString& folder, HttpTestServer::Handler handler, std::unique_ptr<HttpTestServer>& server,
                        QSslCertificate& certificate);

} // namespace testsupport
