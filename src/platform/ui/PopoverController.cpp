/*
 * Shows a content screen's view in a framed box on the key window's overlay layer, above a shield
 * that catches clicks outside the box. Both ways of presenting end in presentPopoverFromRect,
 * which closes what was open, adds the shield and the frame, and moves the content view into the
 * frame. Closing takes the view out again and deletes both; only a click on the shield goes
 * through the delegate.
 */
#include "platform/ui/PopoverController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Toolbar.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

namespace {

// Covers the window; a tap on it (outside the popover) closes the popover.
class Shield : public View {
public:
    Shield(const Rect& frame, std::function<void()> tapped)
        : View(frame)
        , m_tapped(std::move(tapped))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_tapped)
            m_tapped();
    }

private:
    std::function<void()> m_tapped;
};

class PopoverFrame : public View {
public:
    using View::View;

protected:
    void drawRect(QPainter& p, const Rect& rect) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1f, 0x2a, 0x3a));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(rect, 8, 8);
    }
};

} // namespace

PopoverController::PopoverController(ViewController* content)
    : m_content(content)
{
    if (content) {
        content->setParent(this);
        m_size = content->contentSizeForViewInPopover();
    }
    if (m_size.isEmpty())
        m_size = Size(320, 480);
}

PopoverController::~PopoverController()
{
    // Closing first takes the content's view out of the frame, so that the content can then be
    // deleted on its own.
    dismissPopoverAnimated(false);
    delete m_content.data();
}

void PopoverController::setPopoverContentSize(const Size& size, bool)
{
    m_size = size;
    // The 16 is a border of 8 on each side: a 320 by 480 content gets a 336 by 496 frame. The top
    // left corner stays put.
    if (m_frame)
        m_frame->setFrame(Rect(m_frame->frame().topLeft(), size + Size(16, 16)));
}

bool PopoverController::isPopoverVisible() const { return m_frame && m_frame->isVisible(); }

void PopoverController::presentPopoverFromRect(const Rect& rect, View* inView, unsigned, bool animated)
{
    Window* window = Application::sharedApplication().keyWindow();
    if (!window || !m_content)
        return;
    dismissPopoverAnimated(false);
    View* layer = window->overlayLayer();
    // The layer is shown only after the old popover is closed, because closing hides a layer left
    // empty.
    layer->setHidden(false);
    layer->raise();
    const Rect area = window->bounds();
    m_shield = new Shield(area, [this] { dismissByTapOutside(); });
    layer->addSubview(m_shield);

    const Rect anchor = inView ? inView->convertRectToView(rect, window) : rect;
    const Size box = m_size + Size(16, 16);
    // Below the anchor when there is room, else above it; kept inside the window.
    double y = anchor.bottom() + 4;
    // With an anchor from 360 to 400, a box 496 high and a window 768 high, 404 + 496 = 900 does
    // not fit below; above would start at -140, so the box is held at 0.
    if (y + box.height() > area.bottom())
        y = std::max(area.top(), anchor.top() - 4 - box.height());
    const double x = std::clamp(anchor.center().x() - box.width() / 2, area.left(), area.right() - box.width());
    m_frame = new PopoverFrame(Rect(QPointF(x, y), box));
    layer->addSubview(m_frame);
    View* content = m_content->view();
    m_frame->addSubview(content);
    content->setFrame(Rect(QPointF(8, 8), m_size));
    m_content->beginAppearance(true, animated);
    m_content->endAppearance(animated);
}

void PopoverController::presentPopoverFromBarButtonItem(const BarButtonItem* item, unsigned arrows, bool animated)
{
    Window* window = Application::sharedApplication().keyWindow();
    if (!window)
        return;
    if (BarButtonView* b = barButtonShowing(item, window, false))
        return presentPopoverFromRect(b->bounds(), b, arrows, animated);
    presentPopoverFromRect(Rect(window->bounds().center(), Size(1, 1)), window, arrows, animated);
}

void PopoverController::dismissPopoverAnimated(bool animated)
{
    if (!m_frame)
        return;
    if (m_content && m_content->isViewLoaded()) {
        m_content->beginAppearance(false, animated);
        m_content->endAppearance(animated);
        // The frame deletes its children, so the content's view has to leave it first to be shown
        // again later.
        m_content->view()->setParent(nullptr);
    }
    View* layer = m_frame->superview();
    delete m_frame.data();
    delete m_shield.data();
    // The layer stays visible while other views still stand on it.
    if (layer && layer->subviews().isEmpty())
        layer->setHidden(true);
}

void PopoverController::dismissByTapOutside()
{
    if (m_delegate && !m_delegate->popoverControllerShouldDismissPopover(*this))
        return;
    dismissPopoverAnimated(true);
    if (m_delegate)
        m_delegate->popoverControllerDidDismissPopover(*this);
}

} // namespace ui
