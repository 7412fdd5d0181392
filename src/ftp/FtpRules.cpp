/*
 * Turns address texts into a host, port and path, and entries into the texts and orders the
 * browser shows. An address is escaped in the account's encoding, parsed as a URL, then unescaped
 * with that same encoding, so both steps must be given the same value. Parent addresses, dates and
 * comparisons are passed on to the SFTP rules.
 */
#include "ftp/FtpRules.h"

#include "SFTP/FTPListing.h"
#include "SFTP/SftpRules.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/TextEncoding.h"

namespace ftp {

quint32 getCurrentEncoding(quint32 accountEncoding)
{
    return accountEncoding == FtpDefaultEncoding ? foundation::UTF8StringEncoding : accountEncoding;
}

// Expects plain text: a "%" is escaped too, so "50%" becomes "50%25" and text that is already
// escaped would be escaped twice. The excluded characters keep path, port, login and IPv6 host
// separators readable to QUrl, while "#" and "?" are escaped and stay part of the path. Empty when
// the encoding can't express the text.
std::optional<QString> percentEscapesStringUsingCurrentEncoding(const QString& text, quint32 encoding)
{
    const auto bytes = foundation::encodeText(text, getCurrentEncoding(encoding));
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toPercentEncoding(QByteArrayLiteral("/:@[]")));
}

std::optional<QUrl> smartURLForString(const QString& text, quint32 encoding)
{
    const QString trimmed = sftp::trimmedOfBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype separator = trimmed.indexOf(QLatin1String("://"));
    // A missing scheme is accepted and taken as FTP; any other, such as "ftps", is refused.
    if (separator >= 0 && QStringView(trimmed).left(separator).compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::optional<QString> escaped =
        percentEscapesStringUsingCurrentEncoding(separator >= 0 ? trimmed.mid(separator + 3) : trimmed, encoding);
    if (!escaped)
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("ftp://") + escaped->toLatin1(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<FtpLocation> locationOf(const QString& address, quint32 encoding)
{
    const std::optional<QUrl> url = smartURLForString(address, encoding);
    if (!url)
        return std::nullopt;
    // The escapes stand for bytes of the account's encoding, which QUrl would read as UTF-8.
    const QByteArray pathBytes = QByteArray::fromPercentEncoding(url->path(QUrl::FullyEncoded).toLatin1());
    const auto path = foundation::decodeText(pathBytes, getCurrentEncoding(encoding));
    if (!path)
        return std::nullopt;
    const int port = url->port(21);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    // Only host, port and path are carried over, so a login written in the address is dropped
    // here.
    FtpLocation location{url->host(), quint16(port), path->isEmpty() ? QStringLiteral("/") : *path};
    if (!location.path.startsWith(QLatin1Char('/')))
        location.path.prepend(QLatin1Char('/'));
    return location;
}

// Empty parts vanish, so "/a/" and "b//c" give "/a/b/c", and a trailing slash is lost. ".." is not
// resolved.
QString joinedPath(const QString& folder, const QString& path)
{
    const QStringList parts = (folder + QLatin1Char('/') + path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

std::optional<QString> parentAddress(const QString& folderAddress) { return sftp::parentAddress(folderAddress); }

bool canGoUpLevel(const QString& folderAddress) { return parentAddress(folderAddress).has_value(); }

QString permissionText(std::optional<quint32> permissions, int type)
{
    if (!permissions)
        return sftp::permissionText(std::nullopt);
    // Rebuilds a Unix mode: type 4 with 0755 gives 040755, a folder.
    return sftp::permissionText((*permissions & 07777) | (quint32(type) << 12));
}

QString dateText(const remote::Entry& entry) { return sftp::dateText(entry); }

namespace {

bool isRegularFile(const remote::Entry& entry)
{
    // A known mode outranks the folder flag, so a symbolic link (0120000) is not a regular file.
    return entry.mode ? (*entry.mode & 0170000) == 0100000 : !entry.isFolder();
}

} // namespace

QString rowSizeText(const remote::Entry& entry)
{
    // Tested before the kind, so a folder without a length shows "?" rather than "-".
    if (entry.contentLength.isEmpty())
        return QStringLiteral("?");
    if (!isRegularFile(entry))
        return QStringLiteral("-");
    return MyStringsExp::_stringForFileSize(quint64(entry.size()));
}

QString detailsSizeText(const remote::Entry& entry)
{
    if (entry.contentLength.isEmpty())
        return QStringLiteral("?");
    if (!isRegularFile(entry))
        return QStringLiteral("-");
    return Bytes::prettyBytes(entry.size());
}

// The SFTP browser's orders are these: the name, the extension, the size and the date (newest
// first), each made total by the name and then the exact letters.
int ftpCompareName(const remote::Entry& a, const remote::Entry& b) { return sftp::sftpCompareName(a, b); }
int ftpCompareType(const remote::Entry& a, const remote::Entry& b) { return sftp::sftpCompareType(a, b); }
int ftpCompareSize(const remote::Entry& a, const remote::Entry& b) { return sftp::sftpCompareSize(a, b); }
int ftpCompareDate(const remote::Entry& a, const remote::Entry& b) { return sftp::sftpCompareDate(a, b); }

} // namespace ftp
