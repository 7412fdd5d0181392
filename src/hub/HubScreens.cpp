/*
 * Gives the remote-service screens one look and one check before network use. The theme is written
 * into a bar, picture, title and Back button that must already exist. Lists create a cell with
 * makeServiceCell when none can be reused, then fill new and reused ones alike through
 * showServiceRow. The internet check informs the user itself, so its caller only has to stop on
 * false.
 */
#include "hub/HubScreens.h"

#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/system/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

namespace hub {

using foundation::localizedString;

void applyRemoteServiceTheme(const ThemedScreen& screen, const QString& title)
{
    screen.toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle()));
    screen.theme->setImage(Operations::getCurrentGoogleTheme());
    screen.title->setText(title);
    screen.back->setTitle(localizedString("Back"));
}

ui::TableViewCell* makeServiceCell(ui::TableViewCellStyle style, const QString& identifier)
{
    auto* cell = new ui::TableViewCell(style, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // The custom view is set as well as the type, so that the arrow appears as the program's own
    // picture.
    cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
    return cell;
}

void showServiceRow(ui::TableViewCell& cell, const QString& title, const QString& image)
{
    cell.textLabel()->setText(title);
    cell.textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell.textLabel()->setAdjustsFontSizeToFitWidth(true);
    // Cells are reused, so an empty name must clear the image left by the row shown before.
    cell.imageView()->setImage(image.isEmpty() ? graphics::Image() : Operations::iphoneIpadImageNamed(image));
}

bool internetIsReachable()
{
    // Any status other than NotReachable counts as a connection.
    if (sys::internetConnectionStatus() != sys::NetworkStatus::NotReachable)
        return true;
    auto* alert = new ui::AlertView(localizedString("Network Connection Error"),
                                    localizedString("You require an internet connection to use this feature."),
                                    nullptr, localizedString("OK"));
    alert->show();
    return false;
}

} // namespace hub
