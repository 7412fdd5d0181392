/*
 * Shows a table of actions and turns a tapped row into one RemoteAction for the subclass.
 * viewDidLoad asks rowsFor for the rows and keeps them in actionsArray, which the row count, the
 * cells and the tap handler all read. Rows carry no action code: a tap compares the row's
 * localised title with kActionsByTitle, so the titles in that table and those given to actionRow
 * must stay the same.
 */
#include "remote/RemoteActionsViewController.h"

#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

namespace {

using foundation::localizedString;

const QString kCellIdentifier = QStringLiteral("RootFolderCell");

// A tapped row is told by its title, in this order; the first that matches decides.
struct TitledAction {
    // The lookup key given to localizedString, not the text on the screen.
    const char* title;
    RemoteAction action;
};
// "Log Out" is matched here although webDavActionRows never makes that row; a subclass that adds
// it through rowsFor gets its tap recognised.
constexpr TitledAction kActionsByTitle[] = {
    {"Create New Folder", RemoteAction::CreateFolder},
    {"Log Out", RemoteAction::LogOut},
    {"Download Selected Files", RemoteAction::DownloadSelected},
    {"Check All Files", RemoteAction::SelectAll},
    {"Uncheck All Files", RemoteAction::UnSelectAll},
    {"Upload Here", RemoteAction::UploadHere},
    {"Move Sel. To Folder", RemoteAction::MoveSelected},
    {"Delete Selected Files", RemoteAction::DeleteSelected},
};

} // namespace

WebDavActionRow actionRow(const char* title, const char* image)
{
    return {localizedString(QString::fromLatin1(title)), QString::fromLatin1(image)};
}

// With both flags false there are two rows, create and check all; with both true there are seven.
// Checked files alone add four rows, and upload mode alone adds one, placed second.
QList<WebDavActionRow> webDavActionRows(bool isSelected, bool isUploadAvailable)
{
    QList<WebDavActionRow> rows{actionRow("Create New Folder", "NewFolder")};
    if (isUploadAvailable)
        rows << actionRow("Upload Here", "upload");
    rows << actionRow("Check All Files", "checkAll");
    if (isSelected) {
        rows << actionRow("Uncheck All Files", "uncheckAll") << actionRow("Download Selected Files", "download")
             << actionRow("Move Sel. To Folder", "MoveToFolder") << actionRow("Delete Selected Files", "trash_can");
    }
    return rows;
}

ui::TableViewCell* webDavActionCell(ui::TableView& tableView, const QString& identifier, const WebDavActionRow& row)
{
    // A reused cell still carries its previous row's content, so whatever depends on the row is
    // set below for new and reused cells alike.
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
        // The same picture for every row, so it is made once with the cell and survives reuse.
        cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
    }
    cell->textLabel()->setText(row.name);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(row.image));
    return cell;
}

struct RemoteActionsViewController::Private {
    bool isSelected = false;
    bool isUploadAvailable = false;
    QList<WebDavActionRow> actionsArray;

    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
};

RemoteActionsViewController::RemoteActionsViewController()
    : d(std::make_unique<Private>())
{
}

RemoteActionsViewController::~RemoteActionsViewController()
{
    // The table may already be gone with its view, which the QPointer shows; otherwise both links
    // back to this controller are cut before it goes.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

bool RemoteActionsViewController::isSelected() const { return d->isSelected; }
void RemoteActionsViewController::setIsSelected(bool selected) { d->isSelected = selected; }
bool RemoteActionsViewController::isUploadAvailable() const { return d->isUploadAvailable; }
void RemoteActionsViewController::setIsUploadAvailable(bool available) { d->isUploadAvailable = available; }
const QList<WebDavActionRow>& RemoteActionsViewController::actionsArray() const { return d->actionsArray; }

ui::Toolbar* RemoteActionsViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* RemoteActionsViewController::miv_theme() const { return d->screen.theme; }
ui::Label* RemoteActionsViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef RemoteActionsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::TableView* RemoteActionsViewController::tableView() const { return d->tableView; }

void RemoteActionsViewController::back(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void RemoteActionsViewController::loadView()
{
    // No further bar item is passed here, so Back is the only button this controller supplies.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void RemoteActionsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString(QStringLiteral("Actions")));
    // rowsFor is virtual and is called here rather than in the constructor, where a subclass's
    // override would not yet be reached. Changing the flags after this point leaves the rows as
    // they are.
    d->actionsArray = rowsFor(d->isSelected, d->isUploadAvailable);
    d->tableView->reloadData();
}

int RemoteActionsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->actionsArray.size());
}

ui::TableViewCell* RemoteActionsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath)
{
    // at() needs a valid index; it holds as long as the table asks only for rows within the count
    // reported above.
    return webDavActionCell(tableView, kCellIdentifier, d->actionsArray.at(indexPath.row));
}

void RemoteActionsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= d->actionsArray.size())
        return;
    // A copy, so the title compared in the loop does not depend on the array staying unchanged.
    const QString name = d->actionsArray.at(indexPath.row).name;
    for (const TitledAction& titled : kActionsByTitle) {
        if (MyStringsExp::isEqualToLocalizedString(name, localizedString(QString::fromLatin1(titled.title)))) {
            // The action may lead to the sheet being closed, so the handler returns at once and
            // touches no member afterwards.
            performAction(titled.action);
            return;
        }
    }
    // A title that matches no known action just closes the sheet, without a call to performAction.
    back();
}
