/*
 * Builds the shared part of a photo row and lays it out. The constructor adds the views to the
 * content view, picture first and spinner after it, so that the spinner is drawn on top. A
 * subclass calls wireOwner to route the two buttons' taps and placeRow to set the frames; the
 * column that returns tells where further lines go.
 */
#include "photos/PhotoRowCell.h"

#include "remote/DropBoxTableViewCell.h"

#include <algorithm>

namespace photos {

namespace {

constexpr double kPictureSide = 64;
constexpr double kButtonSide = 40;
constexpr double kGap = 4;

} // namespace

PhotoRowCell::PhotoRowCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    // The remote-service theme's picture shows through: its text colours are chosen for it.
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();
    m_picture = rowImageButton();
    content->addSubview(m_picture);
    m_spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::Gray);
    m_spinner->setHidesWhenStopped(true);
    content->addSubview(m_spinner);
    m_name = rowLine(ui::boldSystemFontOfSize(18));
    content->addSubview(m_name);
    m_check = rowImageButton();
    content->addSubview(m_check);
}

void PhotoRowCell::wireOwner(QObject* owner)
{
    // A cross-cast: the owner arrives as a QObject, and one that does not implement
    // PhotoRowCellOwner leaves both buttons without a target.
    auto* target = dynamic_cast<PhotoRowCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the taps stop reaching it when it goes.
    m_check->addTarget(
        owner, [target](ui::Control& sender) { target->checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
    m_picture->addTarget(
        owner, [target](ui::Control& sender) { target->previewButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

void PhotoRowCell::place(ui::View* view, double x, double y, double w, double h)
{
    if (view && view->superview() == contentView())
        view->setFrame(ui::Rect(x, y, w, h));
}

PhotoRowCell::TextColumn PhotoRowCell::placeRow(double nameHeight, double linesHeight)
{
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    TextColumn column;
    // In a row 320 wide and 72 high, left is 72 and the width 320 - 72 - 40 - 8 = 200. With a name
    // of 22 and lines of 36, top is 7; a row too small gives 0, not a negative value.
    column.left = kPictureSide + 2 * kGap;
    column.width = std::max(0.0, width - column.left - kButtonSide - 2 * kGap);
    column.top = std::max(0.0, (height - nameHeight - linesHeight) / 2);
    place(m_picture, kGap, (height - kPictureSide) / 2, kPictureSide, kPictureSide);
    if (m_spinner)
        m_spinner->setCenter(QPointF(kGap + kPictureSide / 2, height / 2));
    place(m_name, column.left, column.top, column.width, nameHeight);
    place(m_check, std::max(0.0, width - kButtonSide), (height - kButtonSide) / 2, kButtonSide, kButtonSide);
    return column;
}

} // namespace photos
