#pragma once
// A help file's keyword index: one section per initial letter with the letters at the side, and
// a search bar above that lists, in one section, the keywords that begin with what is typed. A
// keyword loads its page in the reader and returns straight to the reader.
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class CHMBrowserController;
class LinkItem;

// The keywords of a grouped index (root, letter groups, keywords) whose names begin with
// `text`, without regard to case, in index order; sub-keywords are not searched.
std::vector<const LinkItem*> keywordsBeginningWith(const LinkItem* indexRoot, const QString& text);

class IndexController : public ui::ViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::SearchBarDelegate {
    Q_OBJECT
public:
    // `idxSource` lives in the reader's document, which the reader keeps open while this screen
    // stands above it; none shows an empty index.
    IndexController(CHMBrowserController* browserController, const LinkItem* idxSource);
    ~IndexController() override;

    // Whether the search list is shown instead of the grouped index, and its keywords.
    bool isSearchListShown() const;
    const std::vector<const LinkItem*>& searchSource() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::SearchBar* searchBar() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::ImageView* miv_theme() const;

    // Back: to the reader.
    void cancel();
    // The letter strip at the side steps aside while the user types, and comes back.
    void moveOutIndexView();
    void moveInIndexView();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    QString tableViewTitleForHeaderInSection(ui::TableView& table, int section) override;
    QStringList sectionIndexTitlesForTableView(ui::TableView& table) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    void searchBarTextDidBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const QString& searchText) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarTextDidEndEditing(ui::SearchBar& searchBar) override;

private:
    const LinkItem* keywordAt(const ui::IndexPath& indexPath) const;
    int groupCount() const;
    void reload();
    struct Private;
    std::unique_ptr<Private> d;
};
