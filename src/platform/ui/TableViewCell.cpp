/*
 * Implements a table row that keeps its whole state in one private struct, arranges its subviews
 * and paints everything that is not a view. Setters store a value, then usually call
 * layoutSubviews to recompute frames, applySelectionLook to pass the highlight on to the subviews,
 * or update to repaint. Layout and drawRect ask the same predicates and rect functions where the
 * controls are, so the space reserved at each side matches what is painted there. A small registry
 * at the end maps names to functions that build cells.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace ui {

namespace {

// The edit circle is painted at a fixed offset of 19 from the control's left, half of this width,
// so change the two together.
constexpr double kEditControlWidth = 38;
constexpr double kReorderControlWidth = 38;
constexpr double kAccessoryWidth = 20;
// Room for an accessory comes from these widths: a chevron or checkmark takes 20 + 10 = 30, the
// detail button 29 + 2 * 10 = 49.
constexpr double kAccessoryMargin = 10;
constexpr double kDetailButtonSize = 29;
constexpr double kGroupRadius = 9;
constexpr double kTextMargin = 10;

const QColor kGroupBorder(171, 171, 171);
const QColor kDetailTextBlue(56, 84, 135);
const QColor kValue2Blue(82, 102, 145);
const QColor kCheckBlue(50, 79, 133);

// Shared by deleteConfirmationRect, which measures the title, and drawRect, which paints it. With
// two different fonts the button could be too narrow for its text.
QFont confirmationFont() { return boldSystemFontOfSize(14); }

} // namespace

// Holds the stored properties plus the predicates that combine them. Layout, hit rects and
// painting should go through the predicates rather than the raw flags, or they will disagree about
// what is visible.
struct TableViewCell::Private {
    TableViewCellStyle style = TableViewCellStyle::Default;
    QString reuseIdentifier;
    View* contentView = nullptr;
    // The labels and the image view stay null until their accessor is first called, so code that
    // touches them has to check first.
    Label* textLabel = nullptr;
    Label* detailTextLabel = nullptr;
    ImageView* imageView = nullptr;

    TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType = TableViewCellAccessoryType::None;
    // QPointer turns null by itself when the view is destroyed elsewhere, so these are tested at
    // each use and no dangling pointer is left behind.
    QPointer<View> accessoryView;
    QPointer<View> editingAccessoryView;
    QPointer<View> backgroundView;
    QPointer<View> selectedBackgroundView;

    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Blue;
    bool selected = false;
    bool highlighted = false;
    bool editing = false;
    TableViewCellEditingStyle editingStyle = TableViewCellEditingStyle::None;
    // The reorder grip needs two consents: this flag, set on the cell, and reorderAllowed, set
    // through setReorderAllowed.
    bool showsReorderControl = true;
    bool reorderAllowed = false;
    bool shouldIndentWhileEditing = true;
    // Arrives with the editing style in setEditingStyle. The content moves right only if this and
    // shouldIndentWhileEditing are both true.
    bool tableIndents = true;
    bool confirmingDelete = false;
    QString confirmationTitle;
    int indentationLevel = 0;
    double indentationWidth = 10;

    GroupPosition groupPosition = GroupPosition::Plain;
    TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    QColor separatorColour{224, 224, 224};

    // Either flag is enough to show the selection, so a row that is highlighted but not yet
    // selected already looks selected. Style None suppresses the look while the flags keep their
    // values.
    bool showsSelection() const
    {
        return (selected || highlighted) && selectionStyle != TableViewCellSelectionStyle::None;
    }
    bool showsEditControl() const
    {
        return editing && editingStyle != TableViewCellEditingStyle::None;
    }
    // The grip gives way during a delete confirmation because the confirmation button takes the
    // same right edge.
    bool showsReorder() const { return editing && reorderAllowed && showsReorderControl && !confirmingDelete; }
    // Editing switches to the separate editing accessory with no fallback: a row whose editing
    // type is None shows no accessory type while editing, even if its normal type is a chevron.
    TableViewCellAccessoryType shownAccessoryType() const
    {
        if (confirmingDelete)
            return TableViewCellAccessoryType::None;
        return editing ? editingAccessoryType : accessoryType;
    }
    View* shownAccessoryView() const
    {
        if (confirmingDelete)
            return nullptr;
        return editing ? editingAccessoryView.data() : accessoryView.data();
    }
    double separatorHeight() const
    {
        return separatorStyle == TableViewCellSeparatorStyle::None ? 0 : 1;
    }
};

TableViewCell::TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : View(Rect(0, 0, 320, 44))
    , d(std::make_unique<Private>())
{
    d->style = style;
    d->reuseIdentifier = reuseIdentifier;
    // The height of 43 leaves one unit of the 44 for the separator, the same result layoutSubviews
    // gives for a plain row with a line.
    d->contentView = new View(Rect(0, 0, 320, 43));
    addSubview(d->contentView);
}

// Defaulted here, where Private is a complete type, because destroying the unique_ptr needs its
// full definition.
TableViewCell::~TableViewCell() = default;

TableViewCellStyle TableViewCell::style() const { return d->style; }
QString TableViewCell::reuseIdentifier() const { return d->reuseIdentifier; }
View* TableViewCell::contentView() const { return d->contentView; }

// Creates the label on the first call and returns the same one afterwards. The pointer is stored
// before layoutSubviews and applySelectionLook run, so the new label gets its frame at once and
// picks up the highlight of a row that is already selected.
Label* TableViewCell::textLabel()
{
    if (!d->textLabel) {
        d->textLabel = new Label;
        d->textLabel->setHighlightedTextColor(Qt::white);
        switch (d->style) {
        case TableViewCellStyle::Value2:
            d->textLabel->setFont(boldSystemFontOfSize(12));
            d->textLabel->setTextColor(kValue2Blue);
            d->textLabel->setTextAlignment(TextAlignment::Right);
            break;
        default: d->textLabel->setFont(boldSystemFontOfSize(17)); break;
        }
        d->contentView->addSubview(d->textLabel);
        layoutSubviews();
        applySelectionLook();
    }
    return d->textLabel;
}

Label* TableViewCell::detailTextLabel()
{
    // The Default style has no second label, so callers must be ready for null.
    if (d->style == TableViewCellStyle::Default)
        return nullptr;
    if (!d->detailTextLabel) {
        d->detailTextLabel = new Label;
        d->detailTextLabel->setHighlightedTextColor(Qt::white);
        switch (d->style) {
        case TableViewCellStyle::Value1:
            d->detailTextLabel->setFont(systemFontOfSize(17));
            d->detailTextLabel->setTextColor(kDetailTextBlue);
            d->detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        // Sets just the font; the text colour stays whatever a new Label starts with.
        case TableViewCellStyle::Value2: d->detailTextLabel->setFont(boldSystemFontOfSize(14)); break;
        default:
            d->detailTextLabel->setFont(systemFontOfSize(14));
            d->detailTextLabel->setTextColor(Qt::gray);
            break;
        }
        d->contentView->addSubview(d->detailTextLabel);
        layoutSubviews();
        applySelectionLook();
    }
    return d->detailTextLabel;
}

// Available in every style. Until an image is set the view is kept hidden by the layout and takes
// no room from the text.
ImageView* TableViewCell::imageView()
{
    if (!d->imageView) {
        d->imageView = new ImageView;
        d->imageView->setContentMode(ViewContentMode::ScaleAspectFit);
        d->contentView->addSubview(d->imageView);
        layoutSubviews();
        applySelectionLook();
    }
    return d->imageView;
}

TableViewCellAccessoryType TableViewCell::accessoryType() const { return d->accessoryType; }

// Needs both calls: the layout changes how much width the content gets, and the accessory itself
// is painted by drawRect rather than being a subview.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    d->accessoryType = type;
    layoutSubviews();
    update();
}

View* TableViewCell::accessoryView() const { return d->accessoryView; }

void TableViewCell::setAccessoryView(View* view)
{
    // The layout that follows decides whether the new view is visible, since it hides whichever
    // accessory view does not belong to the current editing state.
    replaceSubview(d->accessoryView, view, *this);
    layoutSubviews();
    update();
}

TableViewCellAccessoryType TableViewCell::editingAccessoryType() const { return d->editingAccessoryType; }

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type)
{
    d->editingAccessoryType = type;
    layoutSubviews();
    update();
}

View* TableViewCell::editingAccessoryView() const { return d->editingAccessoryView; }

void TableViewCell::setEditingAccessoryView(View* view)
{
    replaceSubview(d->editingAccessoryView, view, *this);
    layoutSubviews();
    update();
}

TableViewCellSelectionStyle TableViewCell::selectionStyle() const { return d->selectionStyle; }

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    d->selectionStyle = style;
    applySelectionLook();
}

bool TableViewCell::isSelected() const { return d->selected; }

// The second argument is ignored, so the change takes effect at once.
void TableViewCell::setSelected(bool selected, bool)
{
    d->selected = selected;
    applySelectionLook();
}

bool TableViewCell::isHighlighted() const { return d->highlighted; }

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    d->highlighted = highlighted;
    applySelectionLook();
}

// Pushes the combined selection state into the subviews that exist and requests a repaint.
// Whatever changes selected, highlighted or selectionStyle has to call it, because the labels and
// image hold their own highlighted flag.
void TableViewCell::applySelectionLook()
{
    const bool shows = d->showsSelection();
    if (d->textLabel)
        d->textLabel->setHighlighted(shows);
    if (d->detailTextLabel)
        d->detailTextLabel->setHighlighted(shows);
    if (d->imageView)
        d->imageView->setHighlighted(shows);
    if (d->selectedBackgroundView) {
        d->selectedBackgroundView->setHidden(!shows);
        if (d->backgroundView)
            d->backgroundView->setHidden(shows);
    }
    update();
}

bool TableViewCell::isEditing() const { return d->editing; }

void TableViewCell::setEditing(bool editing, bool)
{
    if (d->editing == editing)
        return;
    d->editing = editing;
    // Leaving edit mode also withdraws a pending delete confirmation; otherwise its button would
    // keep hiding the normal accessory.
    if (!editing)
        d->confirmingDelete = false;
    layoutSubviews();
    update();
}

TableViewCellEditingStyle TableViewCell::editingStyle() const { return d->editingStyle; }

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style, bool indents)
{
    // Both values are compared, because a change of indentation alone still moves the content.
    if (d->editingStyle == style && d->tableIndents == indents)
        return;
    d->editingStyle = style;
    d->tableIndents = indents;
    layoutSubviews();
    update();
}

bool TableViewCell::showsReorderControl() const { return d->showsReorderControl; }

void TableViewCell::setShowsReorderControl(bool shows)
{
    d->showsReorderControl = shows;
    layoutSubviews();
    update();
}

void TableViewCell::setReorderAllowed(bool allowed)
{
    if (d->reorderAllowed == allowed)
        return;
    d->reorderAllowed = allowed;
    layoutSubviews();
    update();
}

bool TableViewCell::shouldIndentWhileEditing() const { return d->shouldIndentWhileEditing; }

void TableViewCell::setShouldIndentWhileEditing(bool indents)
{
    d->shouldIndentWhileEditing = indents;
    layoutSubviews();
}

bool TableViewCell::showingDeleteConfirmation() const { return d->confirmingDelete; }

// Does not depend on editing, so the button can appear on a row that is not in edit mode. The
// title is stored before the layout because the button's width is measured from it.
void TableViewCell::setDeleteConfirmation(bool showing, const QString& title)
{
    d->confirmingDelete = showing;
    d->confirmationTitle = title;
    layoutSubviews();
    update();
}

int TableViewCell::indentationLevel() const { return d->indentationLevel; }

void TableViewCell::setIndentationLevel(int level)
{
    // Negative levels become 0, so a level of -2 cannot push the content past the left edge.
    d->indentationLevel = std::max(0, level);
    layoutSubviews();
}

double TableViewCell::indentationWidth() const { return d->indentationWidth; }

void TableViewCell::setIndentationWidth(double width)
{
    d->indentationWidth = width;
    layoutSubviews();
}

View* TableViewCell::backgroundView() const { return d->backgroundView; }

void TableViewCell::setBackgroundView(View* view)
{
    replaceSubview(d->backgroundView, view, *this);
    // Moves the view beneath the content view, which would otherwise be covered by the newly added
    // one.
    if (view)
        sendSubviewToBack(view);
    layoutSubviews();
    applySelectionLook();
}

View* TableViewCell::selectedBackgroundView() const { return d->selectedBackgroundView; }

void TableViewCell::setSelectedBackgroundView(View* view)
{
    replaceSubview(d->selectedBackgroundView, view, *this);
    if (view) {
        // The order of the two calls matters: the normal background is sent back last and ends up
        // lowest, giving background, selected background, then content.
        sendSubviewToBack(view);
        if (d->backgroundView)
            sendSubviewToBack(d->backgroundView);
    }
    layoutSubviews();
    applySelectionLook();
}

void TableViewCell::prepareForReuse()
{
    // A reused row starts unselected and out of any swipe; its content is the data source's.
    d->selected = false;
    d->highlighted = false;
    d->confirmingDelete = false;
    applySelectionLook();
}

void TableViewCell::setGroupPosition(GroupPosition position)
{
    if (d->groupPosition == position)
        return;
    d->groupPosition = position;
    update();
}

void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, const QColor& colour)
{
    d->separatorStyle = style;
    d->separatorColour = colour;
    // The separator's height is taken off the content of a plain row, so switching it on or off
    // changes the content frame: 43 of 44 with a line, 44 without.
    layoutSubviews();
    update();
}

// ---------------------------------------------------------------------------------------
// Layout

Rect TableViewCell::editControlRect() const
{
    // An empty rect means the control is absent, and drawRect relies on that to skip painting it.
    // The other rect functions follow the same rule.
    if (!d->showsEditControl())
        return Rect();
    // The control follows the indentation. At level 2 with width 10 it spans 20 to 58, and an
    // indented content view starts at 58.
    const double x = d->indentationLevel * d->indentationWidth;
    return Rect(x, 0, kEditControlWidth, bounds().height());
}

Rect TableViewCell::reorderControlRect() const
{
    if (!d->showsReorder())
        return Rect();
    return Rect(bounds().width() - kReorderControlWidth, 0, kReorderControlWidth, bounds().height());
}

Rect TableViewCell::deleteConfirmationRect() const
{
    if (!d->confirmingDelete)
        return Rect();
    const QFontMetricsF metrics(confirmationFont());
    // The title gets 20 of padding and the button is never narrower than 64: an advance of 50
    // gives 70, one of 30 gives 64. In a row 44 high the height is min(30, 32) = 30, which puts
    // the top at 7.
    const double width = std::max(64.0, metrics.horizontalAdvance(d->confirmationTitle) + 20);
    const double height = std::min(30.0, bounds().height() - 12);
    return Rect(bounds().width() - width - 8, (bounds().height() - height) / 2, width, height);
}

Rect TableViewCell::accessoryButtonRect() const
{
    // A tap area exists only while the button itself is painted. A custom accessory view replaces
    // the button, and a delete confirmation removes it.
    if (d->shownAccessoryView() || d->shownAccessoryType() != TableViewCellAccessoryType::DetailDisclosureButton)
        return Rect();
    // The tap area is wider than the drawn button, as a fingertip needs.
    const double right = bounds().width() - (d->showsReorder() ? kReorderControlWidth : 0);
    // In a 320 wide row without a grip this covers 271 to 320, centred on 295.5, the same centre
    // drawRect uses for the circle.
    return Rect(right - kDetailButtonSize - 2 * kAccessoryMargin, 0, kDetailButtonSize + 2 * kAccessoryMargin,
                bounds().height());
}

// Works from the outside in: the controls narrow left and right, those edges give the content
// frame, and the labels are then placed using the content view's new bounds. The content frame
// must therefore be set before cw and ch are read.
void TableViewCell::layoutSubviews()
{
    if (!d)
        return;
    const double width = bounds().width();
    const double height = bounds().height();

    double left = d->indentationLevel * d->indentationWidth;
    if (d->showsEditControl() && d->shouldIndentWhileEditing && d->tableIndents)
        left += kEditControlWidth;

    double right = width;
    if (d->showsReorder())
        right -= kReorderControlWidth;
    // Hides the accessory view of the other editing state. During a delete confirmation
    // shownAccessoryView is null, so both are hidden.
    for (View* v : {d->accessoryView.data(), d->editingAccessoryView.data()})
        if (v)
            v->setHidden(v != d->shownAccessoryView());
    if (d->confirmingDelete) {
        right = deleteConfirmationRect().left() - 4;
    } else if (View* accessory = d->shownAccessoryView()) {
        // A custom view keeps its own size and is just positioned. In a 320 wide row, a 50 wide
        // view lands at x = 260 and the content ends at 256.
        const Size size = accessory->frame().size();
        const double x = right - kAccessoryMargin - size.width();
        accessory->setFrame(Rect(x, (height - size.height()) / 2, size.width(), size.height()));
        right = x - 4;
    } else {
        // These types are painted, not laid out, so here they merely reserve width. A chevron in a
        // 320 wide row ends the content at 290.
        switch (d->shownAccessoryType()) {
        case TableViewCellAccessoryType::None: break;
        case TableViewCellAccessoryType::DetailDisclosureButton:
            right -= kDetailButtonSize + 2 * kAccessoryMargin;
            break;
        default: right -= kAccessoryWidth + kAccessoryMargin; break;
        }
    }

    // Rows in a group use their full height for content, while plain rows give up the separator's
    // share.
    const double contentHeight = height - (d->groupPosition == GroupPosition::Plain ? d->separatorHeight() : 0);
    // Controls and indentation can need more than a narrow row offers, so the size is held at 0
    // instead of going negative.
    d->contentView->setFrame(Rect(left, 0, std::max(0.0, right - left), std::max(0.0, contentHeight)));
    // Backgrounds cover the whole row, controls included, and start at 0, 0 whatever the origin of
    // bounds.
    for (View* v : {d->backgroundView.data(), d->selectedBackgroundView.data()})
        if (v)
            v->setFrame(bounds().translated(-bounds().topLeft()));

    // The standard labels and image inside the content view.
    const double cw = d->contentView->bounds().width();
    const double ch = d->contentView->bounds().height();
    double textX = kTextMargin;
    // A tall image is scaled down to the content height and its width capped at twice that height.
    // With ch = 43, a 100 x 86 image becomes 50 x 43 and the text starts at 5 + 50 + 10 = 65;
    // without an image it starts at 10.
    if (d->imageView) {
        const graphics::Image image = d->imageView->image();
        const bool shows = !image.isNull();
        d->imageView->setHidden(!shows);
        if (shows) {
            Size s = image.size();
            if (s.height() > ch && s.height() > 0)
                s = Size(s.width() * ch / s.height(), ch);
            const double w = std::min(s.width(), ch * 2);
            d->imageView->setFrame(Rect(kTextMargin / 2, 0, w, ch));
            textX = kTextMargin / 2 + w + kTextMargin;
        }
    }
    const double textWidth = std::max(0.0, cw - textX - kTextMargin);
    Label* text = d->textLabel;
    Label* detail = d->detailTextLabel;
    // An existing but empty detail label counts as none, so the main text does not give up space
    // for it.
    const bool hasDetail = detail && !detail->text().isEmpty();
    switch (d->style) {
    case TableViewCellStyle::Default:
        if (text)
            text->setFrame(Rect(textX, 0, textWidth, ch));
        break;
    // Stacks the two labels and centres them as a block. With ch = 43 and heights of 21 and 18,
    // top is 2 and the detail starts at 23. If they are taller than the content, top stays at 0.
    case TableViewCellStyle::Subtitle: {
        const double textHeight = text ? text->sizeThatFits(Size(textWidth, ch)).height() : 0;
        const double detailHeight = hasDetail ? detail->sizeThatFits(Size(textWidth, ch)).height() : 0;
        const double top = std::max(0.0, (ch - textHeight - detailHeight) / 2);
        if (text)
            text->setFrame(Rect(textX, top, textWidth, textHeight));
        if (detail)
            detail->setFrame(Rect(textX, top + textHeight, textWidth, detailHeight));
        break;
    }
    // The detail is served first, up to the full width, and the text gets the rest less a gap of
    // 6. With textX = 10, a width of 300 and a detail of 80, the detail starts at 230 and the text
    // is 214 wide.
    case TableViewCellStyle::Value1: {
        double detailWidth = hasDetail ? detail->sizeThatFits(Size(textWidth, ch)).width() : 0;
        detailWidth = std::min(detailWidth, textWidth);
        if (detail)
            detail->setFrame(Rect(textX + textWidth - detailWidth, 0, detailWidth, ch));
        if (text)
            text->setFrame(Rect(textX, 0, std::max(0.0, textWidth - detailWidth - (hasDetail ? 6 : 0)), ch));
        break;
    }
    // A fixed column of 67 holds the right-aligned text, so details line up from row to row. With
    // textX = 10 the column ends at 77 and the detail starts at 83.
    case TableViewCellStyle::Value2: {
        const double column = std::min(67.0, textWidth);
        if (text)
            text->setFrame(Rect(textX, 0, column, ch));
        if (detail)
            detail->setFrame(Rect(textX + column + 6, 0, std::max(0.0, textWidth - column - 6), ch));
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Drawing

namespace {

// Traces the outline clockwise from the left edge, just below the top left corner. Qt measures arc
// angles counter-clockwise, hence the sweeps of -90. A radius of 0 skips the arc and leaves a
// square corner, which lets neighbouring rows join into one box.
QPainterPath groupShape(const QRectF& r, bool roundTop, bool roundBottom)
{
    QPainterPath path;
    const double rt = roundTop ? kGroupRadius : 0;
    const double rb = roundBottom ? kGroupRadius : 0;
    path.moveTo(r.left(), r.top() + rt);
    if (rt > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * rt, 2 * rt), 180, -90);
    path.lineTo(r.right() - rt, r.top());
    if (rt > 0)
        path.arcTo(QRectF(r.right() - 2 * rt, r.top(), 2 * rt, 2 * rt), 90, -90);
    path.lineTo(r.right(), r.bottom() - rb);
    if (rb > 0)
        path.arcTo(QRectF(r.right() - 2 * rb, r.bottom() - 2 * rb, 2 * rb, 2 * rb), 0, -90);
    path.lineTo(r.left() + rb, r.bottom());
    if (rb > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * rb, 2 * rb, 2 * rb), 270, -90);
    path.closeSubpath();
    return path;
}

// Draws a right-pointing angle as high as size and half as wide; size 12 runs 6 above and below
// the centre and 3 to each side. The painter's pen and brush are left changed, so later drawing
// must set its own.
void drawChevron(QPainter& painter, const QPointF& centre, const QColor& colour, double size)
{
    QPen pen(colour, size / 3.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double h = size / 2;
    QPolygonF line;
    line << QPointF(centre.x() - h / 2, centre.y() - h) << QPointF(centre.x() + h / 2, centre.y())
         << QPointF(centre.x() - h / 2, centre.y() + h);
    painter.drawPolyline(line);
}

} // namespace

// Returns an invalid colour when a background view supplies the ground, otherwise the same colour
// with the same white fallback that drawRect fills with.
QColor TableViewCell::drawnBackgroundColor() const
{
    if (d->backgroundView)
        return QColor();
    return backgroundColor().isValid() ? backgroundColor() : QColor(Qt::white);
}

// Paints from back to front: fill, border and separator, then the controls, the accessory and the
// confirmation button. Sizes come from rect while the control rects come from bounds(), so rect is
// expected to span the whole row.
void TableViewCell::drawRect(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = rect.width();
    const double height = rect.height();
    const bool grouped = d->groupPosition != GroupPosition::Plain;
    // With a selected background view the highlight is that view's job, so the gradient is left
    // out, and the chevron and checkmark keep their normal colours too.
    const bool selection = d->showsSelection() && !d->selectedBackgroundView;

    QColor fill = backgroundColor().isValid() ? backgroundColor() : QColor(Qt::white);
    QLinearGradient selectionFill(0, 0, 0, height);
    if (d->selectionStyle == TableViewCellSelectionStyle::Gray) {
        selectionFill.setColorAt(0, QColor(186, 186, 186));
        selectionFill.setColorAt(1, QColor(142, 142, 142));
    } else {
        selectionFill.setColorAt(0, QColor(5, 140, 245));
        selectionFill.setColorAt(1, QColor(1, 93, 230));
    }

    if (grouped) {
        const bool top = d->groupPosition == GroupPosition::Top || d->groupPosition == GroupPosition::Single;
        const bool bottom = d->groupPosition == GroupPosition::Bottom || d->groupPosition == GroupPosition::Single;
        // The offset of 0.5 centres the one-wide border on a pixel row. In a row 44 high, the last
        // row of a group closes at 43.5, inside the row; the others close at 44.5, beyond it, and
        // leave the bottom line to the separator.
        const QPainterPath shape = groupShape(QRectF(0.5, 0.5, width - 1, height - (bottom ? 1 : 0)), top, bottom);
        // The selection gradient is painted even when there is a background view; the ordinary
        // fill is not.
        if (!d->backgroundView || selection) {
            if (selection)
                painter.fillPath(shape, selectionFill);
            else
                painter.fillPath(shape, fill);
        }
        painter.setPen(QPen(kGroupBorder, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        if (!bottom && d->separatorStyle != TableViewCellSeparatorStyle::None) {
            painter.setPen(QPen(d->separatorColour.isValid() ? d->separatorColour : kGroupBorder, 1));
            // Starts and ends one unit in, so the line does not cross the group's side borders.
            painter.drawLine(QPointF(1, height - 0.5), QPointF(width - 1, height - 0.5));
        }
    } else {
        // The gradient stops above the separator, while the ordinary fill runs the full height and
        // has the line drawn over it.
        if (selection)
            painter.fillRect(QRectF(0, 0, width, height - d->separatorHeight()), selectionFill);
        else if (!d->backgroundView)
            painter.fillRect(QRectF(0, 0, width, height), fill);
        if (d->separatorStyle != TableViewCellSeparatorStyle::None) {
            painter.setPen(QPen(d->separatorColour, 1));
            painter.drawLine(QPointF(0, height - 0.5), QPointF(width, height - 0.5));
        }
    }

    // The editing control at the left.
    const Rect edit = editControlRect();
    if (!edit.isEmpty()) {
        const QPointF c(edit.left() + 19, height / 2);
        const bool insert = d->editingStyle == TableViewCellEditingStyle::Insert;
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(insert ? QColor(44, 170, 52) : QColor(220, 32, 32));
        painter.drawEllipse(c, 10, 10);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
        // Insert draws both strokes and shows a plus. Delete shows the horizontal stroke, which
        // becomes a vertical one while the confirmation is open.
        if (insert || !d->confirmingDelete)
            painter.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        if (insert || d->confirmingDelete)
            painter.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
    }

    // The reorder grip at the right.
    const Rect reorder = reorderControlRect();
    if (!reorder.isEmpty()) {
        painter.setPen(QPen(QColor(150, 150, 150), 2, Qt::SolidLine, Qt::FlatCap));
        const double cx = reorder.center().x();
        // Three bars 5 apart around the middle: in a row 44 high they lie at 17, 22 and 27.
        for (int i = -1; i <= 1; ++i) {
            const double y = height / 2 + i * 5;
            painter.drawLine(QPointF(cx - 9, y), QPointF(cx + 9, y));
        }
    }

    // The accessory the type names, when no accessory view replaces it.
    if (!d->shownAccessoryView()) {
        const double right = width - (d->showsReorder() ? kReorderControlWidth : 0);
        const bool white = selection;
        switch (d->shownAccessoryType()) {
        case TableViewCellAccessoryType::None: break;
        case TableViewCellAccessoryType::DisclosureIndicator:
            // The centre sits 20 in from the right edge, the middle of the 20 wide slot that the
            // layout keeps free next to the margin.
            drawChevron(painter, QPointF(right - kAccessoryMargin - kAccessoryWidth / 2, height / 2),
                        white ? QColor(Qt::white) : QColor(128, 128, 128), 12);
            break;
        case TableViewCellAccessoryType::DetailDisclosureButton: {
            const QPointF c(right - kAccessoryMargin - kDetailButtonSize / 2, height / 2);
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(QColor(36, 112, 216));
            painter.drawEllipse(c, kDetailButtonSize / 2 - 1, kDetailButtonSize / 2 - 1);
            drawChevron(painter, c + QPointF(1, 0), Qt::white, 11);
            break;
        }
        case TableViewCellAccessoryType::Checkmark: {
            const QPointF c(right - kAccessoryMargin - kAccessoryWidth / 2, height / 2);
            painter.setPen(QPen(white ? QColor(Qt::white) : kCheckBlue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            QPolygonF tick;
            tick << c + QPointF(-7, 0) << c + QPointF(-2, 6) << c + QPointF(8, -8);
            painter.drawPolyline(tick);
            break;
        }
        }
    }

    // The confirmation button of a delete.
    const Rect confirm = deleteConfirmationRect();
    // Uses the rect that layoutSubviews also took for the content's right edge, so the button does
    // not cover the content view.
    if (!confirm.isEmpty()) {
        QLinearGradient red(0, confirm.top(), 0, confirm.bottom());
        red.setColorAt(0, QColor(230, 70, 70));
        red.setColorAt(1, QColor(190, 20, 20));
        painter.setPen(QPen(QColor(140, 10, 10), 1));
        painter.setBrush(red);
        painter.drawRoundedRect(confirm, 5, 5);
        painter.setPen(Qt::white);
        painter.setFont(confirmationFont());
        painter.drawText(confirm, Qt::AlignCenter, d->confirmationTitle);
    }
}

// ---------------------------------------------------------------------------------------
// Cells of interface files

namespace {

// A static inside a function is built on first use, so builders can be registered from static
// initialisers in other source files, whatever order those run in.
QHash<QString, CellNibRegistry::Builder>& builders()
{
    static QHash<QString, CellNibRegistry::Builder> table;
    return table;
}

} // namespace

void CellNibRegistry::registerCellBuilder(const QString& name, Builder builder)
{
    // Registering a name again replaces the earlier builder, as QHash keeps one value per key.
    builders().insert(name, std::move(builder));
}

// Tells whether the name was registered, even with an empty builder, for which loadCell still
// returns null.
bool CellNibRegistry::hasCellBuilder(const QString& name) { return builders().contains(name); }

// Returns null for an unknown name or an empty builder, so callers must check the result. The
// owner is handed to the builder unchanged.
TableViewCell* CellNibRegistry::loadCell(const QString& name, QObject* owner)
{
    const auto it = builders().constFind(name);
    if (it == builders().constEnd() || !*it)
        return nullptr;
    return (*it)(owner);
}

} // namespace ui
