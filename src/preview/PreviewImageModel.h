#pragma once
// The image viewer's rules without widgets: which items of the list it visits, where a step
// lands, the zoom range of a picture in a view, and what each idle tick does.
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

namespace preview {

// Picture documents by their stored (lower-case) extension; "JPG" is not one.
bool isPictureExtension(const QString& ext);

struct ZoomRange {
    double minimum = 1;
    double maximum = 1;
    bool contains(double scale) const { return scale >= minimum && scale <= maximum; }
};

// Fitted for a picture larger than the view, and never beyond one picture pixel per screen
// pixel, so a smaller picture cannot be zoomed at all.
ZoomRange zoomRangeFor(QSizeF viewSize, QSizeF pictureSize, double screenScale);

// The zoom a rotation keeps: a picture at its smallest stays at the new smallest, any other
// scale is pinned into the new range.
double zoomAfterRotation(double scale, const ZoomRange& before, const ZoomRange& after);

// Where a double tap zooms to: back to the smallest from the largest, else to the largest;
// none when the picture cannot be zoomed.
std::optional<double> doubleTapZoom(double scale, const ZoomRange& range);

enum class TickAction { None, HideBars, NextSlide };

class PreviewImageModel {
public:
    // The list has `count` items; `isVisited(i)` says whether stepping may stop on item i.
    PreviewImageModel(int count, std::function<bool(int)> isVisited, int index);

    int index() const { return m_index; }
    std::optional<int> forwardIndex() const;
    std::optional<int> backwardIndex() const;
    bool isForwardAvailable() const { return forwardIndex().has_value(); }
    bool isBackwardAvailable() const { return backwardIndex().has_value(); }
    // Move to the next (previous) visited item and restart the idle count; false, and nothing
    // changed, when there is none.
    bool stepForward();
    bool stepBackward();

    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing) { m_playing = playing; }
    int idleTicks() const { return m_ticks; }
    void resetIdleTicks() { m_ticks = 0; }
    // One 0.5 s tick: counts up to 8, then hides the bars, or in a slide show moves to the
    // next picture (the count starts again) and stays on the last one.
    TickAction tick();

private:
    std::optional<int> scan(int from, int step) const;
    bool moveTo(std::optional<int> index);

    int m_count;
    std::function<bool(int)> m_isVisited;
    int m_index;
    int m_ticks = 0;
    bool m_playing = false;
};

} // namespace preview
