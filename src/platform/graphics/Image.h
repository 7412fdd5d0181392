#pragma once
// An image as the screens handle it: a bitmap plus the orientation it should be seen in
// (from a photo's EXIF data), and the scale of its points.
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace graphics {

enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

class Image {
public:
    Image() = default;
    explicit Image(QImage bitmap, ImageOrientation orientation = ImageOrientation::Up, double scale = 1.0);

    // The bitmap as stored, with its orientation read from the file's EXIF data (not applied).
    static Image imageWithContentsOfFile(const QString& path);
    static Image imageWithData(const QByteArray& data);

    bool isNull() const { return m_bitmap.isNull(); }
    const QImage& bitmap() const { return m_bitmap; }
    ImageOrientation imageOrientation() const { return m_orientation; }
    double scale() const { return m_scale; }
    // In points, as seen: width and height exchanged for the quarter-turn orientations.
    QSizeF size() const;
    // The bitmap turned as the orientation says, for drawing.
    QImage uprightBitmap() const;

private:
    QImage m_bitmap;
    ImageOrientation m_orientation = ImageOrientation::Up;
    double m_scale = 1.0;
};

// The EXIF orientation (1 to 8) to write for an orientation: the file reads back as it.
int exifOrientation(ImageOrientation orientation);

} // namespace graphics
