/*
 * Draws a wheel of twelve spokes whose bright spoke moves on with each tick of a timer. The
 * running timer is the only record of being animated: starting and stopping switch it, and drawing
 * and the hiding rule ask it. The wheel is scaled to the view's frame, so the style decides the
 * colour and the preferred size but not the size drawn.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace ui {

namespace {
constexpr int kSpokes = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kStepMs = 80;

double sideForStyle(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}
} // namespace

struct ActivityIndicatorView::Private {
    ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White;
    bool hidesWhenStopped = true;
    QTimer* timer = nullptr;
    int step = 0;
};

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame, QWidget* parent)
    : View(frame, parent)
    , d(std::make_unique<Private>())
{
    // Created here but not started, and owned by the view, so no tick can outlive it.
    d->timer = new QTimer(this);
    d->timer->setInterval(kStepMs);
    connect(d->timer, &QTimer::timeout, this, [this] {
        d->step = (d->step + 1) % kSpokes;
        update();
    });
    setUserInteractionEnabled(false);
    // Matches hidesWhenStopped, which starts out true: a new indicator counts as stopped.
    setHidden(true);
}

ActivityIndicatorView* ActivityIndicatorView::centredIn(View* root, ActivityIndicatorViewStyle style)
{
    auto* indicator = new ActivityIndicatorView(style);
    const Rect bounds = root->bounds();
    // The frame is 37 square for every style, and drawRect() fills it, so a White wheel is also
    // drawn large here. In a root of 320 by 480 it lands at (141.5, 221.5).
    indicator->setFrame(RectMake((bounds.width() - 37) / 2, (bounds.height() - 37) / 2, 37, 37));
    indicator->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin
                                   | ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
    indicator->setHidesWhenStopped(true);
    root->addSubview(indicator);
    return indicator;
}

// The size comes from the argument because the delegated constructor runs first, while d->style
// still has its default.
ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style, QWidget* parent)
    : ActivityIndicatorView(Rect(0, 0, sideForStyle(style), sideForStyle(style)), parent)
{
    d->style = style;
}

ActivityIndicatorView::~ActivityIndicatorView() = default;

ActivityIndicatorViewStyle ActivityIndicatorView::activityIndicatorViewStyle() const { return d->style; }

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style)
{
    // The frame keeps its size; a caller that wants the new style's size takes it from
    // sizeThatFits().
    d->style = style;
    update();
}

void ActivityIndicatorView::startAnimating()
{
    // Starting a running QTimer again restarts its interval, so frequent calls would hold the
    // wheel still.
    if (!d->timer->isActive())
        d->timer->start();
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating()
{
    d->timer->stop();
    if (d->hidesWhenStopped)
        setHidden(true);
    // If the indicator stays visible, it has to be repainted with the even shade of a stopped
    // wheel.
    update();
}

bool ActivityIndicatorView::isAnimating() const { return d->timer->isActive(); }

bool ActivityIndicatorView::hidesWhenStopped() const { return d->hidesWhenStopped; }

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    d->hidesWhenStopped = hides;
    // Takes effect at once on a stopped indicator: false shows it, true hides it. A running one is
    // left alone until it stops.
    if (!isAnimating())
        setHidden(hides);
}

Size ActivityIndicatorView::sizeThatFits(const Size&) const
{
    const double side = sideForStyle(d->style);
    return Size(side, side);
}

void ActivityIndicatorView::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const QColor base = d->style == ActivityIndicatorViewStyle::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    const double outer = side / 2;
    const double inner = outer * 0.45;
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    // At side 37 the pen is about 3.4 wide; below 16.5 the minimum of 1.5 takes over.
    pen.setWidthF(std::max(1.5, side / 11));
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; the ones behind it fade out.
        const int age = (d->step - i + kSpokes) % kSpokes;
        QColor c = base;
        c.setAlphaF(isAnimating() ? 1.0 - 0.75 * age / kSpokes : 0.6);
        // The quarter turn taken off puts spoke 0 at the top; as y grows downwards, higher spokes
        // follow clockwise.
        const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Stops half a pen short, so that the round cap ends on the circle and not outside it.
        const QLineF spoke(dir * inner, dir * (outer - pen.widthF() / 2));
        if (d->style != ActivityIndicatorViewStyle::Gray) {
            // A faint rim keeps white spokes visible on the white alert panels of this desktop.
            QPen rim = pen;
            rim.setWidthF(pen.widthF() + 1.5);
            rim.setColor(QColor(0, 0, 0, int(60 * c.alphaF())));
            painter.setPen(rim);
            painter.drawLine(spoke);
        }
        pen.setColor(c);
        painter.setPen(pen);
        painter.drawLine(spoke);
    }
}

} // namespace ui
