#include "sharing/FormGuard.h"

#include "platform/httpserver/HTTPConnection.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace FormGuard {

namespace {

const QString tokenKey = QStringLiteral("form");

// Host and port of an address as a browser writes it in Origin, Referer or (after "http://")
// Host; nothing for any address that is not plain http (the share speaks nothing else),
// "null" included. Only a Referer has a path.
std::optional<std::pair<QString, int>> authorityOf(const QUrl& url, bool withPath = false)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || (!withPath && !url.path().isEmpty()))
        return std::nullopt;
    return std::pair{url.host().toLower(), url.port(80)};
}

// Compared by their digests: how long the comparison takes tells nothing of the token.
bool sameToken(const QByteArray& a, const QByteArray& b)
{
    return QCryptographicHash::hash(a, QCryptographicHash::Sha256) == QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

} // namespace

QByteArray newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QString formAction(const QByteArray& token)
{
    return QStringLiteral("/?%1=%2").arg(tokenKey, QString::fromLatin1(token));
}

bool carriesToken(const QString& target, const QByteArray& token)
{
    if (token.isEmpty())
        return false;
    const QUrlQuery query(QUrl(target).query());
    const QStringList given = query.allQueryItemValues(tokenKey, QUrl::FullyEncoded);
    return given.size() == 1 && sameToken(given.front().toLatin1(), token);
}

bool comesFromTheShare(const httpserver::HTTPRequest& request)
{
    QByteArray claimed = request.header("Origin");
    const bool isReferer = claimed.isNull();
    if (isReferer)
        claimed = request.header("Referer");
    if (claimed.isNull())
        return true;
    const QByteArray host = request.header("Host");
    const auto from = authorityOf(QUrl(QString::fromLatin1(claimed), QUrl::StrictMode), isReferer);
    const auto to = authorityOf(QUrl(QStringLiteral("http://") + QString::fromLatin1(host), QUrl::StrictMode));
    return !host.isEmpty() && from && to && *from == *to;
}

} // namespace FormGuard
