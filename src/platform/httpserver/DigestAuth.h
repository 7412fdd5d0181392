#pragma once
// HTTP digest authentication (MD5, qop "auth") with server-issued nonces that expire and whose
// request counts must grow, so that a captured answer cannot be replayed; and basic
// authentication for connections that ask for it.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

namespace foundation {
class Clock;
}

namespace httpserver {

class DigestAuth {
public:
    enum class Result {
        Granted,
        Refused, // not an answer that was checked against a password: malformed, or a replay
        Stale,   // right, but for a nonce that is no longer ours
        Wrong,   // checked against the password (or the user) and wrong: a guess
    };
    using PasswordLookup = std::function<QString(const QString& user)>; // null: no such user

    explicit DigestAuth(foundation::Clock& clock);

    // The "WWW-Authenticate" value of a new challenge.
    QByteArray challenge(const QString& realm, bool stale);
    // Checks an "Authorization" header of a request.
    Result check(const QByteArray& authorization, const QByteArray& method, const QByteArray& target,
                 const QString& realm, const PasswordLookup& passwordForUser);

    static QByteArray basicChallenge(const QString& realm);
    static Result checkBasic(const QByteArray& authorization, const PasswordLookup& passwordForUser);

private:
    struct Nonce {
        QDateTime issued;
        quint64 lastCount = 0;
    };
    void dropExpired();

    foundation::Clock& clock_;
    QHash<QByteArray, Nonce> nonces_;
};

// The parameters of a "Digest a=b, c="d"" header, names in lower case; empty when it is not one.
QHash<QByteArray, QByteArray> digestParameters(const QByteArray& authorization);

} // namespace httpserver
