#pragma once
// The browser screen of every remote-folder connector: one folder of an account at a time, in a
// section of folders (with its ".." row) and one of files, walked into and out of, sorted by
// the four keys, files checked, entries deleted by a swipe, folders made and queues run through
// the actions sheet. The rules live in the family's model (remote/RemoteBrowserModel) over the
// service's backend; this screen keeps the views, the alerts and the navigation, and a
// connector's browser says what is its own (title, actions sheet, details screen, picker,
// rows). The folder last entered is kept as the account's address, so the next opening starts
// there.
#include "app/MoviePlayback.h"
#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "platform/graphics/Image.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "remote/DropBoxTableViewCell.h"
#include "remote/NewWebDavFolderViewController.h"
#include "remote/RemoteBrowserModel.h"
#include "remote/WebDavDetailsViewController.h"
#include "remote/WebDavMoveToFolderViewController.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class Accounts;
class Attachment;
class Folder;
namespace remote {
class PictureReloads;
class RemoteThumbnails;
}


class RemoteListViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate,
                                 public ui::AlertViewDelegate,
                                 public DropBoxTableViewCellOwner,
                                 public NewWebDavFolderDelegate,
                                 public WebDavMoveToFolderDelegate,
                                 public WebDavDetailsDelegate {
    Q_OBJECT
public:
    // Makes the backend of the account: the connector's, or a test's own.
    using BackendFactory = std::function<std::unique_ptr<remote::Backend>(const Accounts& account)>;

    RemoteListViewController(StoreContextSource context, BackendFactory backend);
    ~RemoteListViewController() override;

    // Set by the opener before the screen shows. Records are held by their ids.
    Folder* folder() const;
    void setFolder(Folder* folder);
    Accounts* account() const;
    void setAccount(Accounts* account);
    bool isUploadAvailable() const { return m_isUploadAvailable; }
    void setIsUploadAvailable(bool value) { m_isUploadAvailable = value; }
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    const std::optional<media::Asset>& photoEntry() const { return m_photoEntry; }
    void setPhotoEntry(std::optional<media::Asset> asset) { m_photoEntry = std::move(asset); }
    const std::optional<media::MediaItem>& mediaItem() const { return m_mediaItem; }
    void setMediaItem(std::optional<media::MediaItem> item) { m_mediaItem = std::move(item); }
    // Kept alive by the opener while the browser shows.
    void setArraySelectedPhotos(const AlbumSelection* selection) { m_arraySelectedPhotos = selection; }

    remote::RemoteBrowserModel* model() const { return m_model.get(); }

    // Outlets; null until the view is loaded.
    ui::TextField* urlText() const { return m_urlText; }
    ui::Label* m_titleLabel() const { return m_title; }
    ui::TableView* tableView() const { return m_tableView; }
    ui::BarButtonItemRef listOrCancelButton() const { return m_listButton; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_backButton; }
    ui::BarButtonItemRef actionsButton() const { return m_actionsButton; }
    ui::SegmentedControl* m_sortSegmentedControl() const { return m_sortControl; }
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    ui::ImageView* miv_theme() const { return m_theme; }

    // Lists the folder the address field names ("/" added), under the busy alert's caller.
    void listDir();
    // Stores the address as the account's and saves the store.
    void setCurrentAddress(const QString& address);
    void listAction();
    void backAction();
    void importAction();
    void toggleSortCriteria();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                         const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;

    bool textFieldShouldReturn(ui::TextField& textField) override;
    void textFieldDidEndEditing(ui::TextField& textField) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    void checkButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control& sender) override;

    // The actions sheet's rows; each takes the sheet off the stack first.
    void createFolderAction();
    void selectAllAction();
    void unSelectAllAction();
    void downloadSelectedAction();
    void uploadHereAction();
    void deleteSelectedAction();
    void moveSelectedAction();
    void createNewFolder(const QString& name) override;

    // The details screen's answers: one entry of the folder shown.
    void previewDocument(const remote::Entry& entry) override;
    void printDocument(const remote::Entry& entry) override;
    void downloadDocument(const remote::Entry& entry) override;
    void deleteDocument(const remote::Entry& entry) override;
    void updateDocument(const remote::Entry& entry, const QString& newName) override;
    void moveDocToFolder(const QString& address, const remote::Entry& entry) override;
    // The folder picker's answer for the checked files: the move queue into that folder.
    void moveToFolder(const QString& address) override;

    // Sends what the browser was opened with (or the checked documents) into the folder shown;
    // false when there is nothing to send.
    bool uploadHere();

    // The picture of a file row whose entry has one, or a null image while it is on its way
    // (the first ask sends for it); the row shows its type icon meanwhile.
    virtual graphics::Image cachedImageForFile(const remote::Entry& entry);

protected:
    // What a connector's browser makes its own.
    virtual QString screenTitle(const Accounts& account) const = 0;
    // The actions sheet, its delegate this screen, for a browser with checked files or not.
    virtual ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) = 0;
    // The details screen of one entry, not yet given its entry, rows or folder.
    virtual WebDavDetailsViewController* makeDetails() { return new WebDavDetailsViewController; }
    // Whether a file's details sheet shows its picture, once it has come, in place of its icon.
    virtual bool detailsShowPicture() const { return false; }
    // The folder picker over the folder shown, listing through `backend`.
    virtual WebDavMoveToFolderViewController* makeFolderPickerFor(std::unique_ptr<remote::Backend> backend)
    {
        return new WebDavMoveToFolderViewController(std::move(backend));
    }
    // Whether the user may type a folder's address; otherwise the field only shows it.
    virtual bool addressIsEditable() const { return true; }
    // Lists the account's folder when the view has loaded; a connector may ask something first.
    virtual void startFirstListing();
    // A failed request the connector shows its own way; true when it did (the busy alert is
    // hidden either way).
    virtual bool handleFailure(remote::RemoteBrowserModel::Operation, const QString& /*reason*/) { return false; }
    // An alert of this screen that the family does not know; true when it was handled.
    virtual bool handleAlert(ui::AlertView&, int /*buttonIndex*/) { return false; }
    // Lists the address field's folder under the busy alert.
    void listWithBusyAlert();
    void showBusy(const char* title);
    void showBusyTitled(const QString& title, bool withProgress);
    // Plays a fetched media file full screen.
    void playFile(const QString& localPath, const QString& name);
    StoreContextSource& storeContext() { return m_context; }
    // The backend the browser's requests went through (the model's).
    remote::Backend* backend() const { return m_model ? &m_model->backend() : nullptr; }

private:
    const remote::Entry* entryAt(const ui::IndexPath& indexPath) const;
    std::optional<ui::IndexPath> rowOf(ui::Control& sender) const;
    void listed();
    void failed(remote::RemoteBrowserModel::Operation operation, const QString& reason);
    void succeeded(remote::RemoteBrowserModel::Operation operation);
    void queueItemStarted(remote::RemoteBrowserModel::Operation operation, int position, int count,
                          const QString& name);
    void fetched(remote::RemoteBrowserModel::Operation operation, const QString& localPath,
                 const remote::Entry& entry);
    bool startUpload(const QString& folderAddress);
    // The folder picker over the folder shown, reporting to `delegate`; none without an account.
    WebDavMoveToFolderViewController* makeFolderPicker(WebDavMoveToFolderDelegate* delegate);
    // Takes the actions sheet off the stack before the delegate acts.
    void closeSheet(bool animated);
    void openFolder(const remote::Entry& entry);
    void openDetails(const remote::Entry& entry);

    StoreContextSource m_context;
    BackendFactory m_backendFactory;
    std::unique_ptr<remote::RemoteBrowserModel> m_model;
    store::RecordRef<Folder> m_folder;
    store::RecordRef<Accounts> m_account;
    store::RecordRef<Attachment> m_attachment;
    std::optional<media::Asset> m_photoEntry;
    std::optional<media::MediaItem> m_mediaItem;
    const AlbumSelection* m_arraySelectedPhotos = nullptr;
    bool m_isUploadAvailable = false;
    bool isUploadHerePrompt = false;
    // The page turn the next successful listing plays.
    ui::ViewAnimationTransition animationWhenFinish = ui::ViewAnimationTransition::None;
    // Whether the upload queue running sends one item that is not a document.
    bool m_uploadIsSingle = false;
    MoviePlayback m_playback;
    std::unique_ptr<remote::RemoteThumbnails> m_thumbnails;
    std::unique_ptr<remote::PictureReloads> m_pictureReloads;

    QPointer<ui::TextField> m_urlText;
    QPointer<ui::Label> m_title;
    QPointer<ui::TableView> m_tableView;
    QPointer<ui::SegmentedControl> m_sortControl;
    QPointer<ui::Toolbar> m_toolbar;
    QPointer<ui::ImageView> m_theme;
    ui::BarButtonItemRef m_listButton;
    ui::BarButtonItemRef m_backButton;
    ui::BarButtonItemRef m_actionsButton;
};
