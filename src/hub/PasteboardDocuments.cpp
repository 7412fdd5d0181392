/*
 * Maps clipboard types to file extensions and document names through one fixed table, searched by
 * type when pasting and by extension when a document is made. The chosen kind and the raw bytes
 * then go to addNewDocument().
 */
#include "hub/PasteboardDocuments.h"

#include <array>

namespace PasteboardDocuments {
namespace {

// Plain character pointers let the table be constexpr; kindOf() makes the QStrings when a row is
// chosen.
struct KindRow {
    const char* type;
    const char* ext;
};

// The order decides what a clipboard offering several kinds becomes.
constexpr std::array kKinds{
    KindRow{"public.png", "png"},
    KindRow{"public.jpeg", "jpg"},
    KindRow{"public.jpg", "jpg"},
    KindRow{"public.gif", "gif"},
    KindRow{"com.apple.quicktime-movie", "mov"},
    KindRow{"com.adobe.pdf", "pdf"},
    KindRow{"com.microsoft.powerpoint.ppt", "ppt"},
    KindRow{"com.microsoft.word.doc", "doc"},
    KindRow{"com.microsoft.excel.xls", "xls"},
    KindRow{"public.utf8-plain-text", "txt"},
};

// Named by the extension alone: PDF and office documents are "New Image" as well.
QString nameForExt(const QString& ext)
{
    if (ext == u"mov")
        return QStringLiteral("New Movie");
    if (ext == u"txt")
        return QStringLiteral("New Text Document");
    return QStringLiteral("New Image");
}

PasteboardKind kindOf(const KindRow& row)
{
    const QString ext = QString::fromLatin1(row.ext);
    return PasteboardKind{QString::fromLatin1(row.type), ext, nameForExt(ext)};
}

} // namespace

std::optional<PasteboardKind> kindToPaste(const QStringList& offered)
{
    // Walks the table, not the offered list, so the clipboard's own order has no effect.
    for (const KindRow& row : kKinds)
        if (offered.contains(QLatin1String(row.type)))
            return kindOf(row);
    return std::nullopt;
}

// The match is exact: "jpg" is found, "JPG" or ".jpg" is not. Two rows make "jpg" and the first is
// returned, with the type "public.jpeg"; name and extension are the same for both.
std::optional<PasteboardKind> kindForExt(const QString& ext)
{
    for (const KindRow& row : kKinds)
        if (ext == QLatin1String(row.ext))
            return kindOf(row);
    return std::nullopt;
}

std::expected<Attachment*, LibraryCopyError> addPastedDocument(store::ManagedObjectContext& context,
                                                               const PasteboardKind& kind, const QByteArray& bytes,
                                                               Folder* folder)
{
    return addNewDocument(context, NewDocument{kind.name, kind.ext, bytes, std::nullopt}, folder);
}

} // namespace PasteboardDocuments
