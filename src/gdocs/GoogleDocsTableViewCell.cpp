/*
 * Builds the row's labels and buttons once in the constructor and sets their frames by arithmetic
 * each time the row is laid out. The nib builder makes a cell and then wires its two buttons to
 * the owner, so a cell made straight from the constructor answers no taps. The views are held by
 * QPointers, which turn null when a view is deleted, and the layout tests for that before it moves
 * one.
 */
#include "gdocs/GoogleDocsTableViewCell.h"

#include "core/ImageResources.h"
#include "remote/DropBoxTableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace {

// The three text lines stacked, 21 + 11 + 11 = 43; a change to either line height below must be
// carried over here.
constexpr double kBlockHeight = 43;
constexpr double kNameHeight = 21;
constexpr double kLineHeight = 11;
constexpr double kButtonSide = 40;
constexpr double kStarWidth = 16;
constexpr double kGap = 4;

} // namespace

void GoogleDocsTableViewCell::registerNib()
{
    ui::CellNibRegistry::registerCellBuilder(kNibName, [](QObject* owner) -> ui::TableViewCell* {
        auto* cell = new GoogleDocsTableViewCell;
        cell->wireOwner(owner);
        return cell;
    });
}

GoogleDocsTableViewCell::GoogleDocsTableViewCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    // The remote-service theme's picture shows through: its text colours are chosen for it.
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();

    m_typeButton = rowImageButton();
    content->addSubview(m_typeButton);
    m_name = rowLine(ui::boldSystemFontOfSize(15));
    m_name->setTextColor(Qt::black);
    // A long title shrinks to fit, from 15 points down to no less than 12.
    m_name->setAdjustsFontSizeToFitWidth(true);
    m_name->setMinimumFontSize(12);
    content->addSubview(m_name);
    m_type = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_type);
    m_created = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_created);
    m_star = rowLine(ui::systemFontOfSize(15));
    m_star->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(m_star);
    m_download = rowImageButton();
    m_download->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("download")), ui::ControlStateNormal);
    content->addSubview(m_download);

    layoutSubviews();
}

GoogleDocsTableViewCell::~GoogleDocsTableViewCell() = default;

ui::Label* GoogleDocsTableViewCell::m_docNameLabel() const { return m_name; }
void GoogleDocsTableViewCell::setM_docNameLabel(ui::Label* label) { m_name = label; }
ui::Label* GoogleDocsTableViewCell::m_docTypeLabel() const { return m_type; }
void GoogleDocsTableViewCell::setM_docTypeLabel(ui::Label* label) { m_type = label; }
ui::Label* GoogleDocsTableViewCell::m_docCreatedLabel() const { return m_created; }
void GoogleDocsTableViewCell::setM_docCreatedLabel(ui::Label* label) { m_created = label; }
ui::Label* GoogleDocsTableViewCell::m_docStarLabel() const { return m_star; }
void GoogleDocsTableViewCell::setM_docStarLabel(ui::Label* label) { m_star = label; }
ui::Button* GoogleDocsTableViewCell::m_docTypeButton() const { return m_typeButton; }
void GoogleDocsTableViewCell::setM_docTypeButton(ui::Button* button) { m_typeButton = button; }
ui::Button* GoogleDocsTableViewCell::m_downloadButton() const { return m_download; }
void GoogleDocsTableViewCell::setM_downloadButton(ui::Button* button) { m_download = button; }

// An owner that is null or lacks the callback interface makes the cast yield null, and the buttons
// stay without targets. Call it only on a finished cell, since both buttons are used unchecked.
void GoogleDocsTableViewCell::wireOwner(QObject* owner)
{
    auto* target = dynamic_cast<GoogleDocsTableViewCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the taps stop reaching it when it goes.
    m_typeButton->addTarget(
        owner, [target](ui::Control& sender) { target->previewButtonTapped(sender); }, ui::ControlEventTouchUpInside);
    m_download->addTarget(
        owner, [target](ui::Control& sender) { target->downloadButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

void GoogleDocsTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_download)
        return; // the constructor has not made every view yet
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    const double textLeft = kButtonSide + kGap;
    // At a width of 320 the text starts at 44 and is 320 - 44 - 16 - 40 - 8 = 212 wide, which puts
    // the star at 260 and the right button at 280. A row too narrow gives 0, not a negative width.
    const double textWidth = std::max(0.0, width - textLeft - kStarWidth - kButtonSide - 2 * kGap);
    // In a row 63 high the lines start at 10, 31 and 42; in one lower than 43 they start at 0 and
    // run past the bottom edge.
    const double top = std::max(0.0, (height - kBlockHeight) / 2);
    const double buttonTop = (height - kButtonSide) / 2;

    // Frames count from the superview's corner, so a view that an outlet setter took from
    // elsewhere is left where its own parent has it.
    const auto place = [content](ui::View* view, double x, double y, double w, double h) {
        if (view && view->superview() == content)
            view->setFrame(ui::Rect(x, y, w, h));
    };
    place(m_typeButton, 2, buttonTop, kButtonSide, kButtonSide);
    place(m_name, textLeft, top, textWidth, kNameHeight);
    place(m_type, textLeft, top + kNameHeight, textWidth, kLineHeight);
    place(m_created, textLeft, top + kNameHeight + kLineHeight, textWidth, kLineHeight);
    place(m_star, textLeft + textWidth + kGap, top, kStarWidth, kNameHeight);
    place(m_download, std::max(0.0, width - kButtonSide), buttonTop, kButtonSide, kButtonSide);
}
