#pragma once
// The album picker of one Picasa photo: the account's albums by title, a check mark on the one
// the photo is in. Choosing a row gives the photo that album's id and goes back; the move
// reaches the service only with the photo details' Save. It sends nothing itself.
#include "photos/PhotoService.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class PicasaMoveToAlbumViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
    Q_OBJECT
public:
    PicasaMoveToAlbumViewController();
    ~PicasaMoveToAlbumViewController() override;

    // Set by the opener before the push. The photo is the opener's: the picker writes the album
    // chosen into it while it lives, and does nothing once it is gone.
    void setPhoto(std::weak_ptr<clients::PicasaEntry> photo) { m_photo = std::move(photo); }
    // The albums of the account; none lists nothing.
    const std::optional<clients::PicasaFeed>& mUserAlbumFeed() const { return m_userAlbumFeed; }
    void setMUserAlbumFeed(const std::optional<clients::PicasaFeed>& feed) { m_userAlbumFeed = feed; }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef saveButton() const;

    // Both go back and change nothing.
    void save();
    void cancel();

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    const clients::PicasaEntry* albumAt(int row) const;

    std::weak_ptr<clients::PicasaEntry> m_photo;
    std::optional<clients::PicasaFeed> m_userAlbumFeed;

    struct Views;
    std::unique_ptr<Views> m_views;
};
