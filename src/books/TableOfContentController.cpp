/*
 * Shows the children of one contents item as a table, from which the user goes deeper or opens a
 * page. Each level is a controller of its own on the navigation stack, pointing into the same item
 * tree, so drilling down copies no items. The row number serves directly as the child index for
 * cells and for both kinds of tap. The table exists only once loadView has run, and the destructor
 * unhooks it from this object.
 */
#include "books/TableOfContentController.h"

#include "books/CHMBrowserController.h"
#include "books/CHMListScreen.h"
#include "formats/CHMDocument.h"
#include "formats/LinkItem.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
const QString kCellIdentifier = QStringLiteral("TOCCell");
}

struct TableOfContentController::Private {
    QPointer<CHMBrowserController> browserController;
    // A plain pointer into the document's tree: unlike the reader pointer above, it does not turn
    // null when its target goes.
    const LinkItem* rootItem = nullptr;
    CHMListScreen screen;
};

TableOfContentController::TableOfContentController(CHMBrowserController* browserController, const LinkItem* rootItem)
    : d(std::make_unique<Private>())
{
    d->browserController = browserController;
    d->rootItem = rootItem;
}

TableOfContentController::~TableOfContentController()
{
    // A table that is still alive must not be left pointing at a destroyed data source and
    // delegate. If the view was never loaded, there is no table to unhook.
    if (d->screen.tableView) {
        d->screen.tableView->setDataSource(nullptr);
        d->screen.tableView->setDelegate(nullptr);
    }
}

const LinkItem* TableOfContentController::rootItem() const { return d->rootItem; }
ui::TableView* TableOfContentController::tableView() const { return d->screen.tableView; }
ui::Toolbar* TableOfContentController::m_topToolBar() const { return d->screen.frame.toolbar; }
ui::Label* TableOfContentController::lbTitle() const { return d->screen.frame.title; }
ui::ImageView* TableOfContentController::miv_theme() const { return d->screen.frame.theme; }

QString TableOfContentController::screenTitle() const
{
    const std::shared_ptr<CHMDocument> document = CHMDocument::CurrentDocument();
    // The top level is recognised by identity: the item is the very object that the current
    // document gives as its contents. A missing item gets the general title too, so the name is
    // read only from a real item.
    if (!d->rootItem || (document && document->tocItems() == d->rootItem))
        return foundation::localizedString("Table Of Contents");
    return d->rootItem->name();
}

void TableOfContentController::cancel() { popCHMListScreen(*this); }

void TableOfContentController::loadView()
{
    d->screen = makeCHMListScreen(this);
    setView(d->screen.frame.root);
}

void TableOfContentController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen.frame, screenTitle());
}

int TableOfContentController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    // With no item there are no rows, hence no row for the table to ask about; the row methods
    // below rely on this and use the item directly.
    return d->rootItem ? d->rootItem->numberOfChildren() : 0;
}

ui::TableViewCell* TableOfContentController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                           const ui::IndexPath& indexPath)
{
    const LinkItem* child = d->rootItem->childAtIndex(indexPath.row);
    ui::TableViewCell* cell = chmListCell(table, kCellIdentifier, child->name());
    // The button opens the children even when the row also has a page, which a tap on the row
    // itself would load instead.
    if (child->numberOfChildren() > 0)
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    return cell;
}

void TableOfContentController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                                 const ui::IndexPath& indexPath)
{
    drillDown(*d->rootItem->childAtIndex(indexPath.row));
}

void TableOfContentController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const LinkItem& child = *d->rootItem->childAtIndex(indexPath.row);
    // A chapter heading without a page of its own opens its sections instead.
    if (child.path().isNull() && child.numberOfChildren() > 0)
        drillDown(child);
    else
        returnToReader(d->browserController, child.path());
}

void TableOfContentController::drillDown(const LinkItem& child)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TableOfContentController(d->browserController, &child), true);
}
