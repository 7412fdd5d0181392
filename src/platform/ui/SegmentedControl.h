#pragma once
// A row of segments of which one is chosen; a tap on another segment chooses it and sends
// ControlEventValueChanged.
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <QStringList>
#include <memory>

namespace ui {

enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

inline constexpr int SegmentedControlNoSegment = -1;

class SegmentedControl : public Control {
    Q_OBJECT
public:
    // Without a frame the control takes the size its segments need. Segments with pictures
    // come by insertSegmentWithImage or setImage.
    explicit SegmentedControl(const QStringList& titles = {}, const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~SegmentedControl() override;

    SegmentedControlStyle segmentedControlStyle() const;
    void setSegmentedControlStyle(SegmentedControlStyle style);
    QColor tintColor() const;
    void setTintColor(const QColor& colour);
    // A momentary control shows a tapped segment only while it is pressed.
    bool isMomentary() const;
    void setMomentary(bool momentary);

    // SegmentedControlNoSegment when none is chosen. Setting it sends no event.
    int selectedSegmentIndex() const;
    void setSelectedSegmentIndex(int index);

    int numberOfSegments() const;
    // The index is pinned to 0 ... numberOfSegments(). The chosen segment stays chosen.
    void insertSegmentWithTitle(const QString& title, int index, bool animated);
    void insertSegmentWithImage(const graphics::Image& image, int index, bool animated);
    // Removing the chosen segment leaves none chosen.
    void removeSegmentAtIndex(int index, bool animated);
    void removeAllSegments();

    void setTitle(const QString& title, int segment);
    QString titleForSegmentAtIndex(int segment) const;
    void setImage(const graphics::Image& image, int segment);
    graphics::Image imageForSegmentAtIndex(int segment) const;
    using Control::setEnabled;
    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;

    Size sizeThatFits(const Size& size) const override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const QList<Touch>& touches) override;
    void touchesMoved(const QList<Touch>&) override {}
    void touchesEnded(const QList<Touch>& touches) override;
    void touchesCancelled(const QList<Touch>& touches) override;

private:
    int segmentAt(const Point& point) const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
