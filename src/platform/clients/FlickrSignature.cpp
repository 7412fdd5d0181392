/*
 * Signs a set of arguments and turns them into a query string. The overload taking a method adds
 * the call's own arguments and passes on to the other, which signs the raw values first and
 * percent-encodes them afterwards.
 */
#include "platform/clients/FlickrSignature.h"

#include <QCryptographicHash>
#include <QUrl>

namespace clients {

QString flickrSignature(const QString& sharedSecret, const FlickrArguments& arguments)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The secret goes in first and no separators are added: secret "s" with b=2 and a=1 hashes
    // "sa1b2".
    md5.addData(sharedSecret.toUtf8());
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        md5.addData(it.key().toUtf8());
        md5.addData(it.value().toUtf8());
    }
    return QString::fromLatin1(md5.result().toHex());
}

QString flickrSignedQuery(const FlickrArguments& arguments, const QString& sharedSecret)
{
    FlickrArguments all = arguments;
    // The signature is computed before the insert, so it does not cover itself. The arguments
    // passed in must not already hold "api_sig".
    all.insert(QStringLiteral("api_sig"), flickrSignature(sharedSecret, all));

    // Everything but the unreserved characters is escaped, so a value holding '&', '=', '+'
    // or '#' reaches the service as it was signed.
    QString query;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(it.key()));
        query += QLatin1Char('=');
        query += QString::fromLatin1(QUrl::toPercentEncoding(it.value()));
    }
    return query;
}

QString flickrSignedQuery(const QString& method, const FlickrArguments& arguments, const QString& apiKey,
                          const QString& sharedSecret)
{
    FlickrArguments all = arguments;
    // insert() replaces a caller's entry of the same name.
    all.insert(QStringLiteral("method"), method);
    all.insert(QStringLiteral("api_key"), apiKey);
    return flickrSignedQuery(all, sharedSecret);
}

} // namespace clients
