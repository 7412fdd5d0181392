#pragma once
// A grey-level image buffer: one byte a pixel, 0 black to 255 white, rows from the top without
// gaps. The editor's "GreyScale" and "Enhance(GreyScale)" make one from the working image, and
// turn it back into a picture.
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

class ImageWrapper;

class CImage {
public:
    enum class Interpolation { Fast, High };

    // A blank image; the content is not set.
    CImage(int width, int height);
    // A grey copy of the picture's stored pixels, stretched to width x height; with `turn` the
    // picture is drawn height x width and turned a quarter turn clockwise. Transparent parts are
    // grey over white.
    CImage(const QImage& picture, int width, int height, Interpolation quality, bool turn);
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // The grey copy at high-quality interpolation, owned by the wrapper.
    static ImageWrapper createImage(const QImage& picture, int width, int height, bool turn);

    uint8_t* operator[](int y) { return yptrs[y]; }
    const uint8_t* operator[](int y) const { return yptrs[y]; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Rebuilds the row table from the data and the size.
    void initYptrs();

    // A new image of the same size posterised into eight levels against this image's mean
    // brightness; this image is unchanged. An image without pixels gives one without pixels.
    ImageWrapper autoThreshold() const;

    // The grey pixels as an opaque picture, each grey g shown as R = G = B = g.
    QImage toUIImage() const;

private:
    uint8_t* data = nullptr;
    std::vector<uint8_t*> yptrs;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool ownsData = false;
};

// The holder of a CImage: when it owns the image (as the factories' wrappers do), the image
// goes with it.
class ImageWrapper {
public:
    ImageWrapper() = default;
    explicit ImageWrapper(std::unique_ptr<CImage> image);
    // A wrapper that does not own `image` (the caller keeps it alive).
    ImageWrapper(CImage* image, bool ownsImage);
    ~ImageWrapper();
    ImageWrapper(ImageWrapper&& other) noexcept;
    ImageWrapper& operator=(ImageWrapper&& other) noexcept;
    ImageWrapper(const ImageWrapper&) = delete;
    ImageWrapper& operator=(const ImageWrapper&) = delete;

    static ImageWrapper imageWithCPPImage(std::unique_ptr<CImage> image) { return ImageWrapper(std::move(image)); }

    CImage* image() const { return m_image; }
    bool ownsImage() const { return m_ownsImage; }

private:
    CImage* m_image = nullptr;
    bool m_ownsImage = false;
};

} // namespace imaging
