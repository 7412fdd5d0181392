/*
 * Builds a theme row in code and registers that construction under a nib name, so that a table can
 * load the cell as it would from a nib. The constructor creates the five subviews and lays them
 * out, and wireOwner then links the check box to the screen that loaded the cell. Images and theme
 * colours are left for that screen to set through the outlets.
 */
#include "app/SelectThemeTableViewCell.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kIconSide = 30;
constexpr double kCheckSide = 40;
// Comes to 44: the icon spans 7 to 37, which leaves a gap of 7 before the texts.
constexpr double kTextLeft = kIconSide + 14;
} // namespace

void SelectThemeTableViewCell::registerNib()
{
    ui::CellNibRegistry::registerCellBuilder(kNibName, [](QObject* owner) -> ui::TableViewCell* {
        auto* cell = new SelectThemeTableViewCell;
        // Wired once, when the cell is made. A cell reused for another row keeps this connection,
        // so the owner must find the row from the touch and not from the cell's history.
        cell->wireOwner(owner);
        return cell;
    });
}

SelectThemeTableViewCell::SelectThemeTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    ui::View* content = contentView();

    // Added first so that the icon, texts and check box lie over it.
    m_ivBackground = new ui::ImageView;
    // The one-pixel image of a custom colour fills the row; a picture shows its upper part.
    m_ivBackground->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    content->addSubview(m_ivBackground);

    m_ivDocTypeImg = new ui::ImageView;
    m_ivDocTypeImg->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    content->addSubview(m_ivDocTypeImg);

    m_labelText1 = new ui::Label;
    m_labelText1->setFont(ui::boldSystemFontOfSize(15));
    m_labelText1->setText(foundation::localizedString(QStringLiteral("Document Name")));
    content->addSubview(m_labelText1);

    m_labelText2 = new ui::Label;
    m_labelText2->setFont(ui::systemFontOfSize(11));
    m_labelText2->setText(foundation::localizedString(QStringLiteral("Size, type and date")));
    content->addSubview(m_labelText2);

    m_checkButton = new ui::Button(ui::ButtonType::Custom);
    content->addSubview(m_checkButton);

    // Runs after the last subview exists, so the layout isn't cut short by its test for the check
    // button.
    layoutSubviews();
}

SelectThemeTableViewCell::~SelectThemeTableViewCell() = default;

ui::ImageView* SelectThemeTableViewCell::ivBackground() const { return m_ivBackground; }
ui::ImageView* SelectThemeTableViewCell::ivDocTypeImg() const { return m_ivDocTypeImg; }
ui::Label* SelectThemeTableViewCell::labelText1() const { return m_labelText1; }
ui::Label* SelectThemeTableViewCell::labelText2() const { return m_labelText2; }
ui::Button* SelectThemeTableViewCell::checkButton() const { return m_checkButton; }

void SelectThemeTableViewCell::wireOwner(QObject* owner)
{
    // The owner arrives as a plain QObject, so the cast tests whether it also implements the
    // callback interface. A null or unrelated owner gives null, and the cell then works without
    // reporting taps.
    auto* target = dynamic_cast<SelectThemeTableViewCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the connection ends when the owner goes.
    m_checkButton->addTarget(
        owner, [target](ui::Control& sender) { target->checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

void SelectThemeTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    // The check button is created last, so once it is set the other four subviews have been
    // created too.
    if (!m_checkButton)
        return; // still being built
    const ui::Rect bounds = contentView()->bounds();
    const double width = bounds.width();
    const double height = bounds.height();
    // At a width of 320 this gives 232: the texts run from 44 to 276, 4 short of the check box at
    // 280. Below 88 the difference would be negative, so it is held at 0.
    const double textWidth = std::max(0.0, width - kTextLeft - kCheckSide - 4);
    m_ivBackground->setFrame(bounds);
    m_ivDocTypeImg->setFrame(ui::Rect(7, (height - kIconSide) / 2, kIconSide, kIconSide));
    // Both texts are placed from the middle of the row: at a height of 44 the first spans 3 to 23
    // and the second 24 to 39.
    m_labelText1->setFrame(ui::Rect(kTextLeft, height / 2 - 19, textWidth, 20));
    m_labelText2->setFrame(ui::Rect(kTextLeft, height / 2 + 2, textWidth, 15));
    m_checkButton->setFrame(ui::Rect(std::max(0.0, width - kCheckSide), (height - kCheckSide) / 2, kCheckSide, kCheckSide));
}
