#pragma once
// What the system does with a document is decided by its extension alone. Each question
// lower-cases the extension (full Unicode lower-casing) and compares it exactly, so "PDF" and
// "pdf" agree while ".pdf" or " pdf" match nothing.
#include "platform/graphics/Image.h"

#include <QColor>
#include <QString>

namespace MyStringsExp {

bool canEditExt(const QString& ext);
bool canPreviewExt(const QString& ext);
bool canPlayExt(const QString& ext);
bool canPreviewOrPlayExt(const QString& ext);
bool canUploadToGDocs(const QString& ext);
// The documents the print panel can draw: pictures, PDF and plain or rich text.
bool canPrintExt(const QString& ext);
// The pictures the library draws itself (thumbnails, the image viewer, OCR, PDF) and the sound
// and video the movie player takes; compared exactly, so "JPG" or "MOV" is neither.
bool isImageExt(const QString& ext);
bool isMediaExt(const QString& ext);

// The name of the list icon's image resource ("image", "pdf_large", ... "generic_large").
QString getImageNameForExt(const QString& ext);
// That icon, as the current device's lookup finds it.
graphics::Image getImageForExt(const QString& ext);
// Audio and video take the current second text colour of the network screens' theme, read
// at each call; the other kinds have fixed colours; anything unknown is white.
QColor getColorForExt(const QString& ext);
// "application/octet-stream" for extensions the table does not know.
QString getMIMETypeForExtension(const QString& ext);

// How many extensions each table holds; the tables themselves stay private.
struct FileTypeTableSizes {
    int edit = 0;
    int preview = 0;
    int play = 0;
    int previewOrPlay = 0;
    int uploadToGDocs = 0;
    int icon = 0;
    int colour = 0;
    int mime = 0;
};
FileTypeTableSizes fileTypeTableSizes();

} // namespace MyStringsExp
