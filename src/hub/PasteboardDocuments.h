#pragma once
// New documents from what the clipboard holds. Of the kinds it may offer, the first in a fixed
// order wins: pictures before movies before PDF and office documents, and text only when
// nothing else is there. The bytes go into the library as they are.
#include "core/LibraryCopies.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace store {
class ManagedObjectContext;
}
class Attachment;
class Folder;

struct PasteboardKind {
    QString type; // the pasteboard's type identifier
    QString ext;
    QString name; // the new document's name
};

namespace PasteboardDocuments {

// The kind to take of those `offered`, by the order above; none when no kind is offered.
std::optional<PasteboardKind> kindToPaste(const QStringList& offered);

// The kind that makes documents of extension `ext`; none for an extension no kind makes.
std::optional<PasteboardKind> kindForExt(const QString& ext);

// A new document of `folder` (nullptr: the root) holding `bytes` under the kind's name and
// extension. Saved; on failure neither a record nor a file is left, and no other document's
// file is touched.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> addPastedDocument(store::ManagedObjectContext& context,
                                                                             const PasteboardKind& kind,
                                                                             const QByteArray& bytes, Folder* folder);

} // namespace PasteboardDocuments
