/*
 * Turns readable addresses into URLs fit for the wire, and percent-encoded text back into readable
 * text. One splitter cuts an address into scheme, authority and path without decoding anything;
 * the encoder and the path reader both start from it, and only the encoder insists on http or
 * https. Malformed input yields no value rather than a guess.
 */
#include "WebDAV/WebDavAddress.h"

#include <QByteArray>
#include <QStringDecoder>

namespace WebDavAddress {

namespace {

struct Parts {
    QString scheme;
    QString authority; // without any user information
    QString path;
};

std::optional<Parts> split(const QString& address)
{
    const qsizetype colon = address.indexOf(QLatin1String("://"));
    if (colon <= 0)
        return std::nullopt;
    Parts parts;
    parts.scheme = address.left(colon).toLower();
    const qsizetype authorityStart = colon + 3;
    qsizetype slash = address.indexOf(QLatin1Char('/'), authorityStart);
    if (slash < 0)
        slash = address.size();
    parts.authority = address.mid(authorityStart, slash - authorityStart);
    const qsizetype at = parts.authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        parts.authority.remove(0, at + 1);
    parts.path = slash < address.size() ? address.mid(slash) : QStringLiteral("/");
    if (parts.authority.isEmpty())
        return std::nullopt;
    return parts;
}

} // namespace

std::optional<QUrl> encodedUrl(const QString& address)
{
    const std::optional<Parts> parts = split(address);
    if (!parts || (parts->scheme != QLatin1String("http") && parts->scheme != QLatin1String("https")))
        return std::nullopt;
    QUrl url;
    url.setScheme(parts->scheme);
    url.setAuthority(parts->authority, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    QByteArray path;
    // Empty segments are kept, so leading, doubled and trailing slashes survive: "/a#b/" splits
    // into "", "a#b", "" and becomes "/a%23b/".
    const QStringList segments = parts->path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            path += '/';
        path += segments[i].toUtf8().toPercentEncoding();
    }
    // Read back from its encoded form so that Qt keeps every escape as it stands.
    url = QUrl::fromEncoded(url.toEncoded() + path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> readablePath(const QString& address)
{
    const std::optional<Parts> parts = split(address);
    if (!parts)
        return std::nullopt;
    return parts->path;
}

std::optional<QString> percentDecoded(QStringView text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString runs the decoding, which must happen before hasError() is
    // asked. Stateless makes a sequence cut off at the end an error too.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace WebDavAddress
