/*
 * Shows a row of turning wheels and lets a person turn them by drag, click, mouse wheel or keys. A
 * Wheel's fractional position says which row sits in the middle of its column, and rowCentre
 * derives where the rows go from it. Choosing a row goes through choose, which stores the
 * selection, starts moveTo and tells the delegate; animation steps update position and call
 * placeRows, which fetches row views, while paintColumn draws titles for rows without one. Row
 * counts and heights are cached, so changed data shows only after a reload.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Label.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace ui {

namespace {

const Size kDefaultSize(320, 216);
constexpr double kDefaultRowHeight = 44;
constexpr double kSideMargin = 9;
constexpr double kTopMargin = 10;
constexpr double kGap = 5;
// A press that has moved less than this still counts as a click.
constexpr double kDragSlop = 4;
constexpr int kAnimationMs = 250;
// The number of hidden row views a wheel keeps for reuse; further ones are deleted.
constexpr int kSpareViews = 8;

// A view that only paints what it is told to; the wheels and the glass over them.
class PaintedView : public View {
public:
    PaintedView(std::function<void(QPainter&, const Rect&)> paint)
        : m_paint(std::move(paint))
    {
        // The picker handles presses itself, so its columns and glass must not take them.
        setUserInteractionEnabled(false);
    }

protected:
    void drawRect(QPainter& painter, const Rect& rect) override { m_paint(painter, rect); }

private:
    std::function<void(QPainter&, const Rect&)> m_paint;
};

struct Wheel {
    int rows = 0;
    // -1 while there are no rows, else 0 to rows - 1. It changes as soon as a row is chosen, while
    // position catches up through the animation.
    int selected = -1;
    // The row (fractional while turning) that sits in the middle band.
    double position = 0;
    double width = 0;
    double rowHeight = kDefaultRowHeight;
    PaintedView* column = nullptr;
    // Animations are started with DeleteWhenStopped, so this goes null by itself once one is over.
    QPointer<QVariantAnimation> animation;
    // Rows asked of the delegate; a null entry means the row shows its title.
    QMap<int, QPointer<View>> views;
    QList<QPointer<View>> spare;
};

// The first and last rows that may show in a column `height` high, with one to spare at
// each end; the wheel's rows have a height.
std::pair<int, int> rowsInSight(const Wheel& w, double height)
{
    // With height 196, rows 44 high and position 5, half is about 2.23, giving rows 1 to 9 of a
    // long wheel. An empty wheel gives a last row of -1, so a loop over the range does not run.
    const double half = height / 2 / w.rowHeight;
    return {std::max(0, int(std::floor(w.position - half)) - 1),
            std::min(w.rows - 1, int(std::ceil(w.position + half)) + 1)};
}

} // namespace

struct PickerView::Private {
    PickerView* q = nullptr;
    PickerViewDataSource* dataSource = nullptr;
    PickerViewDelegate* delegate = nullptr;
    bool showsSelectionIndicator = false;
    QList<Wheel> wheels;
    PaintedView* glass = nullptr;
    // The wheel under a press, and where the press began.
    int tracking = -1;
    double pressY = 0;
    double pressPosition = 0;
    bool dragged = false;
    // Mouse wheel movement that hasn't yet added up to a full notch.
    int wheelRemainder = 0;
    // The wheel the keys turn: the one last clicked, turned, or reached with Left and Right.
    int keyWheel = 0;

    bool valid(int component) const { return component >= 0 && component < wheels.size(); }

    // Never negative, even in a picker lower than its margins; the default height of 216 gives
    // 196.
    double columnHeight() const { return std::max(0.0, q->frame().height() - 2 * kTopMargin); }

    double rowCentre(const Wheel& w, int row) const
    {
        // In column coordinates. With a column 196 high, position 5 and rows 44 high, row 5 is
        // centred at 98 and row 6 at 142.
        return columnHeight() / 2 + (row - w.position) * w.rowHeight;
    }

    void layoutColumns()
    {
        const double total = q->frame().width();
        const int n = int(wheels.size());
        if (n == 0)
            return;
        // The equal share of a wheel for which the delegate names no width: two wheels in a width
        // of 320 get (320 - 18 - 5) / 2 = 148.5.
        const double share = std::max(0.0, (total - 2 * kSideMargin - kGap * (n - 1)) / n);
        double used = 0;
        for (int c = 0; c < n; ++c) {
            Wheel& w = wheels[c];
            std::optional<double> width;
            if (delegate)
                width = delegate->pickerViewWidthForComponent(*q, c);
            w.width = width.value_or(share);
            used += w.width;
        }
        used += kGap * (n - 1);
        // Centres the wheels as a group, which matters when the delegate's widths don't fill the
        // picker: two wheels of 100 use 205 of 320 and start at 57.5.
        double x = (total - used) / 2;
        for (Wheel& w : wheels) {
            w.column->setFrame(Rect(x, kTopMargin, w.width, columnHeight()));
            x += w.width + kGap;
        }
        glass->setFrame(Rect(QPointF(0, 0), q->frame().size()));
        // Columns added since the last layout would otherwise lie over the shading and the
        // selection band.
        glass->raise();
        for (int c = 0; c < n; ++c)
            placeRows(c);
    }

    View* takeSpare(Wheel& w)
    {
        // Spares are weak pointers; those whose view was destroyed in the meantime are dropped on
        // the way.
        while (!w.spare.isEmpty()) {
            QPointer<View> v = w.spare.takeLast();
            if (v)
                return v;
        }
        return nullptr;
    }

    void keepSpare(Wheel& w, View* v)
    {
        if (!v)
            return;
        // A spare stays a child of its column and is only hidden, ready to be offered to the
        // delegate again.
        v->setHidden(true);
        if (w.spare.size() < kSpareViews)
            w.spare.append(v);
        else
            v->deleteLater();
    }

    // Asks the delegate for the views of the rows that came into sight and puts every shown
    // row view in its place.
    void placeRows(int c)
    {
        Wheel& w = wheels[c];
        const double h = columnHeight();
        // True when part of the row's height overlaps the column. A row 44 high centred at -22
        // only touches the top edge and is out. This trims the extra rows that rowsInSight allows
        // at both ends.
        const auto visible = [&](int row) {
            const double y = rowCentre(w, row);
            return row >= 0 && row < w.rows && y + w.rowHeight / 2 > 0 && y - w.rowHeight / 2 < h;
        };
        // Rows that left are collected before new ones are fetched, so their views can be reused
        // in this same pass.
        for (auto it = w.views.begin(); it != w.views.end();) {
            if (!visible(it.key())) {
                keepSpare(w, it.value());
                it = w.views.erase(it);
            } else {
                ++it;
            }
        }
        if (w.rowHeight <= 0 || w.rows == 0) {
            w.column->update();
            return;
        }
        const auto [first, last] = rowsInSight(w, h);
        for (int row = first; row <= last; ++row) {
            if (!visible(row))
                continue;
            if (!w.views.contains(row)) {
                View* offered = takeSpare(w);
                // The delegate runs outside code that may destroy the picker. self then turns
                // null, and this object must not be touched again.
                QPointer<PickerView> self = q;
                View* given = delegate ? delegate->pickerViewViewForRow(*q, row, c, offered) : nullptr;
                if (!self)
                    return;
                // A spare the delegate did not take goes back for the next row.
                if (given != offered)
                    keepSpare(w, offered);
                if (given) {
                    if (given->parentWidget() != w.column)
                        w.column->addSubview(given);
                    given->setUserInteractionEnabled(false);
                }
                // A null answer is stored as well, so the delegate isn't asked about this row
                // again at every animation step; paintColumn draws its title.
                w.views.insert(row, given);
            }
            View* v = w.views.value(row);
            if (!v)
                continue;
            Size size = v->frame().size();
            // A view without a size of its own fills the row; others keep their size and are
            // centred in it.
            if (size.isEmpty())
                size = Size(w.width, w.rowHeight);
            const double y = rowCentre(w, row);
            v->setFrame(Rect((w.width - size.width()) / 2, y - size.height() / 2, size.width(), size.height()));
            v->setHidden(false);
        }
        w.column->update();
    }

    void dropViews(Wheel& w)
    {
        for (auto& v : w.views)
            keepSpare(w, v);
        w.views.clear();
    }

    void moveTo(int c, double target, bool animated)
    {
        Wheel& w = wheels[c];
        // An older animation would go on writing position and fight with the new target.
        if (w.animation)
            w.animation->stop();
        if (!animated || View::animationsInstant() || w.position == target) {
            w.position = target;
            placeRows(c);
            return;
        }
        // The column is the parent, so the animation can't outlive the wheel it turns.
        auto* anim = new QVariantAnimation(w.column);
        anim->setStartValue(w.position);
        anim->setEndValue(target);
        anim->setDuration(kAnimationMs);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        // The index is captured instead of a reference to the wheel, because a reload can move or
        // remove entries of the list; valid catches a wheel that is gone.
        QObject::connect(anim, &QVariantAnimation::valueChanged, w.column, [this, c](const QVariant& v) {
            if (!valid(c))
                return;
            wheels[c].position = v.toDouble();
            placeRows(c);
        });
        w.animation = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // A person chose a row: the wheel turns to it and the delegate hears of a change.
    void choose(int c, int row)
    {
        Wheel& w = wheels[c];
        // Callers make sure the wheel has rows, since clamp needs an upper bound no lower than 0.
        // Requests past an end are fine: Up on row 0 asks for -1 and gets 0, which is no change,
        // so the delegate isn't told.
        row = std::clamp(row, 0, w.rows - 1);
        const bool changed = row != w.selected;
        w.selected = row;
        moveTo(c, row, true);
        // The delegate is called last, when selectedRowInComponent already gives the new row, and
        // the wheel isn't touched here afterwards.
        if (changed && delegate)
            delegate->pickerViewDidSelectRow(*q, row, c);
    }

    int wheelAt(double x) const
    {
        // Only x counts, so the margins above and below a column belong to it; the gaps between
        // columns give -1.
        for (int c = 0; c < wheels.size(); ++c) {
            const Rect f = wheels.at(c).column->frame();
            if (x >= f.left() && x < f.right())
                return c;
        }
        return -1;
    }

    // The next row after the selected one whose title begins with `text`, round to the start;
    // -1 when none does.
    int rowStartingWith(int c, const QString& text) const
    {
        const Wheel& w = wheels.at(c);
        if (!delegate || w.rows == 0)
            return -1;
        // With 5 rows and row 3 selected, the order is 4, 0, 1, 2, 3. The selected row comes last,
        // so typing a letter again moves through the matches, and a lone match stays put.
        for (int i = 1; i <= w.rows; ++i) {
            const int row = (std::max(0, w.selected) + i) % w.rows;
            if (delegate->pickerViewTitleForRow(*q, row, c).startsWith(text, Qt::CaseInsensitive))
                return row;
        }
        return -1;
    }

    // The row a key takes the wheel to; nullopt for a key the wheels do not use.
    std::optional<int> rowForKey(int c, const QKeyEvent& event) const
    {
        const Wheel& w = wheels.at(c);
        // A page is one row less than fits, so a row stays in view as a guide: 196 / 44 gives 4,
        // hence 3. Rows without a height move one at a time.
        const int page = w.rowHeight > 0 ? std::max(1, int(columnHeight() / w.rowHeight) - 1) : 1;
        switch (event.key()) {
        // The rows returned here may lie past either end; choose clamps them.
        case Qt::Key_Up: return w.selected - 1;
        case Qt::Key_Down: return w.selected + 1;
        case Qt::Key_PageUp: return w.selected - page;
        case Qt::Key_PageDown: return w.selected + page;
        case Qt::Key_Home: return 0;
        case Qt::Key_End: return w.rows - 1;
        default: break;
        }
        const QString text = event.text();
        // Control characters and spaces don't start a title search, so keys such as Tab and Space
        // remain for the base class.
        if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
            return std::nullopt;
        const int row = rowStartingWith(c, text);
        return row < 0 ? std::nullopt : std::optional<int>(row);
    }

    void paintColumn(int c, QPainter& painter, const Rect& rect)
    {
        painter.fillRect(rect, Qt::white);
        if (!valid(c))
            return;
        const Wheel& w = wheels.at(c);
        QFont font = boldSystemFontOfSize(20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetricsF metrics(font);
        if (w.rowHeight <= 0 || !delegate)
            return;
        const auto [first, last] = rowsInSight(w, rect.height());
        for (int row = first; row <= last; ++row) {
            // This row has a view from the delegate, which would otherwise have the title painted
            // beneath it.
            if (w.views.value(row))
                continue;
            const QString title = delegate->pickerViewTitleForRow(*q, row, c);
            if (title.isEmpty())
                continue;
            const double y = rowCentre(w, row);
            const Rect r(rect.left() + 10, y - w.rowHeight / 2, rect.width() - 20, w.rowHeight);
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(title, Qt::ElideRight, r.width()));
        }
    }

    void paintGlass(QPainter& painter, const Rect&)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Wheel& w : wheels) {
            const Rect f = w.column->frame();
            // Shading at both ends makes the rows look as if they turned on a drum.
            QLinearGradient shade(f.topLeft(), f.bottomLeft());
            shade.setColorAt(0, QColor(0, 0, 0, 150));
            shade.setColorAt(0.25, QColor(0, 0, 0, 0));
            shade.setColorAt(0.75, QColor(0, 0, 0, 0));
            shade.setColorAt(1, QColor(0, 0, 0, 150));
            painter.fillRect(f, shade);
        }
        // Frames the wheel the keys would turn, only while the picker has the focus.
        if (q->hasFocus() && valid(keyWheel)) {
            painter.setPen(QPen(q->palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(wheels.at(keyWheel).column->frame().adjusted(-1, -1, 1, 1));
        }
        if (!showsSelectionIndicator || wheels.isEmpty())
            return;
        // One band crosses all wheels at the first one's row height. In a picker 216 high with
        // rows of 44 it is centred at 108 and runs from 86 to 130.
        const double rowHeight = wheels.first().rowHeight;
        const double cy = kTopMargin + columnHeight() / 2;
        const Rect band(kSideMargin - 4, cy - rowHeight / 2, q->frame().width() - 2 * (kSideMargin - 4), rowHeight);
        painter.setPen(QPen(QColor(90, 100, 130), 1));
        painter.setBrush(QColor(150, 165, 210, 90));
        painter.drawRoundedRect(band, 4, 4);
    }
};

// An empty frame keeps its origin and gets the default size.
PickerView::PickerView(const Rect& frame, QWidget* parent)
    : View(frame.isEmpty() ? Rect(frame.topLeft(), kDefaultSize) : frame, parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    // The glass has to exist before the first reload or layout, since layoutColumns places and
    // raises it.
    d->glass = new PaintedView([this](QPainter& p, const Rect& r) { d->paintGlass(p, r); });
    addSubview(d->glass);
    d->glass->setFrame(Rect(QPointF(0, 0), this->frame().size()));
    setFocusPolicy(Qt::StrongFocus);
}

PickerView::~PickerView()
{
    // The wheels and the glass paint from this picker's state: they go before it does.
    for (Wheel& w : d->wheels)
        delete w.column;
    delete d->glass;
}

PickerViewDataSource* PickerView::dataSource() const { return d->dataSource; }

void PickerView::setDataSource(PickerViewDataSource* dataSource)
{
    d->dataSource = dataSource;
    // Reloading at once replaces the wheels and counts cached from the previous source; a null
    // source leaves no wheels.
    reloadAllComponents();
}

PickerViewDelegate* PickerView::delegate() const { return d->delegate; }

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    d->delegate = delegate;
    reloadAllComponents();
}

bool PickerView::showsSelectionIndicator() const { return d->showsSelectionIndicator; }

void PickerView::setShowsSelectionIndicator(bool shows)
{
    d->showsSelectionIndicator = shows;
    d->glass->update();
}

int PickerView::numberOfComponents() const { return int(d->wheels.size()); }

int PickerView::numberOfRowsInComponent(int component) const
{
    return d->valid(component) ? d->wheels.at(component).rows : 0;
}

void PickerView::selectRow(int row, int component, bool animated)
{
    if (!d->valid(component))
        return;
    // A selection made by the program doesn't reach the delegate, unlike one made through choose.
    // Rows out of range are ignored, not clamped.
    Wheel& w = d->wheels[component];
    if (row < 0 || row >= w.rows)
        return;
    w.selected = row;
    d->moveTo(component, row, animated);
}

int PickerView::selectedRowInComponent(int component) const
{
    return d->valid(component) ? d->wheels.at(component).selected : -1;
}

View* PickerView::viewForRow(int row, int component) const
{
    // Also null for a row that is out of sight or shows its title instead of a view.
    return d->valid(component) ? d->wheels.at(component).views.value(row).data() : nullptr;
}

void PickerView::reloadAllComponents()
{
    // A negative count from the source is taken as 0.
    const int n = d->dataSource ? std::max(0, d->dataSource->numberOfComponentsInPickerView(*this)) : 0;
    while (d->wheels.size() > n) {
        Wheel w = d->wheels.takeLast();
        if (w.animation)
            w.animation->stop();
        w.column->deleteLater();
        // The column lives on until a later turn of the event loop, so it is hidden now.
        w.column->setHidden(true);
    }
    while (d->wheels.size() < n) {
        const int c = int(d->wheels.size());
        Wheel w;
        // Wheels are added and removed only at the end of the list, so the captured index stays
        // right for as long as the column's wheel exists.
        w.column = new PaintedView([this, c](QPainter& p, const Rect& r) { d->paintColumn(c, p, r); });
        addSubview(w.column);
        d->wheels.append(w);
    }
    for (int c = 0; c < n; ++c) {
        d->dropViews(d->wheels[c]);
        reloadComponent(c);
    }
    // Runs after the reloads because new columns have no width until they are laid out here.
    d->layoutColumns();
}

void PickerView::reloadComponent(int component)
{
    if (!d->valid(component))
        return;
    Wheel& w = d->wheels[component];
    w.rows = d->dataSource ? std::max(0, d->dataSource->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
    std::optional<double> height;
    if (d->delegate)
        height = d->delegate->pickerViewRowHeightForComponent(*this, component);
    w.rowHeight = height.value_or(kDefaultRowHeight);
    // A selection past the new end moves to the last row; a wheel that had no rows starts at
    // its first.
    if (w.rows == 0)
        w.selected = -1;
    else
        w.selected = std::clamp(w.selected, 0, w.rows - 1);
    if (w.animation)
        w.animation->stop();
    // A reload jumps to the selection without turning; an empty wheel rests at 0.
    w.position = std::max(0, w.selected);
    d->dropViews(w);
    d->placeRows(component);
}

void PickerView::layoutSubviews() { d->layoutColumns(); }

void PickerView::drawRect(QPainter& painter, const Rect& rect)
{
    QLinearGradient frameShade(rect.topLeft(), rect.bottomLeft());
    frameShade.setColorAt(0, QColor(130, 134, 150));
    frameShade.setColorAt(1, QColor(50, 53, 64));
    painter.fillRect(rect, frameShade);
}

void PickerView::touchesBegan(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const Point at = touches.first().location;
    d->tracking = d->wheelAt(at.x());
    if (d->tracking < 0 || d->wheels.at(d->tracking).rows == 0) {
        d->tracking = -1;
        return;
    }
    Wheel& w = d->wheels[d->tracking];
    // A press catches a turning wheel where it is, and pressPosition below records that spot as
    // the start of a drag.
    if (w.animation)
        w.animation->stop();
    d->keyWheel = d->tracking;
    d->glass->update();
    d->pressY = at.y();
    d->pressPosition = w.position;
    d->dragged = false;
}

void PickerView::touchesMoved(const QList<Touch>& touches)
{
    if (d->tracking < 0 || touches.isEmpty())
        return;
    Wheel& w = d->wheels[d->tracking];
    const double dy = touches.first().location.y() - d->pressY;
    // The slop applies only until the drag begins; after that the wheel follows even when the
    // pointer comes back near its start.
    if (!d->dragged && std::abs(dy) < kDragSlop)
        return;
    d->dragged = true;
    if (w.rowHeight <= 0)
        return;
    // Dragging down brings earlier rows: 88 down with rows 44 high takes position 5 to 3. The
    // wheel may go half a row past either end.
    w.position = std::clamp(d->pressPosition - dy / w.rowHeight, -0.5, w.rows - 0.5);
    d->placeRows(d->tracking);
}

void PickerView::touchesEnded(const QList<Touch>& touches)
{
    const int c = d->tracking;
    d->tracking = -1;
    if (c < 0 || !d->valid(c) || touches.isEmpty())
        return;
    Wheel& w = d->wheels[c];
    if (w.rows == 0 || w.rowHeight <= 0)
        return;
    if (d->dragged) {
        // Settles on the nearest row, so 3.4 goes to 3. At the limits -0.5 rounds to -1 and rows -
        // 0.5 to rows, which choose brings back into range.
        d->choose(c, int(std::lround(w.position)));
        return;
    }
    const double y = touches.first().location.y() - kTopMargin;
    // A click picks the row under it. At y 152 in a default picker, y is 142 in the column, 44
    // below its middle, so position 5 gives row 6. Clicks beyond the first or last row are
    // ignored, not clamped.
    const int row = int(std::lround(w.position + (y - d->columnHeight() / 2) / w.rowHeight));
    if (row < 0 || row >= w.rows)
        return;
    d->choose(c, row);
}

void PickerView::touchesCancelled(const QList<Touch>&)
{
    const int c = d->tracking;
    d->tracking = -1;
    // A cancelled drag leaves the selection alone, and the wheel turns back to it.
    if (d->valid(c))
        d->moveTo(c, std::max(0, d->wheels.at(c).selected), true);
}

void PickerView::wheelEvent(QWheelEvent* event)
{
    const int c = d->wheelAt(event->position().x());
    if (c < 0 || d->wheels.at(c).rows == 0) {
        event->ignore();
        return;
    }
    d->keyWheel = c;
    d->wheelRemainder += event->angleDelta().y();
    // 120 units make a full notch. Three events of 50 add up to 150, which is one step with 30
    // kept; the remainder keeps its sign when turning the other way.
    const int steps = d->wheelRemainder / 120;
    d->wheelRemainder %= 120;
    if (steps != 0) {
        // Turning the wheel away from oneself brings the earlier rows, as a list scrolls.
        d->choose(c, d->wheels.at(c).selected - steps);
    }
    event->accept();
}

void PickerView::keyPressEvent(QKeyEvent* event)
{
    const int n = int(d->wheels.size());
    // Keys with Ctrl, Alt or Meta are left to the base class, so they don't turn a wheel.
    if (n == 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        View::keyPressEvent(event);
        return;
    }
    // A reload may have left fewer wheels than when keyWheel was set.
    d->keyWheel = std::clamp(d->keyWheel, 0, n - 1);
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        d->keyWheel = std::clamp(d->keyWheel + (event->key() == Qt::Key_Left ? -1 : 1), 0, n - 1);
        d->glass->update();
        event->accept();
        return;
    }
    // An empty wheel uses no keys, which also keeps choose from being called without rows.
    const std::optional<int> row = d->wheels.at(d->keyWheel).rows > 0 ? d->rowForKey(d->keyWheel, *event) : std::nullopt;
    if (!row) {
        View::keyPressEvent(event);
        return;
    }
    d->choose(d->keyWheel, *row);
    event->accept();
}

void PickerView::focusInEvent(QFocusEvent* event)
{
    View::focusInEvent(event);
    // The focus frame is painted on the glass, so that layer has to be redrawn when focus comes or
    // goes.
    d->glass->update();
}

void PickerView::focusOutEvent(QFocusEvent* event)
{
    View::focusOutEvent(event);
    d->glass->update();
}

} // namespace ui
