/*
 * Builds, paints and drags a floating panel whose inner view follows its size. Every route that
 * changes the geometry ends in layoutContentView(), which takes the inner view's frame from the
 * panel's bounds. A drag is decided once: touchesBegan() chooses between moving and resizing and
 * keeps a reference point in touchStart, and touchesMoved() reads both until the next touch
 * begins.
 */
#include "preview/TranslationView.h"

#include "platform/ui/Button.h"

#include <QPainter>

namespace {

// The platform's dark grey: a third of white.
const QColor kFrameColour = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);

} // namespace

TranslationView::TranslationView(const ui::Rect& frame, QWidget* parent) : ui::View(frame, parent) {}

TranslationView::Placed TranslationView::placeIn(ui::View* root, double top)
{
    const double width = root->bounds().width();
    auto* panel = new TranslationView(ui::RectMake(10, top, width - 20, 170));
    panel->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // The size agrees with what layoutContentView() gives: for a root 320 wide the panel is 300 by
    // 170 and the text 298 by 132, which is 300 - 2 * 1 and 170 - 18 - 20.
    auto* text = new TranslationTextView(ui::RectMake(0, 0, width - 22, 132));
    panel->addSubview(text);
    root->addSubview(panel);
    return {panel, text};
}

TranslationView::~TranslationView() = default;

void TranslationView::setContentView(ui::View* view)
{
    // Null only makes the panel forget the view; it is not removed from its superview.
    m_contentView = view;
    if (!view)
        return;
    if (view->superview() != this)
        addSubview(view);
    layoutContentView();
}

void TranslationView::setFrame(const ui::Rect& frame)
{
    // The base class comes first, because the layout reads bounds() and needs the new size.
    ui::View::setFrame(frame);
    layoutContentView();
}

void TranslationView::layoutSubviews() { layoutContentView(); }

void TranslationView::layoutContentView()
{
    // Frames are set before there is a content view, and the QPointer turns null when the view is
    // destroyed.
    if (!m_contentView)
        return;
    const ui::Rect b = bounds();
    m_contentView->setFrame(ui::RectMake(b.x() + kSideWidth, b.y() + kTitleBarHeight, b.width() - 2 * kSideWidth,
                                         b.height() - kTitleBarHeight - kBottomStripHeight));
}

TranslationView::Buttons TranslationView::addCloseAndAddButtons()
{
    // In the bottom strip, clear of the corner that resizes the panel.
    const double top = frame().height() - kBottomStripHeight;
    // One point stays free above and below: in a panel 170 high the buttons run from y 151 to 169,
    // just clear of the bottom line. Close covers x 2 to 20, add x 23 to 41.
    const double side = kBottomStripHeight - 2;
    Buttons buttons;
    buttons.close = new ui::Button(ui::ButtonType::Custom, ui::RectMake(kSideWidth + 1, top + 1, side, side));
    buttons.close->setTitle(QStringLiteral("\u00d7"), ui::ControlStateNormal);
    buttons.add = new ui::Button(ui::ButtonType::Custom, ui::RectMake(kSideWidth + side + 4, top + 1, side, side));
    buttons.add->setTitle(QStringLiteral("+"), ui::ControlStateNormal);
    for (ui::Button* b : {buttons.close, buttons.add}) {
        b->setTitleColor(kFrameColour, ui::ControlStateNormal);
        b->setTitleColor(kFrameColour.lighter(250), ui::ControlStateDisabled);
        // With the top and right margins flexible, the buttons keep their distance from the left
        // and bottom edges while the panel is resized.
        b->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleRightMargin);
        addSubview(b);
    }
    return buttons;
}

void TranslationView::drawRect(QPainter& painter, const ui::Rect& rect)
{
    ui::View::drawRect(painter, rect);
    const double w = bounds().width();
    const double h = bounds().height();
    painter.fillRect(ui::RectMake(0, 0, w, kTitleBarHeight), kFrameColour);
    painter.fillRect(ui::RectMake(0, 0, kSideWidth, h), kFrameColour);
    painter.fillRect(ui::RectMake(w - kSideWidth, 0, kSideWidth, h), kFrameColour);
    // Only a line as thick as the sides is painted here, not the whole bottom strip where the
    // buttons stand.
    painter.fillRect(ui::RectMake(0, h - kSideWidth, w, kSideWidth), kFrameColour);
}

void TranslationView::touchesBegan(const QList<ui::Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const ui::Point at = touches.first().location;
    const double w = bounds().width();
    const double h = bounds().height();
    touchStart = at;
    isResizing = w - at.x() < kCornerSize && h - at.y() < kCornerSize;
    // For a resize touchStart holds the offset from the bottom-right corner instead. In a 300 by
    // 170 panel a touch at (290, 160) stores (-10, -10), and a move to (310, 180) then gives 320
    // by 190.
    if (isResizing)
        touchStart = ui::Point(at.x() - w, at.y() - h);
}

void TranslationView::touchesMoved(const QList<ui::Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const ui::Point at = touches.first().location;
    if (!isResizing) {
        // Locations are in the panel's own coordinates, so moving the centre by the difference
        // brings the grabbed point back under the finger, and touchStart needs no update.
        setCenter(center() + (at - touchStart));
        return;
    }
    const double width = at.x() - touchStart.x();
    const double height = at.y() - touchStart.y();
    // Too small in either direction: the move is ignored whole, nothing is clamped.
    if (width < kMinimumWidth || height < kMinimumHeight)
        return;
    // The top left corner stays put, and setFrame() lays out the content view for the new size.
    setFrame(ui::Rect(frame().topLeft(), ui::Size(width, height)));
}
