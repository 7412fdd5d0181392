#pragma once
// A web-mail site over HTTPS on 127.0.0.1, for tests: a sign-in form that sets a session cookie,
// and mail pages under "/mail/" that need the cookie (without it they redirect to the sign-in)
// and link each attachment three ways, one link a 14-pixel row from the page's top: as the mail
// site does ("/mail/?view=att&id=.."), the same query outside the mail pages, and a form that
// asks for the attachment's address. Attachments come with a length, in chunks without one, or
// stalled half-way; or as an error status.
#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QPoint>
#include <QSslCertificate>
#include <QString>
#include <memory>

namespace testsupport {

class FakeWebMail {
public:
    enum class Body { WithLength, Chunked, Stalled };
    struct Attachment {
        QByteArray bytes;
        Body body = Body::WithLength;
        int status = 200;
    };
    enum class Link { Mail, Outside, Form };

    static const QString kUser;
    static const QString kPassword;

    FakeWebMail();
    ~FakeWebMail();
    FakeWebMail(const FakeWebMail&) = delete;
    FakeWebMail& operator=(const FakeWebMail&) = delete;

    // Makes the certificate and listens; false, with the reason on standard error, when it cannot.
    bool start();
    // "127.0.0.1:<port>".
    QString host() const;
    QSslCertificate certificate() const;

    // Listed on the mail page in the order added; its id is its number from 0.
    void addAttachment(const Attachment& attachment);
    // Where the link sits in the page, in its CSS pixels.
    static QPoint linkAt(int attachment, Link link);
    // The mail site's own address of an attachment.
    QString attachmentPath(int attachment) const;

    QList<HttpTestServer::Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
