#pragma once
// The metadata of a help file, read from its inner files /#WINDOWS, /#STRINGS and /#SYSTEM.
// Every count, offset and length in them comes from the file: a read that would leave the bytes
// of its inner file is refused, and only the field it was for stays unknown.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct ChmMetadata {
    std::optional<QString> title;
    std::optional<QString> homePath;
    std::optional<QString> tocPath;
    std::optional<QString> indexPath;
    // The charset the strings were decoded with last: the file's language code page once its
    // language record was read; null for a language without one.
    QString encodingName;
    // False when the file has no /#SYSTEM: the fields hold only what /#WINDOWS gave.
    bool systemRead = false;
};

namespace chm {

// The bytes of an inner file by its path, none when the file has no such object.
using ContentProvider = std::function<std::optional<QByteArray>(const QString& path)>;

// The Windows code page name of a language (LCID), null for a language not in the table.
QString LCIDtoEncodingName(quint32 lcid);

// `encodingName` decodes the strings until a language record names another; `exists` answers
// whether a path names an object (the contents and index named by a base name must exist).
// The home page is left as the file gives it: choosing one for a file without any is the
// document's business.
ChmMetadata readMetadata(const ContentProvider& content, const std::function<bool(const QString&)>& exists,
                         const QString& encodingName);

} // namespace chm
