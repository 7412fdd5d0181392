#pragma once
// The web translation service over HTTPS on 127.0.0.1, for tests. Its certificate is made
// when it starts (self-signed, by openssl) and is trusted only by clients that are handed it.
// It takes a request only in the exact form the program sends (POST, the path, the query's
// key, source and target in this order, the method-override header, a form body of one
// percent-encoded "q"); anything else gets 400 and is noted with why. It answers what the test
// queued, else the phrase translated as "<target>:<phrase>"; and it can hold its answers back
// until the test lets them go, to be slow without a clock.
#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

class FakeTranslationService {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    explicit FakeTranslationService(QString apiKey);
    ~FakeTranslationService();
    FakeTranslationService(const FakeTranslationService&) = delete;
    FakeTranslationService& operator=(const FakeTranslationService&) = delete;

    // Makes the certificate and listens; false, with the reason on standard error, when it cannot.
    [[nodiscard]] bool start();
    QString address() const; // https://127.0.0.1:<port>
    QList<QSslCertificate> certificates() const;

    // The next well-formed requests get these, in order.
    void queueAnswer(Answer answer);
    // A 200 reply carrying `translatedText` as the JSON string it is given.
    static QByteArray replyBody(const QString& translatedText);

    // While held, requests wait unanswered (in order) until release().
    void hold();
    void release();

    QList<HttpTestServer::Request> requests() const;
    // The phrase of every well-formed request, percent-decoded, in order of arrival.
    QStringList phrases() const;
    // Why each refused request was refused.
    QStringList refusals() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
