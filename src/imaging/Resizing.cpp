#include "imaging/Resizing.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdio>

namespace imaging {

std::expected<QImage, ImageError> resize(const QImage& image, double width, double height)
{
    constexpr const char* method = "resizeImageThread";
    // Checked here rather than left to the library: a size that is not a number, or is negative,
    // has no whole part to hand it.
    if (!(width >= 1) || !(height >= 1)) {
        ImageError error{QString::fromUtf8(method),
                         QStringLiteral("a picture of %1 x %2 pixels has no pixels").arg(width).arg(height),
                         ImageError::Kind::OperationFailed};
        std::fprintf(stderr, "tessadrive: %s: %s\n", method, qPrintable(error.description));
        return std::unexpected(error);
    }
    // Far over any limit already, and still a whole number of pixels.
    constexpr double huge = 1e12;
    const auto columns = quint64(std::min(width, huge)), rows = quint64(std::min(height, huge));
    if (auto tooLarge = checkLimits(columns, rows, method))
        return std::unexpected(*tooLarge);
    return roundTrip(image, method, [columns, rows](MagickWand* wand) {
        return MagickResizeImage(wand, size_t(columns), size_t(rows), LanczosFilter, 1.0) != MagickFalse;
    });
}

} // namespace imaging
