#pragma once
// What tells a POST of the share's own forms from one another site makes a visitor's browser
// send. Every form the share prints posts to an address that carries a token made for this run
// of the server; a POST is taken only with that token and only when the browser does not say
// it comes from another site. Both are read from the request's head, so a forged POST is
// refused before a byte of its body is read, let alone stored.
#include <QByteArray>
#include <QString>

namespace httpserver {
struct HTTPRequest;
}

namespace FormGuard {

// A new token: 128 bits from the system's cryptographic source, as hex.
QByteArray newToken();

// Where the share's forms post: the page's own address with the token in its query.
QString formAction(const QByteArray& token);

// The request target carries exactly this token.
bool carriesToken(const QString& target, const QByteArray& token);

// The request's Origin, or without one its Referer, names the host the request was sent to
// (its Host header). A request that carries neither passes: only browsers send them, and a
// browser always sends Origin on a form post; the token still has to be right.
bool comesFromTheShare(const httpserver::HTTPRequest& request);

} // namespace FormGuard
