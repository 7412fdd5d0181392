#include "imaging/MagickWand.h"

#include "imaging/PixelAdapter.h"

#include <QFile>
#include <QTemporaryDir>

#include <wand/MagickWand.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

// Outside any namespace, as the resource's initialiser must be.
static void initMagickResources()
{
    Q_INIT_RESOURCE(magick);
}

namespace imaging {

namespace {

QTemporaryDir* policyFolder = nullptr;

void closeImageLibrary()
{
    MagickWandTerminus();
    delete policyFolder;
    policyFolder = nullptr;
}

// The library reads its policy from the first folder of MAGICK_CONFIGURE_PATH and the system's
// after it: for a resource the first file that names it wins, and coder rules of both apply, so
// ours names every limit and denies every coder but the five the editor uses.
void writePolicy()
{
    initMagickResources();
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessadrive-magick-XXXXXX"));
    if (!folder->isValid()) {
        std::fprintf(stderr, "tessadrive: no folder for the image library's policy: %s\n", qPrintable(folder->errorString()));
        return;
    }
    QFile source(QStringLiteral(":/magick/policy.xml"));
    QFile target(folder->filePath(QStringLiteral("policy.xml")));
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) || target.write(source.readAll()) < 0 || !target.flush()) {
        std::fprintf(stderr, "tessadrive: the image library's policy could not be written to %s\n", qPrintable(target.fileName()));
        return;
    }
    target.close();
    qputenv("MAGICK_CONFIGURE_PATH", QFile::encodeName(folder->path()));
    policyFolder = folder.release();
}

} // namespace

void openImageLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        writePolicy();
        MagickWandGenesis();
        std::atexit(closeImageLibrary);
    });
}

QString ImageError::message() const
{
    switch (kind) {
    case Kind::NotAPicture:
        return QStringLiteral("The file is not a picture Tessadrive can edit.");
    case Kind::TooLarge:
        return QStringLiteral("The picture is too large to edit.");
    case Kind::Unreadable:
        return QStringLiteral("The file could not be read.");
    case Kind::Unwritable:
        return QStringLiteral("The picture could not be saved.");
    case Kind::OperationFailed:
        break;
    }
    return QStringLiteral("The picture could not be changed.");
}

MagickWandHandle::MagickWandHandle()
{
    openImageLibrary();
    m_wand = NewMagickWand();
}

MagickWandHandle::~MagickWandHandle()
{
    if (m_wand)
        DestroyMagickWand(m_wand);
}

MagickWandHandle::MagickWandHandle(MagickWandHandle&& other) noexcept
    : m_wand(std::exchange(other.m_wand, nullptr))
{
}

MagickWandHandle& MagickWandHandle::operator=(MagickWandHandle&& other) noexcept
{
    if (this != &other) {
        if (m_wand)
            DestroyMagickWand(m_wand);
        m_wand = std::exchange(other.m_wand, nullptr);
    }
    return *this;
}

ImageError MagickWandHandle::failure(const char* method) const
{
    ImageError error{QString::fromUtf8(method), {}, ImageError::Kind::OperationFailed};
    ExceptionType severity = UndefinedException;
    char* description = MagickGetException(m_wand, &severity);
    error.description = QString::fromUtf8(description ? description : "");
    if (description)
        MagickRelinquishMemory(description);
    MagickClearException(m_wand);
    if (error.description.isEmpty())
        error.description = QStringLiteral("the image library gave no reason");
    // Over a width, height or area limit the library says ImageError or ResourceLimitError
    // depending on where it noticed; its resource errors are the ones of the limits.
    if (severity == ResourceLimitError || severity == ResourceLimitFatalError
        || error.description.contains(QLatin1String("exceeds limit")))
        error.kind = ImageError::Kind::TooLarge;
    std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(error.description));
    return error;
}

std::optional<ImageError> checkLimits(quint64 width, quint64 height, const char* method)
{
    openImageLibrary();
    const MagickSizeType widest = MagickGetResourceLimit(WidthResource);
    const MagickSizeType tallest = MagickGetResourceLimit(HeightResource);
    const MagickSizeType area = MagickGetResourceLimit(AreaResource);
    if (width <= widest && height <= tallest && (width == 0 || height <= area / width))
        return std::nullopt;
    ImageError error{QString::fromUtf8(method),
                     QStringLiteral("a picture of %1 x %2 pixels is over the limits of %3 x %4 pixels and %5 pixels in all")
                         .arg(width)
                         .arg(height)
                         .arg(widest)
                         .arg(tallest)
                         .arg(area),
                     ImageError::Kind::TooLarge};
    std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(error.description));
    return error;
}

std::expected<MagickWandHandle, ImageError> constituteWand(const QImage& image, const char* method)
{
    MagickWandHandle wand;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        ImageError error{QString::fromUtf8(method), QStringLiteral("the picture has no pixels"), ImageError::Kind::OperationFailed};
        std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(error.description));
        return std::unexpected(error);
    }
    if (auto tooLarge = checkLimits(quint64(image.width()), quint64(image.height()), method))
        return std::unexpected(*tooLarge);
    // The standard bitmap's samples as the picture holds them: Qt's premultiplied words, whose
    // rows of 4W bytes follow one another without gaps, named by the map of their byte order.
    // The library reads them where they are, twice as fast as turned into A, R, G, B bytes first.
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (MagickConstituteImage(wand.get(), size_t(pixels.width()), size_t(pixels.height()), qtPixelMap(), CharPixel,
                              pixels.constBits()) == MagickFalse)
        return std::unexpected(wand.failure(method));
    return wand;
}

std::expected<QImage, ImageError> exportWand(const MagickWandHandle& wand, const char* method)
{
    const size_t width = MagickGetImageWidth(wand.get());
    const size_t height = MagickGetImageHeight(wand.get());
    QImage result;
    if (width > 0 && height > 0 && width <= size_t(INT_MAX) && height <= size_t(INT_MAX))
        result = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        ImageError error{QString::fromUtf8(method), QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(width).arg(height),
                         ImageError::Kind::TooLarge};
        std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(error.description));
        return std::unexpected(error);
    }
    if (MagickExportImagePixels(wand.get(), 0, 0, width, height, qtPixelMap(), CharPixel, result.bits()) == MagickFalse)
        return std::unexpected(wand.failure(method));
    // The library works on the samples as if they were straight, so a colour can come back above
    // its alpha (a negated transparent pixel), which would draw as light added to what lies under.
    clampToAlpha(result);
    return result;
}

std::expected<QImage, ImageError> roundTrip(const QImage& image, const char* method, const WandMiddle& middle)
{
    auto wand = constituteWand(image, method);
    if (!wand)
        return std::unexpected(wand.error());
    if (middle && !middle(wand->get()))
        return std::unexpected(wand->failure(method));
    return exportWand(*wand, method);
}

} // namespace imaging
