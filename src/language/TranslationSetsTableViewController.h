#pragma once
// The list of flash-card sets in the user's order. A tap opens the set; in editing, sets are
// deleted with their cards and moved to another place.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace store {
class ManagedObjectContext;
}
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class AllCardsSet;

class TranslationSetsTableViewController : public ui::ViewController,
                                           public ui::TableViewDataSource,
                                           public ui::TableViewDelegate {
    Q_OBJECT
public:
    TranslationSetsTableViewController();
    ~TranslationSetsTableViewController() override;

    // The rows, as fetched when the view loaded and changed by deletes and moves since.
    const QList<AllCardsSet*>& foldersArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonEdit() const;

    void cancelAction(QObject* sender = nullptr);
    void editButtonClicked(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    bool tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& from,
                                     const ui::IndexPath& to) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    AllCardsSet* setAt(int row) const;
    struct Private;
    std::unique_ptr<Private> d;
};
