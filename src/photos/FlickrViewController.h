#pragma once
// The Flickr browser: the signed-in account's sets and photos, "Recent", "Interesting" and tag
// searches, the rows' pictures, checks kept across lists, an edit mode that deletes photos of the
// own list or a set, the actions sheet (sign in again, sign out, check all, uncheck, download the
// checked photos into the library). Opened to upload, it sends the document, the photo, the
// selection or the checked pictures first and then lists the own photos. The rules and calls
// are the model's (photos/FlickrBrowserModel); this screen keeps the views, alerts and
// navigation; the photo details, the set picker and the set forms report back to it here.
#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "photos/FlickrActionsTableViewController.h"
#include "photos/EditSetMetaViewController.h"
#include "photos/FlickrBrowserModel.h"
#include "photos/FlickrPhotoDetailsViewController.h"
#include "photos/FlickrSetsViewController.h"
#include "photos/FlickrTableViewCell.h"
#include "photos/NewSetViewController.h"
#include "platform/media/Asset.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "remote/RemoteScreenFrame.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class Attachment;
class Folder;
class ThumbnailCaches;

class FlickrViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SearchBarDelegate,
                             public ui::AlertViewDelegate,
                             public FlickrActionsDelegate,
                             public FlickrPhotoDetailsViewControllerDelegate,
                             public FlickrSetsViewControllerDelegate,
                             public NewSetViewControllerDelegate,
                             public EditSetMetaViewControllerDelegate,
                             public FlickrTableViewCellOwner {
    Q_OBJECT
public:
    // `context` is the application's Flickr context (keys, addresses, token) unless a test
    // gives its own; `userID` the signed-in account's id.
    using ContextSource = std::function<clients::FlickrAPIContext&()>;
    FlickrViewController(StoreContextSource store, ContextSource context = {}, std::function<QString()> userID = {});
    ~FlickrViewController() override;

    // Set by the opener before the push.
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

    photos::FlickrBrowserModel* model() const { return m_model.get(); }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const { return m_tableView; }
    ui::Label* m_titleLabel() const { return m_title; }
    ui::SearchBar* m_searchBar() const { return m_searchBarView; }
    ui::BarButtonItemRef mbBarButtonEdit() const { return m_editButton; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_backButton; }
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    ui::ImageView* miv_theme() const { return m_theme; }

    // The interface's actions.
    void backClicked();
    void getAlbumClicked();
    void editButtonClicked();
    void actionClicked();
    void updateUserInterface();
    void checkButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control& sender) override;

    // FlickrActionsDelegate
    void flickrDownloadSelected() override;
    void flickrUnSelectAll() override;
    void flickrSelectAll() override;
    void flickrLogOut() override;

    // The edits the details screen, the set picker and the set forms ask for: the model's calls.
    void setMetaAndPermForPhoto(const QString& photoId, const QString& title, const QString& description, bool isPublic,
                                bool isFriend, bool isFamily, bool isMetaChanged, bool isPermChanged) override;
    void deletePhoto(const QString& photoId) override;
    void addPhotoToSet(const QString& setId, const QString& photoId) override;
    void removePhotoFromSet(const QString& setId, const QString& photoId) override;
    void createPhotoSet(const QString& photoId, const QString& title, const QString& description) override;
    void updatePhotoSet(const QString& setId, const QString& title, const QString& description) override;

    // ui::SearchBarDelegate
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;
    // ui::AlertViewDelegate
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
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
    std::optional<QList<photos::FlickrUploadItem>> uploadList() const;
    QVariantMap photoAt(int row) const;
    void openSlidesShow(int row);
    graphics::Image thumbnailFor(const QVariantMap& photo);

    StoreContextSource m_store;
    ContextSource m_contextSource;
    std::function<QString()> m_userID;
    store::RecordRef<Folder> m_folder;
    store::RecordRef<Attachment> m_attachment;
    std::optional<media::Asset> m_photoEntry;
    const AlbumSelection* m_arraySelectedPhotos = nullptr;
    bool m_isUploadAvailable = false;

    std::unique_ptr<photos::FlickrBrowserModel> m_model;
    // The browser's own caches where no application runs (a test).
    std::unique_ptr<ThumbnailCaches> m_ownThumbnails;
    std::unique_ptr<remote::PictureReloads> m_pictureReloads;

    QPointer<ui::ImageView> m_theme;
    QPointer<ui::Toolbar> m_toolbar;
    QPointer<ui::Label> m_title;
    QPointer<ui::SearchBar> m_searchBarView;
    QPointer<ui::TableView> m_tableView;
    ui::BarButtonItemRef m_backButton;
    ui::BarButtonItemRef m_editButton;
    ui::BarButtonItemRef m_refreshButton;
    ui::BarButtonItemRef m_actionButton;
};
