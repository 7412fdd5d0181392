#pragma once
// The Picasa browser: the account's albums, an album's photos and videos, or the photos a search
// found; four sorts; an edit mode that adds albums (its "Add New Album" row) and deletes albums
// and photos; a photo's download into the library behind a question; a video played from its
// picture. Opened to upload, an album row's button sends what the browser was given into that
// album, and the album then opens. The rules are the model's (photos/PicasaBrowserModel); this
// screen keeps the views, alerts and navigation.
#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "photos/NewAlbumViewController.h"
#include "photos/PicasaAlbumDetailsViewController.h"
#include "photos/PicasaBrowserModel.h"
#include "photos/PicasaPhotoDetailsViewController.h"
#include "photos/PicassaTableViewCell.h"
#include "platform/media/Asset.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "remote/RemoteScreenFrame.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class Accounts;
class Attachment;
class Folder;
class ThumbnailCaches;

class PicasaViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SearchBarDelegate,
                             public ui::AlertViewDelegate,
                             public NewAlbumViewControllerDelegate,
                             public PicasaAlbumDetailsViewControllerDelegate,
                             public PicasaPhotoDetailsViewControllerDelegate,
                             public PicassaTableViewCellOwner {
    Q_OBJECT
public:
    // The photo service the screen signs in and works with: photos::sharedPhotosService in the
    // program, a test's own elsewhere.
    using ServiceSource = std::function<photos::PhotoService&()>;
    PicasaViewController(StoreContextSource context, ServiceSource service = &photos::sharedPhotosService);
    ~PicasaViewController() override;

    // Set by the opener before the push.
    Accounts* account() const;
    void setAccount(Accounts* account);
    Folder* folder() const;
    void setFolder(Folder* folder);
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    const std::optional<media::Asset>& photoEntry() const { return m_photoEntry; }
    void setPhotoEntry(std::optional<media::Asset> asset) { m_photoEntry = std::move(asset); }
    // Kept alive by the opener while the browser shows.
    void setArraySelectedPhotos(const AlbumSelection* selection) { m_arraySelectedPhotos = selection; }
    bool isUploadAvailable() const { return m_isUploadAvailable; }
    void setIsUploadAvailable(bool value) { m_isUploadAvailable = value; }

    // Null until the view loads.
    photos::PicasaBrowserModel* model() const { return m_model.get(); }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const { return m_tableView; }
    ui::Label* m_titleLabel() const { return m_title; }
    ui::SegmentedControl* m_sortSegmentedControl() const { return m_sortControl; }
    ui::SearchBar* m_searchBar() const { return m_searchBarView; }
    ui::BarButtonItemRef mbBarButtonEdit() const { return m_editButton; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_backButton; }
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    ui::ImageView* miv_theme() const { return m_theme; }

    // The photo of the last download question or preview.
    const std::optional<clients::PicasaEntry>& selectedPhoto() const { return m_selectedPhoto; }

    // The interface's actions.
    void getAlbumClicked();
    void backClicked();
    void editButtonClicked();
    void toggleSortCriteria();
    void updateUI();
    void checkButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control& sender) override;

    // What the forms and details screens ask of the browser.
    void newAlbumNamed(const QString& name, const QString& description, quint32 access) override;
    void updateAlbumNamed(const clients::PicasaEntry& album) override;
    void deleteAlbum(const clients::PicasaEntry& album) override;
    void albumChangedInPlace(const clients::PicasaEntry& album) override;
    void updatePhoto(const clients::PicasaEntry& photo) override;
    void deletePhoto(const clients::PicasaEntry& photo) override;
    void downloadImageForPhoto(const clients::PicasaEntry& photo) override;
    void photoChangedInPlace(const clients::PicasaEntry& photo) override;

    // ui::SearchBarDelegate
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;
    // ui::AlertViewDelegate
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 75; }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override;

private:
    void connectModel();
    void showTitle();
    std::optional<ui::IndexPath> rowOfTouch(ui::Control& sender) const;
    const clients::PicasaEntry* entryAt(const ui::IndexPath& indexPath) const;
    graphics::Image pictureFor(const QUrl& url);
    std::function<graphics::Image(const QUrl&)> pictureSource();
    void play(const QUrl& video);
    void openSlidesShow(int row);
    void openAlbumDetails(const clients::PicasaEntry& album);
    void openPhotoDetails(const clients::PicasaEntry& photo);

    StoreContextSource m_context;
    ServiceSource m_serviceSource;
    store::RecordRef<Accounts> m_account;
    store::RecordRef<Folder> m_folder;
    store::RecordRef<Attachment> m_attachment;
    std::optional<media::Asset> m_photoEntry;
    const AlbumSelection* m_arraySelectedPhotos = nullptr;
    bool m_isUploadAvailable = false;

    std::unique_ptr<photos::PicasaBrowserModel> m_model;
    std::optional<clients::PicasaEntry> m_selectedPhoto;
    // The browser's own caches where no application runs (a test).
    std::unique_ptr<ThumbnailCaches> m_ownThumbnails;
    std::unique_ptr<remote::PictureReloads> m_pictureReloads;

    QPointer<ui::ImageView> m_theme;
    QPointer<ui::Toolbar> m_toolbar;
    QPointer<ui::Label> m_title;
    QPointer<ui::SearchBar> m_searchBarView;
    QPointer<ui::SegmentedControl> m_sortControl;
    QPointer<ui::TableView> m_tableView;
    ui::BarButtonItemRef m_backButton;
    ui::BarButtonItemRef m_editButton;
    ui::BarButtonItemRef m_refreshButton;
};
