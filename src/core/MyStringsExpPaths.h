#pragma once
// Where a document's file lives, the names shown for it, and the size texts of the lists.
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

class Attachment;

namespace media {
class Asset;
}

namespace MyStringsExp {

// The library file name of a document: its creation time as whole seconds since 1970, a dot
// and its extension ("100.pdf"). A record without a creation date counts as 0 seconds; an
// empty extension leaves the trailing dot, as the web server names the same file.
QString libraryFileNameForCreated(const std::optional<QDateTime>& created, const QString& ext);
// The same from the time as the store keeps it: no date is made, so a scan over every record
// runs no local-time conversion.
QString libraryFileNameForMSecs(std::optional<qint64> createdMSecs, const QString& ext);
// The full path of that file in the library folder. The disk is not consulted: importers ask
// for it before they write the file.
QString getFilePathForCreated(const std::optional<QDateTime>& created, const QString& ext);
// The name shown to the user and given to mail attachments, uploads and archive entries.
QString getFileNameForName(const QString& name, const QString& ext);
// The same two for a document record.
QString getFilePathForAttachment(const Attachment& attachment);
// The image editor's selection for text recognition: TempOCR.jpg of the home's temporary folder,
// which the Google Docs browser sends. One at a time: each hand-off replaces it.
QString tempOCRImagePath();
QString getFileNameForAttachment(const Attachment& attachment);

// "<type>_<date>" for photos and videos, the date in the local time zone on the 24-hour clock
// ("New Image_2011_05_03_13h05m09s"). The kind is used as given; callers localise it where
// they want a localised word. An invalid date leaves the date part empty.
QString dateAsStringForDate(const QDateTime& date, const QString& type);
// The date name of a photo-library item: the localised "Photo", "Video" or "Unknown" and the
// item's date, without an extension.
QString dateAsStringFor(const media::Asset& asset);

// The size texts of the connectors' lists: the next unit from a tenth of it on, one decimal
// at most ("1 byte", "1023 bytes", "1.5 KB", "0.1 MB").
QString _stringForFileSize(quint64 size);
QString _stringForNumber(double value, const QString& units);
// A music item's length: "mm:ss", from an hour "h:mm:ss"; none or less than nothing is 00:00.
QString playingTimeText(double seconds);
// A music item's kind as a word: Music, Podcast, Book, Audio, else Generic.
QString mediaKindText(qint64 mediaType);

// True only when something exists at the path and it is a directory.
bool isDirectory(const QString& path);

struct PrettySize {
    QString text;
    qint64 count = 0;
};
// The size text and byte count of the file at the path; a directory or a missing file gives
// "-" and 0.
PrettySize prettySize(const QString& path);

} // namespace MyStringsExp

namespace Bytes {
// The size texts of the row cells and listings: divides by 1024 only above 1024 of the
// current unit and always shows two decimals past bytes ("1024 Bytes", "1.00 KB", "HUGE").
QString prettyBytes(qint64 count);
} // namespace Bytes
