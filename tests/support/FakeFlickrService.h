#pragma once
// A Flickr REST service on 127.0.0.1 for tests: it checks the signature of every call, answers
// the sign-in calls, fails or drops the connection when told to, and keeps a log of the calls.
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <memory>

namespace testsupport {

class FakeFlickrService {
public:
    struct User {
        QString nsid;
        QString username;
        QString fullname;
    };
    struct Request {
        QString method;                  // the "method" argument, empty when absent
        QMap<QString, QString> arguments; // every argument of the query, api_sig included
    };
    enum class Failure {
        InvalidToken, // stat="fail" with err 98, whatever the call
        ServerError,  // HTTP 500 with no Flickr answer
        Drop,         // the connection closes part-way through an answer: a network error
    };

    FakeFlickrService(const QString& apiKey, const QString& sharedSecret);
    ~FakeFlickrService();
    FakeFlickrService(const FakeFlickrService&) = delete;
    FakeFlickrService& operator=(const FakeFlickrService&) = delete;

    // Listens on a free loopback port; false when no port could be had.
    [[nodiscard]] bool start();
    QUrl restAddress() const; // http://127.0.0.1:<port>/services/rest/
    QUrl authAddress() const; // http://127.0.0.1:<port>/services/auth/

    // flickr.auth.getToken with this frob answers this token and user; the token becomes known.
    void addFrob(const QString& frob, const QString& token, const User& user);
    // flickr.auth.checkToken with this token answers ok with the user.
    void addToken(const QString& token, const User& user);
    void removeToken(const QString& token);

    // The next requests fail in the order the failures were queued, one failure per request.
    void failNext(Failure failure);

    // Every request that reached the service, signed or not, in order.
    QList<Request> requests() const;
    int requestCount(const QString& method) const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
