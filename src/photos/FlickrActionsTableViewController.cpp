/*
 * Lists the action rows and turns a tapped row into a call by its index alone, so the order of the
 * list and the cases of the switch have to change together.
 */
#include "photos/FlickrActionsTableViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "photos/FlickrAuthorizationViewController.h"
#include "platform/ui/NavigationController.h"

QList<WebDavActionRow> flickrActionRows(bool isSelected)
{
    QList<WebDavActionRow> rows{actionRow("Reauthorize", "system-switch-user"), actionRow("Log Out", "system-log-out"),
                                actionRow("Check All Files", "checkAll")};
    // These come last so that rows 0 to 2 keep their indexes whether or not photos are checked.
    if (isSelected)
        rows << actionRow("Uncheck All Files", "uncheckAll") << actionRow("Download Selected Files", "flickrDownload");
    return rows;
}

void FlickrActionsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row == 0) {
        // The empty token is stored before the sign-in opens. This branch returns without back(),
        // so the sheet stays on the stack beneath the new screen.
        if (TessadriveAppDelegate* application = TessadriveAppDelegate::sharedDelegate())
            application->setAndStoreFlickrAuthToken(QString());
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(new FlickrAuthorizationViewController, true);
        return;
    }
    // Fetched before back(), so that no member is needed once the sheet has left.
    FlickrActionsDelegate* target = delegate();
    // Leaving first: Log Out takes the stack to its root.
    back();
    if (!target)
        return;
    switch (indexPath.row) {
    case 1: target->flickrLogOut(); break;
    case 2: target->flickrSelectAll(); break;
    case 3: target->flickrUnSelectAll(); break;
    // Row 4, the download; like row 3 it exists only while photos are checked.
    default: target->flickrDownloadSelected(); break;
    }
}
