/*
 * Builds a document's file name, path and display name, and the short texts for dates, lengths,
 * kinds and sizes. A creation time, as a date or as stored milliseconds, ends up in
 * libraryFileNameForMSecs, so each route gives the same file name for the same moment, and the
 * path functions only put the documents folder in front. No state is kept between calls. The two
 * size formats differ in thresholds and decimals, so one can't replace the other.
 */
#include "core/MyStringsExpPaths.h"

#include "core/Entities.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace MyStringsExp {

namespace {

// printf's "%.0f" rounds ties to even, not away from zero: file names made by earlier
// versions and by the web server's own format depend on exactly that rounding.
QString printWholeSeconds(double seconds)
{
    // The format prints no decimal point, so the locale can't change the name; 64 characters are
    // ample for the 16 digits and sign that 64-bit milliseconds give once divided by 1000.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
    return QString::fromLatin1(buffer);
}

} // namespace

QString libraryFileNameForCreated(const std::optional<QDateTime>& created, const QString& ext)
{
    // An invalid date is treated like a missing one, so both give "0.pdf" for the extension "pdf".
    return libraryFileNameForMSecs(created && created->isValid() ? std::optional(created->toMSecsSinceEpoch()) : std::nullopt,
                                   ext);
}

QString libraryFileNameForMSecs(std::optional<qint64> createdMSecs, const QString& ext)
{
    // The division is done in floating point so that the rounding sees the fraction: 2500 ms gives
    // "2" and 3500 ms gives "4", where an integer division would give 2 and 3.
    const double seconds = createdMSecs ? double(*createdMSecs) / 1000.0 : 0.0;
    return printWholeSeconds(seconds) + QLatin1Char('.') + ext;
}

QString getFilePathForCreated(const std::optional<QDateTime>& created, const QString& ext)
{
    return foundation::documentsDirectory() + QLatin1Char('/') + libraryFileNameForCreated(created, ext);
}

QString getFileNameForName(const QString& name, const QString& ext)
{
    // Appending a path extension always adds the separator, so an empty extension leaves
    // "Report." just as the library file keeps its trailing dot.
    return name + QLatin1Char('.') + ext;
}

QString getFilePathForAttachment(const Attachment& attachment)
{
    return foundation::documentsDirectory() + QLatin1Char('/')
        + libraryFileNameForMSecs(attachment.createdMSecs(), attachment.ext());
}

QString tempOCRImagePath() { return foundation::temporaryDirectory() + QStringLiteral("/TempOCR.jpg"); }

QString getFileNameForAttachment(const Attachment& attachment)
{
    return getFileNameForName(attachment.name(), attachment.ext());
}

QString dateAsStringForDate(const QDateTime& date, const QString& type)
{
    QString text;
    if (date.isValid()) {
        // Converted before it is split, because the local time zone can move the moment to another
        // day.
        const QDateTime local = date.toLocalTime();
        const QDate day = local.date();
        const QTime time = local.time();
        // The pattern's "y" is the year of the era: 1 BC prints as 1, not -1.
        const int year = day.year() < 0 ? -day.year() : day.year();
        text = QString::asprintf("%d_%02d_%02d_%02dh%02dm%02ds", year, day.month(), day.day(), time.hour(),
                                 time.minute(), time.second());
    }
    return type + QLatin1Char('_') + text;
}

QString dateAsStringFor(const media::Asset& asset)
{
    QString kind;
    // A new asset type needs its own case here: there is no default, so kind would stay empty and
    // the name would lose its word.
    switch (asset.type()) {
    case media::AssetType::Photo:
        kind = QStringLiteral("Photo");
        break;
    case media::AssetType::Video:
        kind = QStringLiteral("Video");
        break;
    case media::AssetType::Unknown:
        kind = QStringLiteral("Unknown");
        break;
    }
    return dateAsStringForDate(asset.date(), foundation::localizedString(kind));
}

QString _stringForFileSize(quint64 size)
{
    // Both limits sit at a tenth of the next unit, which keeps the value passed on at 0.1 or more.
    // 104857 bytes is still "102.4 KB", while 104858 bytes passes the first limit and becomes "0.1
    // MB".
    if (size == 1)
        return QStringLiteral("1 byte");
    if (size < 1024)
        return QString::asprintf("%llu bytes", static_cast<unsigned long long>(size));
    const double d = double(size);
    if (d < 102.4 * 1024)
        return _stringForNumber(d / 1024, QStringLiteral("KB"));
    if (d < 102.4 * 1024 * 1024)
        return _stringForNumber(d / 1048576, QStringLiteral("MB"));
    return _stringForNumber(d / 1073741824, QStringLiteral("GB"));
}

QString _stringForNumber(double value, const QString& units)
{
    // Near a whole number the decimal is dropped, so no text ends in ".0": 1.95 gives "2 KB", 1.05
    // gives "1 KB" and 1.5 gives "1.5 KB".
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    if (fraction < 0.1 || fraction > 0.9)
        return QString::asprintf("%.0f ", std::round(value)) + units;
    return QString::asprintf("%.1f ", value) + units;
}

QString playingTimeText(double seconds)
{
    // The test comes before the cast because converting NaN or infinity to an integer is
    // undefined. Fractions are cut off, not rounded: 59.9 shows 00:59, and 3725 shows 1:02:05.
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 hours = s / 3600;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 rest = s % 60;
    if (hours > 0)
        return QString::asprintf("%lld:%.2lld:%.2lld", hours, minutes, rest);
    return QString::asprintf("%.2lld:%.2lld", minutes, rest);
}

QString mediaKindText(qint64 mediaType)
{
    // The whole value is compared, not single bits, so a value combining several kinds is Generic
    // unless it equals one of these constants.
    switch (mediaType) {
    case media::MPMediaTypeMusic: return foundation::localizedString(QStringLiteral("Music"));
    case media::MPMediaTypePodcast: return foundation::localizedString(QStringLiteral("Podcast"));
    case media::MPMediaTypeAudioBook: return foundation::localizedString(QStringLiteral("Book"));
    case media::MPMediaTypeAnyAudio: return foundation::localizedString(QStringLiteral("Audio"));
    default: return foundation::localizedString(QStringLiteral("Generic"));
    }
}

bool isDirectory(const QString& path)
{
    // QFileInfo follows links, so a link to a directory counts as a directory.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

PrettySize prettySize(const QString& path)
{
    // Directories are answered first because the system reports a size of its own for them. An
    // empty file also shows "-", since prettyBytes gives that for 0.
    if (isDirectory(path))
        return {QStringLiteral("-"), 0};
    const QFileInfo info(path);
    const qint64 count = !path.isEmpty() && info.exists() ? info.size() : 0;
    return {Bytes::prettyBytes(count), count};
}

} // namespace MyStringsExp

namespace Bytes {

QString prettyBytes(qint64 count)
{
    // Single precision on purpose: the texts of large counts (2.79 GB for three thousand
    // million bytes) come out of float arithmetic.
    float x = float(count);
    if (x < 1)
        return QStringLiteral("-");
    int i = 0;
    // Each step moves to the next unit, counted by i: 1536 becomes 1.5 with i = 1, hence "1.50
    // KB".
    while (x > 1024) {
        x /= 1024;
        ++i;
    }
    // Must stay ahead of the table lookup, which has six entries. Counts above 1024 PB get here,
    // and a qint64 can hold them.
    if (i > 5)
        return QStringLiteral("HUGE");
    static const char* const units[] = {"Bytes", "KB", "MB", "GB", "TB", "PB"};
    if (i == 0)
        return QString::asprintf("%d %s", int(x), units[0]);
    return QString::asprintf("%.2f %s", double(x), units[i]);
}

} // namespace Bytes
