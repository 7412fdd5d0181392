/*
 * Lists the keywords of a CHM index in a table, either in sections by group or as one flat list of
 * search matches. searchListShown chooses between the two, and the table's callbacks read it, so a
 * change of it has to be followed by a reload. Typing runs keywordsBeginningWith over the index
 * and fills searchSource; Cancel returns to the groups. A tapped row is turned into its keyword by
 * keywordAt, and the keyword's path goes to the reader.
 */
#include "books/IndexController.h"

#include "books/CHMBrowserController.h"
#include "books/CHMListScreen.h"
#include "core/MyStringsExpThemes.h"
#include "formats/LinkItem.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"

namespace {
const QString kCellIdentifier = QStringLiteral("IndexCell");
constexpr double kBarHeight = 44;
} // namespace

// Only the second level is searched: the names of the groups are not compared, nor is anything
// below a keyword. Matches keep the order of the index. With the keywords Apple, Map and apply,
// "AP" finds Apple and apply. An empty text is a prefix as well, so it gives the flat list of
// keywords, not an empty one.
std::vector<const LinkItem*> keywordsBeginningWith(const LinkItem* indexRoot, const QString& text)
{
    std::vector<const LinkItem*> found;
    if (!indexRoot)
        return found;
    for (const auto& group : indexRoot->children())
        for (const auto& keyword : group->children())
            if (keyword->name().startsWith(text, Qt::CaseInsensitive))
                found.push_back(keyword.get());
    return found;
}

struct IndexController::Private {
    QPointer<CHMBrowserController> browserController;
    // Borrowed, not owned. The pointers in searchSource lead into this same tree, so it must stay
    // alive and unchanged while the screen uses them.
    const LinkItem* indexSource = nullptr;
    std::vector<const LinkItem*> searchSource;
    bool searchListShown = false;
    bool indexStripShown = true;
    CHMListScreen screen;
    QPointer<ui::SearchBar> searchBar;
};

IndexController::IndexController(CHMBrowserController* browserController, const LinkItem* idxSource)
    : d(std::make_unique<Private>())
{
    d->browserController = browserController;
    d->indexSource = idxSource;
    setTitle(foundation::localizedString("Index"));
}

IndexController::~IndexController()
{
    // The table and the search bar are detached so that neither calls into a screen being
    // destroyed. Both are null if the view was never loaded.
    if (d->screen.tableView) {
        d->screen.tableView->setDataSource(nullptr);
        d->screen.tableView->setDelegate(nullptr);
    }
    if (d->searchBar)
        d->searchBar->setDelegate(nullptr);
}

bool IndexController::isSearchListShown() const { return d->searchListShown; }
const std::vector<const LinkItem*>& IndexController::searchSource() const { return d->searchSource; }
ui::TableView* IndexController::tableView() const { return d->screen.tableView; }
ui::SearchBar* IndexController::searchBar() const { return d->searchBar; }
ui::Toolbar* IndexController::m_topToolBar() const { return d->screen.frame.toolbar; }
ui::Label* IndexController::lbTitle() const { return d->screen.frame.title; }
ui::ImageView* IndexController::miv_theme() const { return d->screen.frame.theme; }

void IndexController::cancel() { popCHMListScreen(*this); }

void IndexController::loadView()
{
    d->screen = makeCHMListScreen(this);
    ui::View& root = *d->screen.frame.root;
    const ui::Rect frame = root.frame();
    auto* search = new ui::SearchBar(ui::RectMake(0, kBarHeight, frame.width(), kBarHeight));
    search->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    search->setDelegate(this);
    root.addSubview(search);
    d->searchBar = search;
    // The toolbar and the search bar take 44 each, so the table starts at 88; in a frame 460 high
    // it gets 372. The max keeps the height from going below zero in a frame lower than 88.
    d->screen.tableView->setFrame(
        ui::RectMake(0, 2 * kBarHeight, frame.width(), std::max(0.0, frame.height() - 2 * kBarHeight)));
    setView(&root);
}

void IndexController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen.frame, foundation::localizedString("Index"));
    // Read after applyTheme, so that the search bar follows the toolbar as themed.
    d->searchBar->setBarStyle(d->screen.frame.toolbar->barStyle());
}

int IndexController::groupCount() const { return d->indexSource ? d->indexSource->numberOfChildren() : 0; }

int IndexController::numberOfSectionsInTableView(ui::TableView&)
{
    // A missing or empty index still reports one section. It has no rows, because the row count
    // finds 0 < 0 false and gives 0.
    return !d->searchListShown && groupCount() > 0 ? groupCount() : 1;
}

int IndexController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    if (d->searchListShown)
        return int(d->searchSource.size());
    return section < groupCount() ? d->indexSource->childAtIndex(section)->numberOfChildren() : 0;
}

// The index path must belong to the list as last reloaded: in the search list the row alone
// counts, otherwise the section is the group and the row its keyword. Without an index there are
// no rows, so no path leads to the second branch.
const LinkItem* IndexController::keywordAt(const ui::IndexPath& indexPath) const
{
    if (d->searchListShown)
        return d->searchSource.at(std::size_t(indexPath.row));
    return d->indexSource->childAtIndex(indexPath.section)->childAtIndex(indexPath.row);
}

ui::TableViewCell* IndexController::tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    return chmListCell(table, kCellIdentifier, keywordAt(indexPath)->name());
}

QString IndexController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    if (d->searchListShown || section >= groupCount())
        return QString();
    return d->indexSource->childAtIndex(section)->name();
}

QStringList IndexController::sectionIndexTitlesForTableView(ui::TableView&)
{
    QStringList letters;
    if (d->searchListShown || !d->indexStripShown)
        return letters;
    // One title for each group in section order, so title i stands for section i.
    for (int i = 0; i < groupCount(); ++i)
        letters << d->indexSource->childAtIndex(i)->name();
    return letters;
}

void IndexController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, false);
    returnToReader(d->browserController, keywordAt(indexPath)->path());
}

void IndexController::reload()
{
    if (d->screen.tableView)
        d->screen.tableView->reloadData();
}

void IndexController::moveOutIndexView()
{
    // The flag changes before the reload, which asks for the strip's titles again.
    d->indexStripShown = false;
    reload();
}

void IndexController::moveInIndexView()
{
    d->indexStripShown = true;
    reload();
}

void IndexController::searchBarTextDidBeginEditing(ui::SearchBar& searchBar)
{
    searchBar.setShowsCancelButton(true, true);
    // The groups stay on screen for now; the flat list comes with the first change of the text.
    moveOutIndexView();
}

void IndexController::searchBarTextDidChange(ui::SearchBar&, const QString& searchText)
{
    // Each change searches the whole index afresh, so deleting a letter brings keywords back.
    d->searchSource = keywordsBeginningWith(d->indexSource, searchText);
    d->searchListShown = true;
    reload();
}

void IndexController::searchBarCancelButtonClicked(ui::SearchBar& searchBar)
{
    searchBar.resignFirstResponder();
    searchBar.setText(QString());
    searchBar.setShowsCancelButton(false, true);
    // Cleared after the text is emptied: should that be reported as a change, it would turn the
    // search list on again. The reload inside moveInIndexView comes last and shows the groups.
    d->searchListShown = false;
    moveInIndexView();
}

// The matches and the hidden strip stay as they are when editing ends; only Cancel restores the
// groups.
void IndexController::searchBarTextDidEndEditing(ui::SearchBar& searchBar) { searchBar.setShowsCancelButton(false, true); }
