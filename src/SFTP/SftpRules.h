#pragma once
// The SFTP browsers' rules, shared by the browser, the details screen and the folder picker:
// how an address text becomes the URL of a folder, the server path in it, how an entry's mode
// reads, and how rows compare under the four sort keys.
#include "remote/RemoteBackend.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace sftp {

// The folder URL an address text stands for: blanks and tabs at both ends ignored; a text
// without "://" gets "sftp://" in front; a scheme other than "sftp" (in any letter case), or an
// empty text, gives none. The text is plain: a "%" in it is a "%" in the name.
std::optional<QUrl> smartURLForString(const QString& text);
// The URL's path as the server takes it: escapes undone, no trailing "/", "/" for the top.
QString serverPath(const QUrl& url);
// The server path of an address text; none where smartURLForString gives none or no host.
std::optional<QString> serverPathOf(const QString& address);
// The host of an address text; empty where there is none.
QString hostOf(const QString& address);

// The address of a folder's parent, or none when nothing follows the host's "/" (the top). A text
// without "://" begins with its host.
std::optional<QString> parentAddress(const QString& folderAddress);
// Blanks and tabs at both ends removed, as typed addresses are read.
QString trimmedOfBlanks(const QString& text);

// The mode as `ls -l` begins a line: a type letter, nine permission letters and a blank;
// "???????????" without one.
QString permissionText(std::optional<quint32> mode);

// The modification time a row shows, in the user's short date and time; empty without one
// and for the ".." row.
QString dateText(const remote::Entry& entry);

// The folder test of every SFTP screen: attributes present and the directory bit set.
bool isDirectory(quint32 attributeFlags, quint32 mode);

int sftpCompareName(const remote::Entry& a, const remote::Entry& b);
int sftpCompareType(const remote::Entry& a, const remote::Entry& b);
int sftpCompareSize(const remote::Entry& a, const remote::Entry& b);
// Newest first; the ".." row, dated as late as can be, leads.
int sftpCompareDate(const remote::Entry& a, const remote::Entry& b);

} // namespace sftp
