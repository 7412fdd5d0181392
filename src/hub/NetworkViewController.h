#pragma once
// The services hub: the user's accounts of remote services, which open their browsers (or in
// edit mode their forms, and are added, deleted and reordered there), and the fixed web
// services below them. The list is read again whenever the hub comes back on screen.
#include "app/StoreContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace ui {
class ImageView;
class NavigationController;
class Label;
class Toolbar;
} // namespace ui

class Accounts;
class Folder;

class NetworkViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
    Q_OBJECT
public:
    enum Section { AccountsSection = 0, ServicesSection = 1 };
    struct ServiceRow {
        QString name;  // localised title
        QString image;
    };

    // The store's context is asked of `context` each time the screen reads or writes records.
    explicit NetworkViewController(StoreContextSource context);
    ~NetworkViewController() override;

    // Where the screens the hub opens store files; none is the library root. Held by its id.
    Folder* folder() const;
    void setFolder(Folder* folder);

    const QList<Accounts*>& accountsArray() const;
    const QList<ServiceRow>& actionsArray() const;
    // One account row shows the Delete button of a swipe.
    bool isSwipeToDelete() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* mTitleLabel() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonEdit() const;
    ui::ImageView* miv_theme() const;

    // Every account, in the user's order.
    void fetchAccounts();
    void editButtonClicked();
    void cancelAction();

    void setEditing(bool editing, bool animated) override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                         const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    void tableViewWillBeginEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void tableViewDidEndEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView&, const ui::IndexPath& source,
                                                                    const ui::IndexPath& proposed) override;
    void tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& to) override;

private:
    void openService(ui::NavigationController& navigation, int row);

    struct Private;
    std::unique_ptr<Private> d;
};
