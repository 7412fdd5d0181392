#pragma once
// Addresses as the WebDAV screens keep them (readable: "http://host/dav/My Docs/a#b.txt") and
// as they go on the wire. Every character of a name is the name's own, so each path segment
// is encoded whole: "#", "?", ";" and "%" too, or DELETE of "a#b.txt" would reach "a".
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace WebDavAddress {

// The URL a readable http or https address stands for: the scheme and the host and port kept
// (a user name or password in the address is dropped), each path segment percent-encoded in
// UTF-8 (everything but letters, digits, "-", ".", "_" and "~"), the "/" between segments
// kept. None when the text names no host of an http or https server.
std::optional<QUrl> encodedUrl(const QString& address);

// The path of a readable address as it stands ("/dav/My Docs/"), "/" when it has none; none
// when the text is no address with a scheme and a host.
std::optional<QString> readablePath(const QString& address);

// One percent-decoding of `text` read as UTF-8; none when the decoded bytes are no UTF-8.
std::optional<QString> percentDecoded(QStringView text);

} // namespace WebDavAddress
