#pragma once
// The folders-only picker that chooses where one Google Docs entry goes ("Select Folder"). It
// starts on the folders its opener was showing, without a request; a tap on a folder goes into
// it and the ".." row back up, each level listed afresh through a document-list service of the
// picker's own. At the top level a "Root" row stands first, whose button chooses the top; a
// folder row's button chooses that folder. The picker moves nothing: it reports the choice, with
// the path of the listing the row was shown in, to its delegate (the entry's details screen),
// and the stack returns to the browser beneath the details.
#include "gdocs/DocListService.h"
#include "gdocs/GoogleDocsTableViewCell.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "remote/RemoteActionsViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class Accounts;
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class GDocEntryMoveToFolderDelegate {
public:
    virtual ~GDocEntryMoveToFolderDelegate() = default;
    // `folder` none: the top level of the document list. `level`: the folders of the listing the
    // chosen row was shown in, top level first (empty at the top level).
    virtual void moveToFolder(const std::optional<gdocs::GoogleDocsEntry>& /*folder*/,
                              const QList<gdocs::GoogleDocsEntry>& /*level*/)
    {
    }
};

namespace gdocs {
// The service every picker lists with, made on first use with the settings' addresses and kept
// for the life of the process; its requests carry the picker's own user agent.
DocListService& sharedMoveToFolderDocsService();
// A service as the picker's, at these addresses.
std::unique_ptr<DocListService> makeMoveToFolderDocsService(const clients::GoogleDocsClient::Endpoints& endpoints);
} // namespace gdocs

class GDocEntryMoveToFolderViewController : public ui::ViewController,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public ui::AlertViewDelegate,
                                            public GoogleDocsTableViewCellOwner {
    Q_OBJECT
public:
    // The service the picker lists with: the shared one in the program, a test's own elsewhere.
    using ServiceSource = std::function<gdocs::DocListService&()>;
    explicit GDocEntryMoveToFolderViewController(ServiceSource service = &gdocs::sharedMoveToFolderDocsService);
    ~GDocEntryMoveToFolderViewController() override;

    // Set by the details screen before the push. The two lists are the picker's own copies: its
    // walk never changes its opener's.
    const QList<gdocs::GoogleDocsEntry>& foldersLevelArray() const { return m_levels; }
    void setFoldersLevelArray(const QList<gdocs::GoogleDocsEntry>& levels) { m_levels = levels; }
    const QList<gdocs::GoogleDocsEntry>& googleFoldersArray() const { return m_folders; }
    void setGoogleFoldersArray(const QList<gdocs::GoogleDocsEntry>& folders) { m_folders = folders; }
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    GDocEntryMoveToFolderDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(GDocEntryMoveToFolderDelegate* delegate) { m_delegate.set(delegate); }
    Accounts* account() const;
    void setAccount(Accounts* account);

    // The picker's service with the account's login and password set (none when either is empty).
    gdocs::DocListService& docsService();
    // Lists the folder's contents ("root": the top level) behind the busy alert.
    void fetchDocListForFolderID(const QString& folderId);
    // A listing is in flight.
    bool isListing() const { return m_listing != nullptr; }
    // The page turn the next listing plays when it arrives: 3 curl up, 4 curl down, 0 none.
    int animationWhenFinish() const { return m_animationWhenFinish; }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const { return m_tableView; }
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;

    // Back: one screen back, choosing nothing.
    void cancel();
    // A row's move button: the "Root" row's chooses the top level, a folder row's that folder.
    void downloadButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control&) override {}
    // The busy alert's Cancel: back to the first screen.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(m_folders.size()) + 1; }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    ui::TableViewCell* rootRowCell(ui::TableView& tableView);
    ui::TableViewCell* upRowCell(ui::TableView& tableView);
    void listingArrived(clients::GoogleDocsResult<gdocs::GoogleDocsFeed> result);
    void choose(const std::optional<gdocs::GoogleDocsEntry>& folder);
    // Forgets the listing in flight: its answer reaches nobody.
    void dropListing();
    // The same, the busy alert that stood for it hidden.
    void abandonListing();

    ServiceSource m_serviceSource;
    WeakRemoteDelegate<GDocEntryMoveToFolderDelegate> m_delegate;
    store::RecordRef<Accounts> m_account;
    QList<gdocs::GoogleDocsEntry> m_levels;
    QList<gdocs::GoogleDocsEntry> m_folders;
    gdocs::CallHandle m_listing;
    int m_animationWhenFinish = 0;

    struct Views;
    std::unique_ptr<Views> m_views;
    QPointer<ui::TableView> m_tableView;
};
