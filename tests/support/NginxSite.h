#pragma once
// A real nginx on loopback serving a small site from a folder of its own: plain HTTP and HTTPS
// (a certificate made by openssl for 127.0.0.1), a location behind basic authentication, a
// location that answers slowly, and an access log that the tests read to see what reached the
// server and how it was answered. It stops when it goes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace testsupport {

class NginxSite {
public:
    // What the access log holds for one request.
    struct Hit {
        QByteArray method;
        QByteArray target;
        int status = 0;
        // The Authorization header as sent, "-" when there was none.
        QByteArray authorization;
    };

    // Every path under `/private/` asks for `user` and `password`; every path under `/slow/`
    // trickles its body out a few bytes a second.
    NginxSite(const QString& user, const QString& password);
    ~NginxSite();
    NginxSite(const NginxSite&) = delete;
    NginxSite& operator=(const NginxSite&) = delete;

    // False, with the reason in error(), when nginx could not be set up or did not start.
    bool isRunning() const;
    QString error() const;

    // Serves `bytes` at `path` ("/a/b.jpg") on both ports.
    void addFile(const QString& path, const QByteArray& bytes);
    QUrl http(const QString& pathAndQuery) const;
    QUrl https(const QString& pathAndQuery) const;
    // The certificate the HTTPS port shows, in PEM.
    QString certificatePath() const;

    QList<Hit> hits() const;
    QList<Hit> hitsFor(const QByteArray& target) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
