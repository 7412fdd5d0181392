/*
 * Shows one entry of a remote service's listing as a row with a type image, three lines of text
 * and a check button. The constructor creates the views, loadFromNib then connects the two buttons
 * to the owner, and setEntry fills the row, taking its wording from the backend. layoutSubviews
 * computes the positions from the current size of the content view. The views are reached through
 * outlets that can be pointed elsewhere, and both filling and layout follow the outlets as they
 * stand.
 */
#include "remote/DropBoxTableViewCell.h"

#include "core/ImageResources.h"
#include "core/UIColorHSVAdditions.h"
#include "core/MyStringsExpPaths.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace {

// The three lines stand as one block in the middle of the row, whatever its height.
constexpr double kBlockHeight = 43;
// One name line and two small lines make up the block: 21 + 11 + 11 = 43. Changing a line height
// means changing kBlockHeight too, or the block is no longer centred.
constexpr double kNameHeight = 21;
constexpr double kLineHeight = 11;
constexpr double kButtonSide = 40;
constexpr double kGap = 4;

} // namespace

// The label comes back without a parent, and the caller has to add it to a view. The grey is only
// a starting colour, which setEntry replaces with the theme's.
ui::Label* rowLine(const QFont& font)
{
    auto* label = new ui::Label;
    label->setFont(font);
    label->setTextColor(Qt::darkGray);
    label->setHighlightedTextColor(Qt::white);
    label->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    return label;
}

ui::Button* rowImageButton()
{
    auto* button = new ui::Button(ui::ButtonType::Custom);
    button->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    return button;
}

// Only the listed kinds pass through unchanged: "folder_user" stays as it is, while an empty or
// unknown icon name becomes "folder". A new kind needs an entry here before its own image is used.
QString remoteFolderImageName(const QString& icon)
{
    static const QStringList kinds = {QStringLiteral("folder_public"), QStringLiteral("folder_user"),
                                      QStringLiteral("folder_photos")};
    return kinds.contains(icon) ? icon : QStringLiteral("folder");
}

// Lets a cell be built by its nib name. The builder goes through loadFromNib, so cells made this
// way get their taps connected like those made directly.
void DropBoxTableViewCell::registerNib()
{
    ui::CellNibRegistry::registerCellBuilder(
        kNibName, [](QObject* owner) -> ui::TableViewCell* { return loadFromNib(owner, QString()); });
}

DropBoxTableViewCell* DropBoxTableViewCell::loadFromNib(QObject* owner, const QString& reuseIdentifier)
{
    auto* cell = new DropBoxTableViewCell(reuseIdentifier);
    // Has to follow construction, because it attaches handlers to the two buttons made there.
    cell->wireOwner(owner);
    return cell;
}

DropBoxTableViewCell::DropBoxTableViewCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    // The remote-service theme's picture shows through: its text colours are chosen for it.
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();

    m_docType = rowImageButton();
    content->addSubview(m_docType);

    // Long server names shrink before they are cut.
    m_name = rowLine(ui::boldSystemFontOfSize(15));
    m_name->setTextColor(Qt::black);
    m_name->setAdjustsFontSizeToFitWidth(true);
    m_name->setMinimumFontSize(12);
    content->addSubview(m_name);

    m_size = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_size);
    m_createdDate = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_createdDate);
    m_ext = rowLine(ui::systemFontOfSize(10));
    m_ext->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(m_ext);

    // layoutSubviews returns while m_check is unset, so any other view it places must be created
    // before this one.
    m_check = rowImageButton();
    content->addSubview(m_check);

    // During construction this call reaches this class's own version, never an override in a
    // subclass.
    layoutSubviews();
}

DropBoxTableViewCell::~DropBoxTableViewCell() = default;

ui::Label* DropBoxTableViewCell::labelName() const { return m_name; }
// The outlet setters change the pointer only. The view made by the constructor stays in the
// content view, but setEntry no longer fills it and layoutSubviews no longer places it.
void DropBoxTableViewCell::setLabelName(ui::Label* label) { m_name = label; }
ui::Label* DropBoxTableViewCell::m_lbSize() const { return m_size; }
void DropBoxTableViewCell::setM_lbSize(ui::Label* label) { m_size = label; }
ui::Label* DropBoxTableViewCell::m_lbCreatedDate() const { return m_createdDate; }
ui::Label* DropBoxTableViewCell::m_lbExt() const { return m_ext; }
void DropBoxTableViewCell::setM_lbCreatedDate(ui::Label* label) { m_createdDate = label; }
ui::Button* DropBoxTableViewCell::m_docTypeImg() const { return m_docType; }
void DropBoxTableViewCell::setM_docTypeImg(ui::Button* button) { m_docType = button; }
ui::Button* DropBoxTableViewCell::checkButton() const { return m_check; }
void DropBoxTableViewCell::setCheckButton(ui::Button* button) { m_check = button; }

// Texts, colours and the name's font are set again on each call, so a cell reused for another
// entry keeps none of them from the previous one.
void DropBoxTableViewCell::setEntry(const remote::Entry& entry, const remote::Backend& backend)
{
    m_entry = entry;
    const QColor textColour = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    const QColor secondColour = UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    m_name->setText(backend.nameText(entry));
    m_name->setTextColor(textColour);
    m_size->setTextColor(textColour);
    m_createdDate->setText(backend.dateText(entry));
    m_createdDate->setTextColor(secondColour);
    m_ext->setText(backend.modeText(entry));
    m_ext->setTextColor(secondColour);
    if (entry.isFolder()) {
        m_name->setFont(ui::boldSystemFontOfSize(18));
        // Clears the size a file may have left in this cell.
        m_size->setText(QString());
        m_docType->setImage(Operations::iphoneIpadImageNamed(remoteFolderImageName(entry.icon)), ui::ControlStateNormal);
    } else {
        m_name->setFont(ui::boldSystemFontOfSize(15));
        // The whole 64-bit count where the service gives no words of its own.
        m_size->setText(entry.sizeText.isEmpty() ? Bytes::prettyBytes(entry.size()) : entry.sizeText);
    }
}

// Connects the buttons only if the owner implements the callback interface; a null owner or any
// other object leaves the cell without tap handling. The owner and the captured target are the
// same object seen through two types, so the registration's lifetime covers both.
void DropBoxTableViewCell::wireOwner(QObject* owner)
{
    auto* target = dynamic_cast<DropBoxTableViewCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the taps stop reaching it when it goes.
    m_check->addTarget(
        owner, [target](ui::Control& sender) { target->checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
    m_docType->addTarget(
        owner, [target](ui::Control& sender) { target->previewButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

// Recomputes all frames from the content view's bounds. With 320 by 60, the text starts at 44 and
// is 232 wide, the block's top is 8.5, and the buttons sit at height 10 with the check button at
// 280.
void DropBoxTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_check)
        return; // the constructor has not made every view yet
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    const double textLeft = kButtonSide + kGap;
    // A row narrower than both buttons and gaps, 88 in all, gets text of zero width instead of a
    // negative one.
    const double textWidth = std::max(0.0, width - textLeft - kButtonSide - kGap);
    // In a row lower than the block the text starts at the top edge and runs over the bottom. The
    // buttons are not clamped and stay centred.
    const double top = std::max(0.0, (height - kBlockHeight) / 2);
    const double buttonTop = (height - kButtonSide) / 2;

    // A view an outlet was pointed at elsewhere is not this cell's to move.
    const auto place = [content](ui::View* view, double x, double y, double w, double h) {
        if (view && view->superview() == content)
            view->setFrame(ui::Rect(x, y, w, h));
    };
    place(m_docType, 2, buttonTop, kButtonSide, kButtonSide);
    place(m_check, std::max(0.0, width - kButtonSide), buttonTop, kButtonSide, kButtonSide);
    place(m_name, textLeft, top, textWidth, kNameHeight);
    // Size and mode text share one rectangle. m_ext is right-aligned, so the two read as a single
    // line with the mode at its far end.
    place(m_size, textLeft, top + kNameHeight, textWidth, kLineHeight);
    place(m_ext, textLeft, top + kNameHeight, textWidth, kLineHeight);
    place(m_createdDate, textLeft, top + kNameHeight + kLineHeight, textWidth, kLineHeight);
}
