#pragma once
// The general pasteboard over the desktop clipboard. Callers speak in the type identifiers the
// rest of the program uses ("public.jpeg", "public.utf8-plain-text"); the clipboard speaks MIME
// types, so every identifier maps to one MIME type and back. Main thread only: the clipboard
// belongs to the GUI application.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>

namespace ui {

// One form of the copied thing, under a type identifier.
struct PasteboardRepresentation {
    QString type;
    QByteArray data;
};

enum class PasteboardError {
    NotUtf8Text, // bytes under the UTF-8 text type that are not UTF-8
    InvalidType, // an empty type, or one with characters a MIME type cannot carry
};

class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    // Replaces the clipboard's contents with `data` under `pasteboardType`. Text under the UTF-8
    // text type is also offered as plain text, so other programs paste it; such text must be
    // UTF-8, or the clipboard is left as it was.
    [[nodiscard]] std::expected<void, PasteboardError> setDataForPasteboardType(const QByteArray& data,
                                                                              const QString& pasteboardType);
    // One clipboard entry offering every representation at once; the same rules as above.
    [[nodiscard]] std::expected<void, PasteboardError> setItems(const QList<PasteboardRepresentation>& representations);
    void setString(const QString& string);

    // A null array when the clipboard holds nothing of that type. The UTF-8 text type also reads
    // plain text another program put there.
    QByteArray dataForPasteboardType(const QString& pasteboardType) const;
    QString string() const;
    // The type identifiers the clipboard offers now.
    QStringList pasteboardTypes() const;

    // The one mapping both ways. An identifier of no known type travels as "application/x-"
    // followed by the identifier; a type that is already a MIME type (it has a slash) travels
    // as it is.
    static QString mimeTypeForPasteboardType(const QString& pasteboardType);
    static QString pasteboardTypeForMimeType(const QString& mimeType);

private:
    Pasteboard() = default;
};

} // namespace ui
