/*
 * Builds a button sheet, places it on a modal overlay and reports taps and dismissal to a
 * delegate. The show methods differ only in the view and anchor they pass to present(), which
 * accepts one showing per sheet and chooses between bottom and popover placement. Placement and
 * layout run together, since the height from layoutPanel() decides where the sheet goes, and they
 * run again whenever the overlay calls onResize. The title rectangle found there is what
 * drawRect() later paints into. Dismissal passes through the shared panel helpers, between the
 * delegate's two dismissal calls.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ModalPanel.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QPainter>

namespace ui {

namespace {

constexpr double kSideMargin = 20;
constexpr double kPopoverMargin = 10;
constexpr double kPopoverWidth = 272;
constexpr double kVerticalMargin = 12;
constexpr double kButtonHeight = 44;
constexpr double kButtonSpacing = 8;
// Added on top of kButtonSpacing, so Cancel stands 16 below the button before it.
constexpr double kCancelGap = 8;
constexpr double kAnchorGap = 6;
constexpr double kScreenEdge = 8;

QFont titleFont() { return systemFontOfSize(13); }

// The button showing `item` on any bar on the screen.
BarButtonView* viewShowing(const BarButtonItem* item)
{
    // Hidden windows are passed over, because the sheet needs a button whose position on the
    // screen means something. The first match wins.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (BarButtonView* b = barButtonShowing(item, top, true))
                return b;
    return nullptr;
}

} // namespace

struct ActionSheet::Private {
    ActionSheetDelegate* delegate = nullptr;
    QString title;
    ActionSheetStyle style = ActionSheetStyle::Automatic;
    QList<AlertButton*> buttons; // by index
    int cancelIndex = -1;
    int destructiveIndex = -1;
    // Set by the first present() and not reset, so a sheet can't be shown twice; `visible` is the
    // one that drops again on dismissal.
    bool shown = false;
    bool visible = false;
    bool popover = false;
    QPointer<detail::ModalOverlay> overlay;
    QPointer<QWidget> near; // the view the sheet rises from, when not a popover
    Rect anchor;            // popovers: the area the sheet stands next to, in the overlay
    Rect titleRect;
};

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : View(Rect())
    , d(std::make_unique<Private>())
{
    d->title = title;
    d->delegate = delegate;
    // Null, not empty, means no button: an empty but non-null title still adds one. The index is
    // set before the button is added because addButtonWithTitle() picks the role by comparing
    // indexes.
    if (!destructiveButtonTitle.isNull()) {
        d->destructiveIndex = 0;
        addButtonWithTitle(destructiveButtonTitle);
    }
    for (const QString& other : otherButtonTitles)
        addButtonWithTitle(other);
    if (!cancelButtonTitle.isNull()) {
        // The size before the append is the index Cancel is about to get: with a destructive
        // button and two others it is 3.
        d->cancelIndex = int(d->buttons.size());
        addButtonWithTitle(cancelButtonTitle);
    }
}

ActionSheet::~ActionSheet()
{
    // An overlay that is being destroyed deletes its panels with its closing flag already set, so
    // this doesn't call back into it. In other cases the overlay would stay behind and keep
    // covering the window.
    if (d->overlay && !d->overlay->isClosing())
        d->overlay->close();
}

ActionSheetDelegate* ActionSheet::delegate() const { return d->delegate; }
void ActionSheet::setDelegate(ActionSheetDelegate* delegate) { d->delegate = delegate; }
QString ActionSheet::title() const { return d->title; }

void ActionSheet::setTitle(const QString& title)
{
    d->title = title;
    update();
}

ActionSheetStyle ActionSheet::actionSheetStyle() const { return d->style; }

void ActionSheet::setActionSheetStyle(ActionSheetStyle style)
{
    d->style = style;
    update();
}

int ActionSheet::addButtonWithTitle(const QString& title)
{
    // A button added after construction takes the next index even when that lies past Cancel, and
    // gets the default role. With Cancel at 2 the new one is 3, yet layoutPanel() still puts
    // Cancel last.
    const int index = int(d->buttons.size());
    AlertButton::Role role = AlertButton::Role::Default;
    if (index == d->cancelIndex)
        role = AlertButton::Role::Cancel;
    else if (index == d->destructiveIndex)
        role = AlertButton::Role::Destructive;
    return detail::appendPanelButton(*this, d->buttons, title, role, [this](int tapped) { buttonTapped(tapped); });
}

int ActionSheet::numberOfButtons() const { return int(d->buttons.size()); }

QString ActionSheet::buttonTitleAtIndex(int buttonIndex) const
{
    return detail::panelButtonTitle(d->buttons, buttonIndex);
}

int ActionSheet::cancelButtonIndex() const { return d->cancelIndex; }
int ActionSheet::destructiveButtonIndex() const { return d->destructiveIndex; }

int ActionSheet::firstOtherButtonIndex() const
{
    // Skips both special indexes wherever they stand: with a destructive button at 0 and Cancel at
    // 2 the result is 1.
    for (int i = 0; i < d->buttons.size(); ++i)
        if (i != d->cancelIndex && i != d->destructiveIndex)
            return i;
    return -1;
}

// Sets the frames of the title and buttons for the given width and returns the height they need;
// the sheet's own frame is left to the caller. At width 320 without a title, two buttons and
// Cancel get an inner width of 280 and tops of 12, 64 and 124, and the result is 168 + 12 = 180.
double ActionSheet::layoutPanel(double width, bool popover)
{
    const double margin = popover ? kPopoverMargin : kSideMargin;
    const double inner = width - 2 * margin;
    double y = kVerticalMargin;
    d->titleRect = Rect();
    if (!d->title.isEmpty()) {
        const double h = detail::panelTextHeight(d->title, titleFont(), inner);
        d->titleRect = Rect(margin, y, inner, h);
        y += h + kButtonSpacing;
    }
    // Cancel closes the column off, a little apart; a popover has no Cancel, a tap beside it
    // cancels.
    QList<AlertButton*> order;
    for (AlertButton* b : d->buttons)
        if (b->buttonIndex() != d->cancelIndex)
            order.append(b);
    bool first = true;
    for (AlertButton* b : order) {
        if (!first)
            y += kButtonSpacing;
        first = false;
        b->setFrame(Rect(margin, y, inner, kButtonHeight));
        y += kButtonHeight;
    }
    if (d->cancelIndex >= 0) {
        AlertButton* cancel = d->buttons.at(d->cancelIndex);
        // Set on each layout in both directions, so the button's visibility follows the placement.
        cancel->setHidden(popover);
        if (!popover) {
            // With Cancel as the only button there is nothing to stand apart from, so no gap is
            // added.
            if (!first)
                y += kButtonSpacing + kCancelGap;
            cancel->setFrame(Rect(margin, y, inner, kButtonHeight));
            y += kButtonHeight;
        }
    }
    return y + kVerticalMargin;
}

void ActionSheet::present(QWidget* near, std::optional<Rect> anchorInWindow, bool animated)
{
    if (d->shown)
        return;
    d->shown = true;
    // The overlay picks its own host window when `near` is null or its window isn't visible, so
    // `near` may lie in another window than the overlay.
    auto* overlay = detail::ModalOverlay::create(near);
    d->overlay = overlay;
    d->near = near;
    d->popover = anchorInWindow.has_value();
    if (anchorInWindow)
        d->anchor = *anchorInWindow;
    overlay->addSubview(this);

    const auto place = [this]() -> Rect {
        // The overlay fills its host from (0, 0), so window coordinates such as the anchor's hold
        // in the overlay unchanged.
        const Rect area = d->overlay->bounds();
        if (d->popover) {
            // Centred on the anchor, then kept 8 from either side: in an area 320 wide, an anchor
            // centred at 300 asks for x = 164 and gets 40. The inner std::max keeps the upper
            // bound from falling below the lower one in a narrow window, which std::clamp doesn't
            // allow.
            const double h = layoutPanel(kPopoverWidth, true);
            double x = std::clamp(d->anchor.center().x() - kPopoverWidth / 2, kScreenEdge,
                                  std::max(kScreenEdge, area.width() - kPopoverWidth - kScreenEdge));
            double y = d->anchor.bottom() + kAnchorGap;
            // Below the anchor if it fits, else above it. When neither side has room, the top edge
            // is kept on the screen and the sheet may cover its anchor.
            if (y + h > area.height() - kScreenEdge)
                y = d->anchor.top() - kAnchorGap - h;
            y = std::max(kScreenEdge, y);
            return Rect(x, y, kPopoverWidth, h);
        }
        // Across the bottom of the view it was shown in.
        Rect in = area;
        // The position of `near` only counts in its own window; if it has gone or lies elsewhere,
        // the sheet spans the whole overlay.
        if (d->near && d->near->window() == d->overlay->window())
            in = Rect(QPointF(d->near->mapTo(d->near->window(), QPoint(0, 0))), QSizeF(d->near->size()));
        const double h = layoutPanel(in.width(), false);
        return Rect(in.left(), in.bottom() - h, in.width(), h);
    };
    if (d->popover) {
        overlay->setBackgroundColor(Qt::transparent);
        // Passes -1 when the sheet has no Cancel button. A bottom sheet leaves this handler unset,
        // so touching the overlay around it does nothing.
        overlay->onTouchOutside = [this] { buttonTapped(d->cancelIndex); };
    }
    // Runs the layout again as well, since a new width changes the button frames and can change
    // the height of the title.
    overlay->onResize = [this, place] { setFrame(place()); };
    const Rect target = place();
    d->visible = true;
    if (animated && !d->popover && !View::animationsInstant()) {
        // Starts one sheet height lower, with its top edge where its bottom edge will end: a sheet
        // 180 high that ends at y = 280 starts at 460.
        setFrame(target.translated(0, target.height()));
        View::animate(0.3, [this, target] { setFrame(target); });
    } else {
        setFrame(target);
    }
}

void ActionSheet::showInView(View* view) { present(view, std::nullopt, true); }

// Passes the toolbar's window rather than the toolbar, so the sheet gets the width and bottom edge
// of the window and not those of the bar.
void ActionSheet::showFromToolbar(Toolbar* toolbar) { present(toolbar ? toolbar->window() : nullptr, std::nullopt, true); }

void ActionSheet::showFromBarButtonItem(const BarButtonItem* item, bool animated)
{
    BarButtonView* button = item ? viewShowing(item) : nullptr;
    if (!button) {
        present(nullptr, std::nullopt, animated);
        return;
    }
    // present() wants the anchor in window coordinates, while the button only knows its place
    // within its parent.
    const QPoint origin = button->mapTo(button->window(), QPoint(0, 0));
    present(button, Rect(QPointF(origin), QSizeF(button->size())), animated);
}

void ActionSheet::showFromRect(const Rect& rect, View* view, bool animated)
{
    if (!view) {
        present(nullptr, std::nullopt, animated);
        return;
    }
    const QPointF origin = view->mapTo(view->window(), rect.topLeft());
    present(view, Rect(origin, rect.size()), animated);
}

bool ActionSheet::isVisible() const { return d->visible; }

void ActionSheet::buttonTapped(int buttonIndex)
{
    detail::clickPanelButton(*this, buttonIndex, [this, buttonIndex] {
        if (d->delegate)
            d->delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
    });
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    // The delegate is read when the callback runs, so clearing it beforehand is enough to silence
    // the call.
    const bool goesOn = detail::beginPanelDismissal(*this, [this, buttonIndex] {
        if (d->delegate)
            d->delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    });
    if (!goesOn)
        return;
    // Dropped before the last step, so that isVisible() is already false when the delegate hears
    // that the sheet was dismissed.
    d->visible = false;
    detail::finishPanelDismissal(*this, d->overlay, animated, [self = QPointer<ActionSheet>(this), buttonIndex] {
        if (self->d->delegate)
            self->d->delegate->actionSheetDidDismissWithButtonIndex(*self, buttonIndex);
    });
}

void ActionSheet::drawRect(QPainter& painter, const Rect& rect)
{
    // Automatic and Default share this fill; only the two black styles replace it.
    QColor fill(0x3c, 0x48, 0x5e, 235);
    if (d->style == ActionSheetStyle::BlackTranslucent)
        fill = QColor(0, 0, 0, 200);
    else if (d->style == ActionSheetStyle::BlackOpaque)
        fill = Qt::black;
    painter.setRenderHint(QPainter::Antialiasing);
    if (d->popover) {
        painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
        painter.setBrush(fill);
        // Inset by half the pen's width, so the 2 wide border isn't cut off at the edge of the
        // view.
        painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 8, 8);
    } else {
        painter.fillRect(rect, fill);
        painter.setPen(QColor(255, 255, 255, 120));
        painter.drawLine(rect.topLeft(), rect.topRight());
    }
    // The rectangle stays empty until layoutPanel() has run with a title.
    if (!d->title.isEmpty() && !d->titleRect.isEmpty()) {
        painter.setPen(QColor(0xe0, 0xe4, 0xec));
        detail::drawPanelText(painter, d->titleRect, d->title, titleFont());
    }
}

} // namespace ui
