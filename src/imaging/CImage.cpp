/*
 * Holds an 8-bit grey bitmap, made from a colour picture, that can be reduced to eight grey levels
 * and turned back into a QImage. Pixels lie row after row without padding in data, and yptrs holds
 * the start of each row, so initYptrs must run again whenever the buffer or its size changes.
 * ImageWrapper carries a CImage between callers and deletes it only when it owns it.
 */
#include "imaging/CImage.h"

#include <array>
#include <cstring>
#include <utility>

namespace imaging {

namespace {

// Rec. 601 luma of a premultiplied pixel laid over white: the transparent parts of a scan or a
// drawing read as paper.
uint8_t greyOverWhite(QRgb pixel)
{
    // Premultiplied channels do not exceed alpha, so adding the rest to 255 stays in range. A
    // fully transparent pixel becomes 255, and black at alpha 128 becomes 127.
    const int under = 255 - qAlpha(pixel);
    const int r = qRed(pixel) + under, g = qGreen(pixel) + under, b = qBlue(pixel) + under;
    // The weights add up to 1000, and the 500 rounds to the nearest value instead of down.
    return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
}

} // namespace

// Negative sizes count as 0, and an empty image has a null buffer. Otherwise the pixels are
// uninitialised, and the caller has to fill them.
CImage::CImage(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , ownsData(true)
{
    const size_t count = size_t(m_width) * size_t(m_height);
    data = count ? new uint8_t[count] : nullptr;
    initYptrs();
}

// Width and height describe the finished image. For 100 by 200 with a turn, the picture is first
// drawn at 200 by 100 and then turned, which swaps the sides back.
CImage::CImage(const QImage& picture, int width, int height, Interpolation quality, bool turn)
    : CImage(turn ? height : width, turn ? width : height)
{
    if (m_width == 0 || m_height == 0)
        return;
    QImage drawn = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) {
        // Without a picture to draw, the sheet is white instead of holding whatever the new buffer
        // contained.
        std::memset(data, 255, size_t(m_width) * size_t(m_height));
        return;
    }
    if (drawn.width() != m_width || drawn.height() != m_height)
        drawn = drawn.scaled(m_width, m_height, Qt::IgnoreAspectRatio,
                             quality == Interpolation::High ? Qt::SmoothTransformation : Qt::FastTransformation);
    for (int y = 0; y < m_height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        uint8_t* row = yptrs[size_t(y)];
        for (int x = 0; x < m_width; ++x)
            row[x] = greyOverWhite(source[x]);
    }
    if (!turn)
        return;
    // A quarter turn clockwise: the new pixel at column c, row r is the old one at column r,
    // row H - 1 - c.
    const int oldWidth = m_width, oldHeight = m_height;
    // For an old image 3 wide and 2 high, the new top left pixel is data[(2 - 1 - 0) * 3 + 0] =
    // data[3], the old bottom left one.
    auto* turned = new uint8_t[size_t(oldWidth) * size_t(oldHeight)];
    for (int r = 0; r < oldWidth; ++r)
        for (int c = 0; c < oldHeight; ++c)
            turned[size_t(r) * size_t(oldHeight) + size_t(c)] = data[size_t(oldHeight - 1 - c) * size_t(oldWidth) + size_t(r)];
    delete[] data;
    data = turned;
    std::swap(m_width, m_height);
    // The row pointers still refer to the deleted buffer and to the old number of rows.
    initYptrs();
}

CImage::~CImage()
{
    if (ownsData)
        delete[] data;
}

ImageWrapper CImage::createImage(const QImage& picture, int width, int height, bool turn)
{
    return ImageWrapper::imageWithCPPImage(std::make_unique<CImage>(picture, width, height, Interpolation::High, turn));
}

void CImage::initYptrs()
{
    yptrs.resize(size_t(m_height));
    for (int y = 0; y < m_height; ++y)
        yptrs[size_t(y)] = data + size_t(y) * size_t(m_width);
}

// Compares each pixel with fractions of the mean grey and leaves this image unchanged. With a mean
// of 200 the limits are 175, 150, 125 and so on down to 25: grey 176 becomes 255, 175 becomes 219,
// and 25 or less becomes 0.
ImageWrapper CImage::autoThreshold() const
{
    auto result = std::make_unique<CImage>(m_width, m_height);
    const size_t count = size_t(m_width) * size_t(m_height);
    if (count == 0)
        return ImageWrapper::imageWithCPPImage(std::move(result));
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    // The division is between integers, so the mean is rounded down before it becomes a double.
    const auto m = double(sum / count);
    // Each grey value's level, by the first test that holds (strictly above).
    static constexpr std::array<std::pair<double, uint8_t>, 7> levels{{
        {0.875, 255}, {0.75, 219}, {0.625, 182}, {0.5, 145}, {0.375, 109}, {0.25, 73}, {0.125, 36},
    }};
    // Worked out once for each possible grey, so the pass over the pixels is a plain lookup.
    std::array<uint8_t, 256> level{};
    for (int v = 0; v < 256; ++v) {
        level[size_t(v)] = 0;
        for (const auto& [fraction, value] : levels) {
            if (v > fraction * m) {
                level[size_t(v)] = value;
                break;
            }
        }
    }
    for (size_t i = 0; i < count; ++i)
        result->data[i] = level[data[i]];
    return ImageWrapper::imageWithCPPImage(std::move(result));
}

// An empty image, or one whose bitmap cannot be allocated, gives a null QImage. qRgb sets full
// alpha, so the values are valid as premultiplied pixels.
QImage CImage::toUIImage() const
{
    if (m_width == 0 || m_height == 0)
        return {};
    QImage picture(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    for (int y = 0; y < m_height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const uint8_t* grey = yptrs[size_t(y)];
        for (int x = 0; x < m_width; ++x)
            row[x] = qRgb(grey[x], grey[x], grey[x]);
    }
    return picture;
}

ImageWrapper::ImageWrapper(std::unique_ptr<CImage> image)
    : m_image(image.release())
    , m_ownsImage(true)
{
}

// With ownsImage false the image is merely borrowed and must outlive the wrapper.
ImageWrapper::ImageWrapper(CImage* image, bool ownsImage)
    : m_image(image)
    , m_ownsImage(ownsImage)
{
}

ImageWrapper::~ImageWrapper()
{
    if (m_ownsImage)
        delete m_image;
}

// The source loses both the pointer and the ownership, so exactly one wrapper deletes the image.
ImageWrapper::ImageWrapper(ImageWrapper&& other) noexcept
    : m_image(std::exchange(other.m_image, nullptr))
    , m_ownsImage(std::exchange(other.m_ownsImage, false))
{
}

ImageWrapper& ImageWrapper::operator=(ImageWrapper&& other) noexcept
{
    // Without this test a move onto itself would delete the image and then keep its pointer.
    if (this != &other) {
        if (m_ownsImage)
            delete m_image;
        m_image = std::exchange(other.m_image, nullptr);
        m_ownsImage = std::exchange(other.m_ownsImage, false);
    }
    return *this;
}

} // namespace imaging
