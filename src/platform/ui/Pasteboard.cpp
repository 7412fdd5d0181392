/*
 * Translates between type identifiers and MIME types and moves bytes to and from Qt's clipboard.
 * Writing goes through setItems, which checks every representation before handing a single
 * QMimeData over; reading asks the clipboard afresh, so nothing is cached here. The kTypes table
 * serves both directions, and the lookups stop at the first match, so its order matters.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>
#include <array>
#include <memory>

namespace ui {
namespace {

struct TypePair {
    const char* identifier;
    const char* mime;
};

const auto kUtf8TextType = QStringLiteral("public.utf8-plain-text");
const auto kUtf8TextMime = QStringLiteral("text/plain;charset=utf-8");
const auto kPrivatePrefix = QStringLiteral("application/x-");

// The first MIME type of an identifier is the one it is written under; a MIME type listed
// twice reads back as its first identifier.
constexpr std::array kTypes{
    TypePair{"com.apple.quicktime-movie", "video/quicktime"},
    TypePair{"public.jpeg", "image/jpeg"},
    TypePair{"public.gif", "image/gif"},
    TypePair{"public.png", "image/png"},
    TypePair{"com.adobe.pdf", "application/pdf"},
    TypePair{"com.microsoft.powerpoint.ppt", "application/vnd.ms-powerpoint"},
    TypePair{"com.microsoft.word.doc", "application/msword"},
    TypePair{"com.microsoft.excel.xls", "application/vnd.ms-excel"},
    TypePair{"public.utf8-plain-text", "text/plain;charset=utf-8"},
    TypePair{"public.utf8-plain-text", "text/plain"},
};

// Accepts printable ASCII without spaces, semicolons or commas, which separate parameters and list
// entries in MIME notation. So "image/png" passes, while "text/plain;charset=utf-8" is refused as
// a caller's type.
bool isValidType(const QString& type)
{
    if (type.trimmed().isEmpty())
        return false;
    for (QChar c : type)
        if (c.isSpace() || c == u';' || c == u',' || c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode returns a lazy result; turning it into a QString is what runs the conversion and sets
    // the error flag. The text itself isn't needed.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QClipboard* clipboard()
{
    Q_ASSERT_X(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), "Pasteboard",
               "the clipboard needs a GUI application");
    return QGuiApplication::clipboard();
}

} // namespace

Pasteboard& Pasteboard::generalPasteboard()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

QString Pasteboard::mimeTypeForPasteboardType(const QString& pasteboardType)
{
    // "public.jpeg" becomes "image/jpeg" here; below, "image/webp" passes unchanged and "note"
    // becomes "application/x-note".
    for (const TypePair& t : kTypes)
        if (pasteboardType == QLatin1String(t.identifier))
            return QLatin1String(t.mime);
    if (pasteboardType.contains(u'/'))
        return pasteboardType;
    return kPrivatePrefix + pasteboardType;
}

QString Pasteboard::pasteboardTypeForMimeType(const QString& mimeType)
{
    // The lower-case copy is only for comparing, so "Image/PNG" finds public.png. What is returned
    // below keeps its own case: "application/x-Note" gives "Note". The bare prefix with nothing
    // after it comes back whole rather than as an empty type.
    const QString mime = mimeType.toLower();
    for (const TypePair& t : kTypes)
        if (mime == QLatin1String(t.mime))
            return QLatin1String(t.identifier);
    if (mime.startsWith(kPrivatePrefix) && mimeType.size() > kPrivatePrefix.size())
        return mimeType.mid(kPrivatePrefix.size());
    return mimeType;
}

std::expected<void, PasteboardError> Pasteboard::setDataForPasteboardType(const QByteArray& data,
                                                                          const QString& pasteboardType)
{
    return setItems({PasteboardRepresentation{pasteboardType, data}});
}

std::expected<void, PasteboardError> Pasteboard::setItems(const QList<PasteboardRepresentation>& representations)
{
    // Held by unique_ptr so that an error return frees the half-filled data with the clipboard
    // untouched; release at the end passes ownership to the clipboard.
    auto mimeData = std::make_unique<QMimeData>();
    for (const PasteboardRepresentation& r : representations) {
        if (!isValidType(r.type))
            return std::unexpected(PasteboardError::InvalidType);
        if (r.type == kUtf8TextType) {
            if (!isUtf8(r.data))
                return std::unexpected(PasteboardError::NotUtf8Text);
            // Offers the text as plain text, while setData below adds the caller's exact bytes
            // under the type's own MIME name.
            mimeData->setText(QString::fromUtf8(r.data));
        }
        mimeData->setData(mimeTypeForPasteboardType(r.type), r.data);
    }
    clipboard()->setMimeData(mimeData.release());
    return {};
}

// The result can be dropped: the type is a valid constant, and toUtf8 always yields valid UTF-8.
void Pasteboard::setString(const QString& string)
{
    (void)setItems({PasteboardRepresentation{kUtf8TextType, string.toUtf8()}});
}

QByteArray Pasteboard::dataForPasteboardType(const QString& pasteboardType) const
{
    const QMimeData* mimeData = clipboard()->mimeData();
    if (!mimeData)
        return QByteArray();
    const QString mime = mimeTypeForPasteboardType(pasteboardType);
    // The exact format is tried first, so bytes stored by setItems come back unchanged; the text
    // fallback re-encodes what the clipboard holds.
    if (mimeData->hasFormat(mime))
        return mimeData->data(mime);
    if (pasteboardType == kUtf8TextType && mimeData->hasText())
        return mimeData->text().toUtf8();
    return QByteArray();
}

QString Pasteboard::string() const
{
    const QMimeData* mimeData = clipboard()->mimeData();
    return mimeData && mimeData->hasText() ? mimeData->text() : QString();
}

QStringList Pasteboard::pasteboardTypes() const
{
    QStringList types;
    if (const QMimeData* mimeData = clipboard()->mimeData())
        for (const QString& format : mimeData->formats()) {
            const QString type = pasteboardTypeForMimeType(format);
            // Text offered both with and without a charset maps to a single identifier, which is
            // listed once.
            if (!types.contains(type))
                types << type;
        }
    return types;
}

} // namespace ui
