#pragma once
// The picker's screen: the programs nearby, an address to type, and this program's own
// address for the user to type on the other side. What it lists and does comes from its
// controller.
#include "platform/peers/NearbyPeers.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace ui {
class Label;
}

namespace peers {

class PeerPickerScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate,
                         public ui::TextFieldDelegate {
public:
    struct Model {
        std::function<QList<NearbyPeer>()> nearby;
        std::function<QString()> discoveryProblem;
        std::function<QString()> message;
        std::function<QString()> ownAddress;
        std::function<void(const NearbyPeer&)> pick;
        std::function<void(const QString& typed)> pickAddress;
        std::function<void()> cancel;
    };
    explicit PeerPickerScreen(Model model);
    ~PeerPickerScreen() override;

    void reload();
    // The address field, for typing into it as a user would.
    ui::TextField* addressField() const;

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    QString tableViewTitleForFooterInSection(ui::TableView&, int section) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void connectTyped();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peers
