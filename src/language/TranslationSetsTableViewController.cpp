/*
 * Shows the sets in a table and passes the user's edits on to the set functions. loadView builds
 * the screen and its table, viewDidLoad fills foldersArray from the store, and the table's
 * callbacks then look sets up in that list by row number. Deletes and moves change the list
 * together with the stored sets, so rows and list positions keep matching without another fetch.
 */
#include "language/TranslationSetsTableViewController.h"

#include "app/StoreContext.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "app/ThemedScreen.h"
#include "language/TranslationCardsTableViewController.h"
#include "language/TranslationSets.h"
#include "language/TranslationSetsTableCell.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

struct TranslationSetsTableViewController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef editItem;
    // Turns null by itself when the table is destroyed, so the destructor can tell whether there
    // is still one to detach from.
    QPointer<ui::TableView> tableView;
    // One entry for each table row, in row order; whatever changes the rows has to change this
    // list too.
    QList<AllCardsSet*> foldersArray;
};

TranslationSetsTableViewController::TranslationSetsTableViewController()
    : d(std::make_unique<Private>())
{
}

// The table keeps plain references to this object as data source and delegate, so both are taken
// off before the object goes. There is no table if the view was never loaded.
TranslationSetsTableViewController::~TranslationSetsTableViewController()
{
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

const QList<AllCardsSet*>& TranslationSetsTableViewController::foldersArray() const { return d->foldersArray; }
ui::TableView* TranslationSetsTableViewController::tableView() const { return d->tableView; }
ui::Toolbar* TranslationSetsTableViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* TranslationSetsTableViewController::miv_theme() const { return d->screen.theme; }
ui::Label* TranslationSetsTableViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef TranslationSetsTableViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef TranslationSetsTableViewController::mbBarButtonEdit() const { return d->editItem; }

void TranslationSetsTableViewController::loadView()
{
    // Made before the themed screen, which takes the finished item as an argument.
    d->editItem = ui::BarButtonItem::withTitle(foundation::localizedString("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                               [this](ui::BarButtonItem& sender) { editButtonClicked(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); }, d->editItem);
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void TranslationSetsTableViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Sets"));
    // Fetched once: coming back from a set redraws these rows with what the set screen changed.
    if (store::ManagedObjectContext* context = applicationContext())
        d->foldersArray = allSetsInDisplayOrder(*context);
    // Without a store context the list stays empty and the table has no rows.
    d->tableView->reloadData();
}

void TranslationSetsTableViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    d->tableView->reloadData();
}

void TranslationSetsTableViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TranslationSetsTableViewController::editButtonClicked(QObject*)
{
    // The table's own state decides, so no second flag can disagree with it. The button names what
    // the next tap does: Done while editing, Edit otherwise.
    const bool editing = !d->tableView->isEditing();
    d->tableView->setEditing(editing, true);
    d->editItem->setTitle(foundation::localizedString(editing ? "Done" : "Edit"));
}

AllCardsSet* TranslationSetsTableViewController::setAt(int row) const
{
    // One comparison covers both ends: row -1 becomes 4294967295 as unsigned, which is not below
    // the list's size, and so gives null like a row past the end.
    return unsigned(row) < unsigned(d->foldersArray.size()) ? d->foldersArray.at(row) : nullptr;
}

int TranslationSetsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->foldersArray.size());
}

double TranslationSetsTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&)
{
    return TranslationSetsTableCell::kRowHeight;
}

ui::TableViewCell* TranslationSetsTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     const ui::IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("FolderCell");
    // The cast holds because cells of this identifier are made just below, as that very type.
    auto* cell = static_cast<TranslationSetsTableCell*>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = new TranslationSetsTableCell(identifier);
    // A reused cell still shows its former set, so it is refilled on each pass, new or not.
    cell->setAllCardsSet(setAt(indexPath.row));
    return cell;
}

void TranslationSetsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath)
{
    // Done before the early return, so the row does not stay highlighted when nothing opens.
    tableView.deselectRowAtIndexPath(indexPath, true);
    AllCardsSet* set = setAt(indexPath.row);
    ui::NavigationController* navigation = navigationController();
    if (!set || !navigation)
        return;
    auto* screen = new TranslationCardsTableViewController;
    // Handed over before the push, so the new screen knows its set by the time it appears.
    screen->setMAllCardsSet(set);
    navigation->pushViewController(screen, true);
}

void TranslationSetsTableViewController::tableViewCommitEditingStyle(ui::TableView& tableView,
                                                                    ui::TableViewCellEditingStyle style,
                                                                    const ui::IndexPath& indexPath)
{
    AllCardsSet* set = setAt(indexPath.row);
    if (style != ui::TableViewCellEditingStyle::Delete || !set)
        return;
    // Asked for while the set still exists, since the context is needed after the deletion to
    // save.
    store::ManagedObjectContext* context = set->managedObjectContext();
    deleteSetWithCards(*context, *set);
    // The entry must leave the list before the reload; otherwise the table would build a row from
    // a deleted set.
    d->foldersArray.removeAt(indexPath.row);
    tableView.reloadData();
    // deleteSetWithCards leaves saving to its caller, so the deletion becomes lasting here.
    saveOrExit(*context);
}

void TranslationSetsTableViewController::tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from,
                                                                    const ui::IndexPath& to)
{
    // The list is changed in place: moving row 0 to row 2 turns A, B, C into B, C, A, the order
    // the table already shows.
    moveSet(d->foldersArray, from.row, to.row);
}
