#pragma once
// The FTP browsers' rules: how an address text becomes the server, port and folder a request
// goes to, how names are escaped in the account's encoding, where a folder's parent is, how an
// entry's mode and date read, and how rows compare under the four sort keys.
#include "remote/RemoteBackend.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace ftp {

// The encoding of command lines and URL escapes: the account's, Mac OS Roman read as UTF-8
// (the listing's names are UTF-8 where they can be in that case).
quint32 getCurrentEncoding(quint32 accountEncoding);

// Every character that is not an unreserved letter of a URL or one of the address's own
// delimiters ("/", ":", "@", "[", "]") as the percent-escaped bytes of the encoding; none when
// the encoding cannot hold a character of the text. A "%" in the text is a letter of a name.
std::optional<QString> percentEscapesStringUsingCurrentEncoding(const QString& text, quint32 encoding);

// The URL an address text stands for: blanks and tabs at both ends ignored; a text without
// "://" gets "ftp://" in front; a scheme other than "ftp" (in any letter case), an empty text,
// a text the encoding cannot hold or no host gives none.
std::optional<QUrl> smartURLForString(const QString& text, quint32 encoding);

// Where a request goes: always read from the parsed address, never by cutting the typed text.
struct FtpLocation {
    QString host;
    quint16 port = 21;
    // Below the login folder, as plain text: "/" for the login folder itself, a folder's ending
    // in "/".
    QString path;
};
std::optional<FtpLocation> locationOf(const QString& address, quint32 encoding);

// The path of a location joined to the login folder as a file-system path: one "/" between
// the parts, none doubled or trailing ("/" and "/pub/docs/" give "/pub/docs", "/home/user" and
// "/pub/" give "/home/user/pub").
QString joinedPath(const QString& folder, const QString& path);

// The parent folder's address of a folder's address, or none when the address names the
// login folder (nothing after the host's "/").
std::optional<QString> parentAddress(const QString& folderAddress);
bool canGoUpLevel(const QString& folderAddress);

// The mode as `ls -l` begins a line: a type letter, nine permission letters and a blank;
// "???????????" without a mode. `type` is the listing's kind number (4 folder, 8 file, 10 link).
QString permissionText(std::optional<quint32> permissions, int type);

// The modification time a row shows, in the user's short date and time; empty without one and
// for the ".." row.
QString dateText(const remote::Entry& entry);

// What the size line of a file's row and of its details reads: "?" when the server gave no size,
// "-" for what is not a regular file (a link, a device), else the size in the words of the file
// list (rows) or of the details screen. A line of the DOS form, which has no mode, names a
// regular file.
QString rowSizeText(const remote::Entry& entry);
QString detailsSizeText(const remote::Entry& entry);

int ftpCompareName(const remote::Entry& a, const remote::Entry& b);
int ftpCompareType(const remote::Entry& a, const remote::Entry& b);
int ftpCompareSize(const remote::Entry& a, const remote::Entry& b);
// Newest first, the ".." row before every other; rows without a date last.
int ftpCompareDate(const remote::Entry& a, const remote::Entry& b);

} // namespace ftp
