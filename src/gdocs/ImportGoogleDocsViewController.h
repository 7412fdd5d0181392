#pragma once
// The Google Docs browser: one folder level of the account at a time (folders, then documents),
// sorted by date, name or type; folders entered with their row and left with the ".." row; an
// edit mode with an "Add New Folder" row and deletes (a folder's asks first, a document's does
// not); previews of documents by their web page and of stored files through an authorised
// download; the rows' thumbnails. Every request runs through the model's action queue behind the
// busy alert, whose Cancel only closes the alert.
//
// Opened without a document or an asset it browses. With one it uploads it (upload, OCR or
// translate mode by the two flags) and shows it in the mode's folder; the transfers, the export
// of a remote document for translation and "Download As" into the library folder are
// GoogleDocsTransfers'.
#include "gdocs/GDocEntryDetailsViewController.h"
#include "gdocs/GoogleDocsBrowserModel.h"
#include "gdocs/GoogleDocsTableViewCell.h"
#include "platform/media/Asset.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "remote/NewWebDavFolderViewController.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class Accounts;
class Attachment;
class Folder;
namespace remote {
class RemoteThumbnails;
}
namespace gdocs {
class GoogleDocsTransfers;
}

class ImportGoogleDocsViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::AlertViewDelegate,
                                       public NewWebDavFolderDelegate,
                                       public GDocEntryDetailsDelegate,
                                       public GoogleDocsTableViewCellOwner {
    Q_OBJECT
public:
    // The document-list service the screen signs in and works with: gdocs::sharedDocsService in
    // the program, a test's own elsewhere.
    using ServiceSource = std::function<gdocs::DocListService&()>;
    explicit ImportGoogleDocsViewController(ServiceSource service = &gdocs::sharedDocsService);
    ~ImportGoogleDocsViewController() override;

    // Set by the opener before the push.
    Accounts* account() const;
    void setAccount(Accounts* account);
    Folder* folder() const;
    void setFolder(Folder* folder);
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    const std::optional<media::Asset>& photoEntry() const { return m_photoEntry; }
    void setPhotoEntry(std::optional<media::Asset> asset) { m_photoEntry = std::move(asset); }
    bool biIsOCR() const { return m_biIsOCR; }
    void setBiIsOCR(bool ocr) { m_biIsOCR = ocr; }
    bool biIsUploadOnly() const { return m_biIsUploadOnly; }
    void setBiIsUploadOnly(bool uploadOnly) { m_biIsUploadOnly = uploadOnly; }
    // What the properties above make of the opening.
    gdocs::Mode mode() const;

    // The model of the level shown and of the queue, and the transfers it runs; null until the
    // view loads.
    gdocs::GoogleDocsBrowserModel* model() const { return m_model.get(); }
    gdocs::GoogleDocsTransfers* transfers() const { return m_transfers.get(); }

    // The shared service with the account's login and password set (none when either is empty).
    gdocs::DocListService& docsService();

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const { return m_tableView; }
    ui::Label* m_titleLabel() const { return m_title; }
    ui::SegmentedControl* m_sortSegmentedControl() const { return m_sortControl; }
    ui::BarButtonItemRef mbBarButtonEdit() const { return m_editButton; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_backButton; }
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    ui::ImageView* miv_theme() const { return m_theme; }

    // The interface's actions.
    void refreshClicked();
    void toggleSortCriteria();
    void backClicked();
    void editButtonClicked();
    void previewButtonTapped(ui::Control& sender) override;
    void downloadButtonTapped(ui::Control& sender) override;

    // Reloads the table (a thumbnail arrived).
    void updateUI();
    // Opens the previewer: documents, presentations and spreadsheets by their web page, every
    // other kind by its stored file, downloaded with the account's authorisation first. An entry
    // without the address it needs is not previewed.
    void previewDocument(const gdocs::GoogleDocsEntry& entry) override;

    // What the entry details screen asks of the browser.
    void updateDocument(const gdocs::GoogleDocsEntry& entry) override;
    void deleteDocument(const gdocs::GoogleDocsEntry& entry) override;
    void moveDocToFolder(const std::optional<gdocs::GoogleDocsEntry>& folder, const gdocs::GoogleDocsEntry& entry,
                         const QList<gdocs::GoogleDocsEntry>& level) override;
    // "Download As": the entry into the library folder, exported in the format by its kind.
    void downloadDocument(const gdocs::GoogleDocsEntry& entry, const QString& exportFormat) override;
    // The entry exported, uploaded for translation by the language settings and filed here.
    void downloadAndTranslateDocument(const gdocs::GoogleDocsEntry& entry) override;

    // NewWebDavFolderDelegate
    void createNewFolder(const QString& name) override;
    // ui::AlertViewDelegate
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // The table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override;

private:
    void openDetails(const gdocs::GoogleDocsEntry& entry);
    void showBusy(const QString& title);
    void listingFailed(const QString& message);
    void playTransition(int animation);
    void fillEntryCell(GoogleDocsTableViewCell& cell, const gdocs::GoogleDocsEntry& entry);
    graphics::Image typeImage(const gdocs::GoogleDocsEntry& entry);
    void previewStoredFile(const gdocs::GoogleDocsEntry& entry);
    std::optional<ui::IndexPath> rowOfTouch(ui::Control& sender) const;

    ServiceSource m_serviceSource;
    store::RecordRef<Accounts> m_account;
    store::RecordRef<Folder> m_folder;
    store::RecordRef<Attachment> m_attachment;
    std::optional<media::Asset> m_photoEntry;
    bool m_biIsOCR = false;
    bool m_biIsUploadOnly = false;

    std::unique_ptr<gdocs::GoogleDocsBrowserModel> m_model;
    std::unique_ptr<gdocs::GoogleDocsTransfers> m_transfers;
    std::unique_ptr<remote::RemoteThumbnails> m_thumbnails;
    gdocs::CallHandle m_preview;

    QPointer<ui::ImageView> m_theme;
    QPointer<ui::Toolbar> m_toolbar;
    QPointer<ui::Label> m_title;
    QPointer<ui::SegmentedControl> m_sortControl;
    QPointer<ui::TableView> m_tableView;
    ui::BarButtonItemRef m_backButton;
    ui::BarButtonItemRef m_editButton;
    ui::BarButtonItemRef m_refreshButton;
};
