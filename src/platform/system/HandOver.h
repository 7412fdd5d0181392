#pragma once
// What another program hands Tessadrive (a path, a file:// URL, a td:// URL, a web link),
// turned into the URL the application delegate opens. Files are first copied into the
// library's Inbox, where a document sent with "Open In" arrives; the delegate then only ever
// moves files out of its own Inbox.
#include <QString>
#include <QUrl>
#include <expected>

namespace sys {

struct HandOverError {
    QString message;
};

// `argument` as given on a command line, relative paths against `workingDirectory`.
[[nodiscard]] std::expected<QUrl, HandOverError> handOver(const QString& argument, const QString& workingDirectory);

// True for a file URL naming a plain file directly inside the Inbox (links resolved), the
// only files the delegate takes into the library.
bool isInboxFileURL(const QUrl& url);

} // namespace sys
