/*
 * Reads one picture or video file into a record and answers questions about it through small
 * handle objects. readAssetRecord picks the type from the file name, then fills in identity, size,
 * date and place; Asset, AssetRepresentation and AssetsGroup answer from such records. Metadata is
 * therefore a snapshot of the moment of reading, while pictures and bytes come from the path on
 * request, so a file removed later gives a null photo or an error. Thumbnails are made on first
 * demand and kept in a cache reached through the record, with one mutex for making them and
 * another for access.
 */
#include "platform/media/Asset.h"

#include "platform/graphics/ImageOps.h"
#include "platform/media/AssetInternal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <mutex>
#include <exiv2/exiv2.hpp>

namespace media {

namespace detail {

namespace {

// The tablet's screen, the largest the screens are laid out for.
constexpr int kFullScreenSide = 1024;

// Adds up to three rationals, each worth a sixtieth of the one before: 48/1, 30/1, 36/1 gives 48 +
// 0.5 + 0.01 = 48.51. A single rational, such as an altitude, comes back undivided. A missing or
// empty tag gives nullopt.
std::optional<double> gpsValue(const Exiv2::ExifData& exif, const char* key, const char* refKey,
                               const char* negativeRef)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1)
        return std::nullopt;
    double value = 0;
    double scale = 1;
    for (long i = 0; i < std::min<long>(3, it->count()); ++i) {
        const auto r = it->toRational(i);
        // One zero denominator rejects the whole value, so a half-read coordinate is never
        // returned.
        if (r.second == 0)
            return std::nullopt;
        value += double(r.first) / double(r.second) / scale;
        scale *= 60;
    }
    // With a null refKey the sign is left to the caller. A missing reference tag leaves the value
    // positive.
    if (refKey) {
        const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
        if (ref != exif.end() && ref->toString().starts_with(negativeRef))
            value = -value;
    }
    return value;
}

// Only improves on what the record already holds: tags that are absent or do not parse leave its
// fields alone, and a date set before an exception stays.
void readExif(AssetRecord& record)
{
    initialiseExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(record.path).toStdString());
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        // In order of preference: the second tag is tried only when the first is missing or is no
        // valid date, such as one of all zeros.
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it == exif.end())
                continue;
            const QDateTime taken = QDateTime::fromString(QString::fromStdString(it->toString()).trimmed(),
                                                          QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            if (taken.isValid()) {
                record.date = taken;
                break;
            }
        }
        const auto latitude = gpsValue(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "S");
        const auto longitude = gpsValue(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", "W");
        // A place needs both coordinates; an altitude without them is dropped.
        if (latitude && longitude) {
            Location location{*latitude, *longitude, std::nullopt};
            if (auto altitude = gpsValue(exif, "Exif.GPSInfo.GPSAltitude", nullptr, nullptr)) {
                const auto ref = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"));
                // Reference 1 means below sea level.
                location.altitude = (ref != exif.end() && ref->toLong() == 1) ? -*altitude : *altitude;
            }
            record.location = location;
        }
    } catch (const std::exception&) {
        // Files exiv2 does not know (most videos) keep the file's own date and no place.
    }
}

// Scales until the shorter side fits, then cuts the middle out: 400x200 with side 100 becomes
// 200x100 and the cut starts at x = 50.
QImage centreSquare(const QImage& image, int side)
{
    if (image.isNull())
        return {};
    const QImage scaled = graphics::smoothlyScaled(image, QSize(side, side), Qt::KeepAspectRatioByExpanding);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

// The first frame of a video through ffmpeg, when it is installed.
QImage videoFrame(const QString& path)
{
    // Looked up once per process, so an ffmpeg installed later is noticed only after a restart.
    static const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString frame = dir.filePath(QStringLiteral("frame.png"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-ss"), QStringLiteral("0"), QStringLiteral("-i"), path,
                           QStringLiteral("-frames:v"), QStringLiteral("1"), frame});
    // Also false when ffmpeg could not start. The second wait lets the killed process end before
    // its QProcess is destroyed. The exit code is not looked at: a failed run leaves no readable
    // frame, and the image returned is null.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QImage(frame);
}

QImage genericVideoPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 40));
    return image;
}

// Decodes with the stored orientation applied, shrinking to the bound but never enlarging. A photo
// stored as 4000x3000 with a quarter turn is shown as 3000x4000; bound 1024 gives 768x1024, which
// goes to the reader as 1024x768. If the size can't be told beforehand, the picture is decoded
// whole.
QImage readUpright(const QString& path, std::optional<int> boundingSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (boundingSide) {
        QSize size = reader.size();
        // This bit is set in every transformation with a quarter turn, 270 degrees and the
        // mirrored ones included.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        if (size.isValid() && (size.width() > *boundingSide || size.height() > *boundingSide)) {
            QSize target = size.scaled(*boundingSide, *boundingSide, Qt::KeepAspectRatio);
            // The reader scales before it turns the picture.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                target.transpose();
            return graphics::readScaled(reader, target);
        }
    }
    return reader.read();
}

// The picture an asset shows, at most boundingSide on its longest side.
QImage assetPicture(const AssetRecord& record, std::optional<int> boundingSide)
{
    if (record.type == AssetType::Video) {
        QImage frame = videoFrame(record.path);
        if (frame.isNull())
            frame = genericVideoPicture(640, 480);
        // ffmpeg delivers the frame at the video's own resolution, so the bound is applied
        // afterwards.
        if (boundingSide && (frame.width() > *boundingSide || frame.height() > *boundingSide))
            frame = frame.scaled(*boundingSide, *boundingSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return frame;
    }
    return readUpright(record.path, boundingSide);
}

} // namespace

// May be called before every use: later calls do nothing, and a thread arriving during the first
// waits until it is done.
void initialiseExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Exiv2 is only safe on several threads once its XMP parser is set up.
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

// Shapes the first 32 of the 40 SHA-1 digits as 8-4-4-4-12. Equal text gives an equal identifier
// in every run, so changing the case or the cuts would change all identifiers.
QString stableIdentifier(const QString& text)
{
    const QByteArray hex = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20, 12));
}

// Gives nullopt for anything but an existing file whose extension maps to an image or video type.
std::optional<AssetRecord> readAssetRecord(const QString& picturesFolder, const QString& path)
{
    static const QMimeDatabase mimeDatabase;
    const QFileInfo info(path);
    if (!info.isFile() || info.suffix().isEmpty())
        return std::nullopt;
    // Only the name is matched, which avoids opening the file; its content plays no part in the
    // type.
    const QString mime = mimeDatabase.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    AssetRecord record;
    if (mime.startsWith(QLatin1String("image/")))
        record.type = AssetType::Photo;
    else if (mime.startsWith(QLatin1String("video/")))
        record.type = AssetType::Video;
    else
        return std::nullopt;
    record.path = info.absoluteFilePath();
    // Hashing the path relative to the folder keeps identifiers when the whole folder moves;
    // renaming a file inside it gives a new one.
    record.identifier = stableIdentifier(QDir(picturesFolder).relativeFilePath(record.path));
    record.extension = info.suffix().toUpper();
    record.size = info.size();
    // Must come before readExif, which replaces this date only if it finds a valid one in the
    // file.
    record.date = info.lastModified();
    readExif(record);
    return record;
}

} // namespace detail

// The ext parameter has to stay last in the query, because assetURLExtension takes everything
// after it.
QUrl AssetRepresentation::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("assets-library"));
    url.setHost(QStringLiteral("asset"));
    url.setPath(QStringLiteral("/asset.") + m_record->extension);
    url.setQuery(QStringLiteral("id=%1&ext=%2").arg(m_record->identifier, m_record->extension));
    return url;
}

qint64 AssetRepresentation::size() const
{
    return m_record->size;
}

QString AssetRepresentation::filename() const
{
    return QFileInfo(m_record->path).fileName();
}

// The buffer must have room for length bytes. Returns how many were read, which may be fewer near
// the end of the file; an offset at or past the end gives 0, not an error.
std::expected<qint64, Error> AssetRepresentation::getBytes(char* buffer, qint64 offset, qint64 length) const
{
    QFile file(m_record->path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(Error{file.errorString()});
    if (offset < 0 || length < 0)
        return std::unexpected(Error{QStringLiteral("Negative offset or length")});
    if (offset >= file.size())
        return 0;
    if (!file.seek(offset))
        return std::unexpected(Error{file.errorString()});
    const qint64 read = file.read(buffer, length);
    if (read < 0)
        return std::unexpected(Error{file.errorString()});
    return read;
}

QImage AssetRepresentation::fullScreenImage() const
{
    return detail::assetPicture(*m_record, detail::kFullScreenSide);
}

// Sized by the recorded length: a file that has grown since is cut there, and one that has shrunk
// gives a shorter array. An empty file gives nullopt, just as a failed read does.
std::optional<QByteArray> AssetRepresentation::wholeFile() const
{
    const qint64 length = size();
    if (length <= 0)
        return std::nullopt;
    QByteArray buffer(length, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < length) {
        const std::expected<qint64, Error> read = getBytes(buffer.data() + filled, filled, length - filled);
        if (!read)
            return std::nullopt;
        // The file now ends before its recorded size; without this the loop would never finish.
        if (*read == 0)
            break;
        filled += *read;
    }
    if (filled == 0)
        return std::nullopt;
    buffer.truncate(filled);
    return buffer;
}

QImage AssetRepresentation::fullResolutionImage() const
{
    return detail::assetPicture(*m_record, std::nullopt);
}

Asset::Asset(std::shared_ptr<const detail::AssetRecord> record)
    : m_record(std::move(record))
{
}

QString Asset::identifier() const
{
    return m_record->identifier;
}

AssetType Asset::type() const
{
    return m_record->type;
}

QDateTime Asset::date() const
{
    return m_record->date;
}

std::optional<Location> Asset::location() const
{
    return m_record->location;
}

// An unknown property or a missing place gives an invalid QVariant. The place is a list of
// latitude then longitude, without the altitude.
QVariant Asset::valueForProperty(const QString& property) const
{
    if (property == ALAssetPropertyType) {
        switch (m_record->type) {
        case AssetType::Photo: return ALAssetTypePhoto;
        case AssetType::Video: return ALAssetTypeVideo;
        case AssetType::Unknown: return ALAssetTypeUnknown;
        }
    }
    if (property == ALAssetPropertyDate)
        return m_record->date;
    if (property == ALAssetPropertyLocation && m_record->location)
        return QVariantList{m_record->location->latitude, m_record->location->longitude};
    return {};
}

QImage Asset::thumbnail() const
{
    detail::ThumbnailCache& cache = *m_record->thumbnail;
    // Held during the whole decoding, so simultaneous callers wait and then find the finished
    // square instead of each decoding the file. cachedThumbnail locks cache.mutex itself, so it
    // has to be called before that mutex is taken here.
    const std::lock_guard making(cache.making);
    if (auto made = cachedThumbnail())
        return *made;
    // Decoding at a few times the side keeps large photos cheap while the cut stays sharp.
    QImage square = detail::centreSquare(detail::assetPicture(*m_record, kThumbnailSide * 4), kThumbnailSide);
    // Taken only for the store, so cachedThumbnail never waits for a decode. A null square is
    // stored too, and a photo that failed is not tried again.
    const std::lock_guard lock(cache.mutex);
    cache.square = square;
    return square;
}

// Never starts any decoding; nullopt means no thumbnail has been made yet.
std::optional<QImage> Asset::cachedThumbnail() const
{
    const std::lock_guard lock(m_record->thumbnail->mutex);
    return m_record->thumbnail->square;
}

AssetRepresentation Asset::defaultRepresentation() const
{
    return AssetRepresentation(m_record);
}

QString Asset::filePath() const
{
    return m_record->path;
}

AssetsGroup::AssetsGroup(std::shared_ptr<const detail::GroupRecord> record)
    : m_record(std::move(record))
{
}

QString AssetsGroup::name() const
{
    return m_record->name;
}

quint32 AssetsGroup::groupType() const
{
    return m_record->groupType;
}

QString AssetsGroup::persistentID() const
{
    return m_record->persistentID;
}

QVariant AssetsGroup::valueForProperty(const QString& property) const
{
    if (property == ALAssetsGroupPropertyName)
        return m_record->name;
    if (property == ALAssetsGroupPropertyType)
        return m_record->groupType;
    if (property == ALAssetsGroupPropertyPersistentID)
        return m_record->persistentID;
    return {};
}

qsizetype AssetsGroup::numberOfAssets() const
{
    return m_record->assets.size();
}

QImage AssetsGroup::posterImage() const
{
    return m_record->posterImage;
}

QString AssetsGroup::folderPath() const
{
    return m_record->folderPath;
}

// The reference points into the group's record, so keep a group holding that record while using
// it.
const QList<Asset>& AssetsGroup::assets() const
{
    return m_record->assets;
}

// Calls the block for each asset in order, then once with a null asset and index -1 to mark the
// end. Setting stop ends it at once, without that last call; an empty group gets only the last
// call.
void AssetsGroup::enumerateAssetsUsingBlock(const AssetBlock& block) const
{
    bool stop = false;
    for (qsizetype i = 0; i < m_record->assets.size(); ++i) {
        block(&m_record->assets[i], i, stop);
        if (stop)
            return;
    }
    block(nullptr, -1, stop);
}

std::optional<QString> assetURLExtension(const Asset& asset)
{
    const QString url = asset.defaultRepresentation().url().toString(QUrl::FullyEncoded);
    // The first match is the parameter itself: before it come only fixed text, the upper-case
    // extension and an identifier of hex digits and dashes. A query ending in ext=JPG gives JPG.
    const qsizetype at = url.indexOf(QLatin1String("ext="));
    if (at < 0)
        return std::nullopt;
    return url.mid(at + 4);
}

} // namespace media
