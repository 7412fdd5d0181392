#pragma once
// The reader of a listing's multistatus reply, fed piece by piece as the body arrives, so a
// listing of many thousands of entries is never held whole.
#include "remote/RemoteBackend.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace WebDavMultistatus {

// The entry a response's href names in the folder whose readable path is `folderPath`
// ("/dav/docs/"): its last segment decoded once, a folder's with its final "/". None for the
// folder itself and for names that cannot stand for an entry of the folder (empty, ".", "..",
// a "/" or a NUL inside, bytes that are no UTF-8). An href with a scheme and host counts by
// its path.
std::optional<QString> entryName(const QString& href, const QString& folderPath);

class Reader {
public:
    explicit Reader(const QString& folderPath);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // false once the body is known not to be a well-formed document.
    bool feed(const QByteArray& piece);
    // The entries of the whole body in the server's order, or none when it was not a
    // well-formed multistatus document (an empty body included).
    std::optional<QList<remote::Entry>> finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace WebDavMultistatus
