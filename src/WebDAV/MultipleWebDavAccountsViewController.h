#pragma once
// The eight WebDAV account slots of earlier versions, one row each, with the current slot
// checked. The check box of a row makes that slot the current one; a tap on the row opens the
// slot in its editor. No screen of the program opens this list: it works for whoever pushes it.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class Control;
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class MultipleWebDavAccountsViewController : public ui::ViewController,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 8;

    MultipleWebDavAccountsViewController();
    ~MultipleWebDavAccountsViewController() override;

    // The current slot: read from the settings when the view loads, then the one last checked.
    int mCurSelected() const;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::TableView* tableView() const;

    // Pops the list, animated.
    void back(QObject* sender = nullptr);
    // A row's check box: the slot of the row under the touch becomes the current one.
    void checkButtonTapped(ui::Control& sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
