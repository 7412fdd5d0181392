#pragma once
// The eight account slots of earlier versions of one service, one row each ("1. alias" over the
// address), with the current slot checked. The check box of a row makes that slot the current
// one; a tap on the row opens the slot in the service's editor. No screen of the program opens
// such a list: it works for whoever pushes it.
#include "core/MyStringsExpAccounts.h"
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

class LegacySlotsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 8;

    ~LegacySlotsViewController() override;

    // The current slot: read from the settings when the view loads, then the one last checked.
    // A setting outside the slots checks no row.
    int mCurSelected() const;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::TableView* tableView() const;

    // Pops the list, animated.
    void back(QObject* sender = nullptr);
    // A row's check box: the row under the touch is treated as its accessory's tap.
    void checkButtonTapped(ui::Control& sender);
    // The slot of the row becomes the current one, in the settings at once.
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    // `title` is the English text of the screen's title.
    LegacySlotsViewController(MyStringsExp::LegacyService service, const char* title);
    // The service's editor of one slot, ready to push.
    virtual ui::ViewController* makeSlotEditor(int slot) const = 0;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
