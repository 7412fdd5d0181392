/*
 * Serves a row of either section from one function: it asks the table for a spare cell, builds one
 * if there is none, then fills in the row's text and picture. Style and accessory are set at
 * creation, while the content is written on each call.
 */
#include "media/ActionRowCell.h"

#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

ui::TableViewCell* actionRowCell(ui::TableView& tableView, bool local, const QString& name, const QString& image,
                                 const Accounts* account)
{
    // The style is fixed when a cell is made, so the two styles need separate identifiers; sharing
    // one could hand a "NetworkCell" row a cell of the other style.
    const QString identifier = local ? QStringLiteral("RootFolderCell") : QStringLiteral("NetworkCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new ui::TableViewCell(local ? ui::TableViewCellStyle::Default : ui::TableViewCellStyle::Subtitle, identifier);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
    }
    // A reused cell still carries its former row's content.
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setText(foundation::localizedString(name));
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(image));
    if (!local) {
        QString detail;
        if (account)
            detail = account->alias().isEmpty() ? account->login()
                                                : QStringLiteral("%1:%2").arg(account->alias(), account->login());
        cell->detailTextLabel()->setText(detail);
        cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    }
    return cell;
}
