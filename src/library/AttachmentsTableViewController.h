#pragma once
// The root screen: the photo albums with the music library, the folders and the documents of
// the library in one table of three sections, sorted four ways, searched, checked, edited,
// reordered by hand, and dragged into folders. What it lists and the rules of its table are
// its model's; the screen keeps the views, the cells, the alerts and the navigation.
#include "hub/OptionsViewController.h"
#include "library/AttachmentTableViewCell.h"
#include "library/DocumentOpening.h"
#include "library/LibraryListModel.h"
#include "library/LibraryMail.h"
#include "library/LibraryMailSheet.h"
#include "app/MoviePlayback.h"
#include "library/ScreenOpeners.h"
#include "library/WebSharing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace media {
class MoviePlayer;
}
namespace store {
class ManagedObjectContext;
}
namespace ui {
class ImageView;
class Label;
class PopoverController;
class SegmentedControl;
class Toolbar;
} // namespace ui

class AttachmentsTableViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate,
                                       public ui::AlertViewDelegate,
                                       public ui::ActionSheetDelegate,
                                       public ui::ImagePickerControllerDelegate,
                                       public AttachmentTableViewCellOwner,
                                       public OptionsViewControllerDelegate {
    Q_OBJECT
public:
    using Section = LibraryListModel::Section;
    static constexpr Section AlbumsSection = LibraryListModel::AlbumsSection;
    static constexpr Section FoldersSection = LibraryListModel::FoldersSection;
    static constexpr Section FilesSection = LibraryListModel::FilesSection;
    using SortSegment = LibraryListModel::SortSegment;
    static constexpr SortSegment SortDate = LibraryListModel::SortDate;
    static constexpr SortSegment SortName = LibraryListModel::SortName;
    static constexpr SortSegment SortType = LibraryListModel::SortType;
    static constexpr SortSegment SortCustom = LibraryListModel::SortCustom;

    // The store context, asked for when the view loads: the application opens its store as it
    // starts, after it has made this screen. No context ends the process.
    using ContextSource = std::function<store::ManagedObjectContext*()>;
    explicit AttachmentsTableViewController(ContextSource context);
    // The web sharing runs on `sharing` (tests give stand-ins) in place of this machine's.
    AttachmentsTableViewController(ContextSource context, WebSharing::Platform sharing);
    ~AttachmentsTableViewController() override;

    // What the list holds; made when the view loads.
    LibraryListModel& model() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const { return m_tableView; }
    ui::SearchBar* m_searchBar() const { return m_searchBarView; }
    ui::SegmentedControl* m_sortSegmentedControl() const { return m_sortControl; }

    // The sort control's action.
    void toggleSortCriteria();

    // Table actions that the screens around the list and the tests reach directly.
    void editButtonClicked();
    void setEditing(bool editing, bool animated) override;
    void animateFile(const QString& ext, const ui::IndexPath& indexPath);
    // "Check All Files" of the actions screen in an album: the rows show it when the list
    // shows again.
    void actionCheckAllMedia() override;
    void actionUncheckAllMedia() override;
    void updateUserInterface();
    void reloadPhotoAlbum();
    // The document opened at once, for a hand-over or a finished download.
    void previewAttachment(const store::ObjectID& id);

    // Where the list opens the screens around it: the toolbar buttons, the notifications that
    // lead elsewhere, and a row's own screen (by a tap, or by its type icon).
    void photoClicked();
    void googleClicked();
    void optionsClicked();
    void emailClicked();
    void shareButtonTapped();

    // The camera: a photo or a video from the camera or the photo library becomes a document
    // of the open folder; after a photo the list asks whether to read its text or take another.
    void showImagePicker(int source);
    void displayPhotoListImagePicker(ui::ImagePickerController* picker);
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void OCRorNextPhoto();

    // Mail: the checked documents of the whole library, or the selected album items.
    bool isAttachmentsAvailable();
    void displayComposerSheet();
    void displayComposerSheetPhotos();
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                  const QString& error);

    // Web sharing. Starting in a mode is what choosing it in the sheet does: the bar slides up
    // with the addresses, or stays down with an alert that says why. Returns what the bar
    // shows, or what the alert said.
    [[nodiscard]] std::expected<WebSharing::Labels, WebSharing::Error> startSharing(WebSharing::Mode mode);
    void stopSharing();
    bool bIsSharingEnabled() const { return m_sharingEnabled; }
    WebSharing::Server* httpServer() const;
    // The address by which a browser reaches the server; null without one.
    QString myIPAddress() const;
    ui::ActionSheet* popoverActionsheet() const { return m_sharingSheet; }
    ui::View* shareView() const { return m_shareView; }
    ui::Toolbar* shareToolBar() const { return m_shareToolBar; }
    ui::Label* shareLabel() const { return m_shareLabel; }
    ui::Label* bonjourShareLabel() const { return m_bonjourShareLabel; }
    void loadFlickrViewNotification();
    void loadFromHttpLink(const QUrl& url);
    void openFileActions(int row);
    void openMediaItem(int row);
    void openPhotoLibraryItem(int row);
    void openRowItem(const ui::IndexPath& indexPath);
    // The end of a playback the list started: it stops following that player.
    void moviePlayBackDidFinish(media::MoviePlayer* player);

    // View life.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

    // Data source.
    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& to) override;

    // Delegate.
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewWillBeginEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void tableViewDidEndEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView&, const ui::IndexPath& source,
                                                                    const ui::IndexPath& proposed) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;

    // Search bar.
    void searchBarTextDidChange(ui::SearchBar&, const QString& searchText) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;

    // The list's alerts.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;

    // Row cell buttons.
    void checkButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control& sender) override;

private:
    store::ManagedObjectContext& context();
    // Opens a screen around the list; false when this version has none of that kind.
    bool openScreen(const ScreenRequest& request);
    void setCustomSegmentTitle(bool album);
    void openFolder(Folder* folder);
    void leaveFolder();
    void openAlbum(int index);
    void transition(bool forward);
    void scheduleUpdateUserInterface();
    void alertAboutLocationServices();
    void applyTheme();
    void subscribe();
    [[nodiscard]] std::expected<WebSharing::Labels, WebSharing::Error> startHTTPServer(WebSharing::Mode mode);
    void slideShareBar(bool up);
    void sharingSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex);

    ContextSource m_contextSource;
    std::unique_ptr<LibraryListModel> m_model;
    std::unique_ptr<media::MediaLibrary> mLibrary;
    bool m_fetchedAtLoad = false;
    WebSharing m_webSharing;
    bool m_sharingEnabled = false;
    bool m_shareBarUp = false;
    QPointer<ui::ActionSheet> m_sharingSheet;

    // Outlets.
    ui::TableView* m_tableView = nullptr;
    ui::Toolbar* m_topToolBar = nullptr;
    ui::Toolbar* m_bottomToolBar = nullptr;
    ui::Toolbar* m_shareToolBar = nullptr;
    ui::SearchBar* m_searchBarView = nullptr;
    ui::View* m_shareView = nullptr;
    ui::Label* m_shareLabel = nullptr;
    ui::Label* m_bonjourShareLabel = nullptr;
    ui::SegmentedControl* m_sortControl = nullptr;
    ui::BarButtonItemRef mbBarButtonEdit;
    ui::BarButtonItemRef mbBarButtonPhoto;
    ui::BarButtonItemRef mbBarButtonActions;
    ui::BarButtonItemRef mbBarButtonShare;
    ui::ImageView* miv_theme = nullptr;
    ui::Label* lbTitle = nullptr;

    // Camera capture: the source "Take Next Photo" opens again (the saved photos at first),
    // the photo the question after it is about, the source sheet, the picker on screen and,
    // on the tablet, the popover that holds it.
    int m_lastPickerSourceType = int(ui::ImagePickerControllerSourceType::SavedPhotosAlbum);
    std::optional<store::ObjectID> m_selAttachment;
    QPointer<ui::ActionSheet> m_sourceSheet;
    QPointer<ui::ImagePickerController> m_imagePicker;
    std::unique_ptr<ui::PopoverController> photoPickerPopover;

    // Opening documents: by their extension, and sound and video in the movie player, whose
    // end the list follows for each player it started.
    void openDocument(Attachment* document, OpeningEntry entry, int row);
    void playMovie(const QString& path, const QString& title);
    MoviePlayback m_playback;

    // Mail: the way to the composer and back.
    void offerMail(LibraryMailContent content);
    std::unique_ptr<LibraryMailSheet> m_mailSheet;
};
