/*
 * Works out zoom limits and scales with plain functions, and keeps the current index, idle count
 * and playing flag in one small class. A toolbar step and a slide-show tick share the same scan
 * and the same move, so a successful step from either side restarts the idle count. A failed one
 * leaves the state as it was.
 */
#include "preview/PreviewImageModel.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace preview {

namespace {
// The bars hide (or the slide changes) on the tick at which the count is already above this.
constexpr int kIdleTicksBeforeAction = 7;
} // namespace

bool isPictureExtension(const QString& ext)
{
    static const QStringList kPictures{QStringLiteral("jpg"), QStringLiteral("gif"), QStringLiteral("tif"),
                                       QStringLiteral("tiff"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                       QStringLiteral("png")};
    return kPictures.contains(ext, Qt::CaseSensitive);
}

ZoomRange zoomRangeFor(QSizeF viewSize, QSizeF pictureSize, double screenScale)
{
    // A 1280 by 960 picture in a 320 by 480 view at screen scale 2 gives a maximum of 0.5, ratios
    // of 0.25 and 0.5, and so a minimum of 0.25.
    ZoomRange range;
    range.maximum = 1.0 / (screenScale > 0 ? screenScale : 1.0);
    // An empty picture would divide by zero below; equal limits make doubleTapZoom answer none.
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0) {
        range.minimum = range.maximum;
        return range;
    }
    const double x = viewSize.width() / pictureSize.width();
    const double y = viewSize.height() / pictureSize.height();
    range.minimum = std::min({x, y, range.maximum});
    return range;
}

double zoomAfterRotation(double scale, const ZoomRange& before, const ZoomRange& after)
{
    // The tolerance absorbs float rounding; the 0 chosen for a fitted picture is then raised to
    // the new minimum.
    const bool atMinimum = scale <= before.minimum + std::numeric_limits<float>::epsilon();
    const double wanted = atMinimum ? 0.0 : scale;
    return std::min(after.maximum, std::max(after.minimum, wanted));
}

std::optional<double> doubleTapZoom(double scale, const ZoomRange& range)
{
    if (range.maximum == range.minimum)
        return std::nullopt;
    // A zoom that glided to the largest scale may come to rest a rounding step beside it.
    const bool atMaximum = std::abs(scale - range.maximum) <= std::numeric_limits<float>::epsilon();
    return atMaximum ? range.minimum : range.maximum;
}

PreviewImageModel::PreviewImageModel(int count, std::function<bool(int)> isVisited, int index)
    : m_count(count)
    , m_isVisited(std::move(isVisited))
    , m_index(index)
{
}

std::optional<int> PreviewImageModel::scan(int from, int step) const
{
    // A start outside the list ends the loop at once, which covers stepping off either end.
    for (int i = from; i >= 0 && i < m_count; i += step)
        if (m_isVisited(i))
            return i;
    return std::nullopt;
}

std::optional<int> PreviewImageModel::forwardIndex() const { return scan(m_index + 1, 1); }
std::optional<int> PreviewImageModel::backwardIndex() const { return scan(m_index - 1, -1); }

bool PreviewImageModel::moveTo(std::optional<int> index)
{
    if (!index)
        return false;
    m_index = *index;
    m_ticks = 0;
    return true;
}

bool PreviewImageModel::stepForward() { return moveTo(forwardIndex()); }
bool PreviewImageModel::stepBackward() { return moveTo(backwardIndex()); }

TickAction PreviewImageModel::tick()
{
    // Counts 0 to 7 are raised, so the ninth tick is the first to act. The count then rests at 8:
    // HideBars repeats on each later tick until a reset, while a successful slide sets it back to
    // 0.
    if (m_ticks <= kIdleTicksBeforeAction) {
        ++m_ticks;
        return TickAction::None;
    }
    if (!m_playing)
        return TickAction::HideBars;
    return stepForward() ? TickAction::NextSlide : TickAction::None;
}

} // namespace preview
