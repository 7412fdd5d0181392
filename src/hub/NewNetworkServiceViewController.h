#pragma once
// The chooser of a new account's service: one row per service of the service table, each
// opening that service's form, empty, with the address the service starts from.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class NewNetworkServiceViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
    Q_OBJECT
public:
    struct ServiceRow {
        QString name;  // localised title
        QString image;
    };

    NewNetworkServiceViewController();
    ~NewNetworkServiceViewController() override;

    // The number the new account is listed under, handed to its form.
    int numberOfAccounts() const;
    void setNumberOfAccounts(int number);
    const QList<ServiceRow>& actionsArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* mTitleLabel() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::ImageView* miv_theme() const;

    void cancelAction();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override
    {
        return ui::TableViewCellEditingStyle::None;
    }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
