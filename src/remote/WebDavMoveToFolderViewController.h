#pragma once
// The folder picker of every remote-folder browser ("Select Folder"): the folders of one
// remote folder, never its files, walked into by a tap and back up through the ".." row, each
// folder listed afresh through the service's backend. The check button of a folder row
// chooses it as the destination of a move; the picker moves nothing itself, it reports the
// folder's address to its delegate (the browser, or the details screen of one entry) and
// closes. Its rules live in remote/FolderPickerModel.
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "remote/DropBoxTableViewCell.h"
#include "remote/RemoteBackend.h"

#include <QList>
#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

namespace remote {
class FolderPickerModel;
}

class WebDavMoveToFolderDelegate {
public:
    virtual ~WebDavMoveToFolderDelegate() = default;
    // The chosen folder's address, ending in "/", made from the folder whose rows were shown.
    // Called while the picker is on the stack; the delegate may take it off (the browser
    // returns to itself at once), else the picker closes after the call.
    virtual void moveToFolder(const QString& /*address*/) {}
};

class WebDavMoveToFolderViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public ui::AlertViewDelegate,
                                         public DropBoxTableViewCellOwner {
    Q_OBJECT
public:
    // Lists through `backend`, its own: the opener makes one for the picker (the browser from
    // its factory for the account).
    explicit WebDavMoveToFolderViewController(std::unique_ptr<remote::Backend> backend);
    ~WebDavMoveToFolderViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    WebDavMoveToFolderDelegate* delegate() const;
    void setDelegate(WebDavMoveToFolderDelegate* delegate);

    // Set by the opener before it pushes the picker: the folder it shows (its listed address)
    // and that folder's rows, ".." included. The picker shows them without a request.
    QString urlString() const;
    void setUrlString(const QString& address);
    const QList<remote::Entry>& dirEntries() const;
    void setDirEntries(const QList<remote::Entry>& rows);

    remote::FolderPickerModel* model() const { return m_model.get(); }
    // The page turn the next listing plays when it arrives: curl up into a folder, curl down
    // to the parent.
    ui::ViewAnimationTransition animationWhenFinish() const { return m_animationWhenFinish; }

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::TableView* tableView() const;

    // Back: closes the picker, one level back, choosing nothing.
    void cancel(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // A folder row's check button chooses it; its type icon does nothing here.
    void checkButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control&) override {}
    // The busy alert's Cancel: back to the root screen.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

protected:
    // What a failed listing tells the user: "Listing Failed. %@" with the reason, unless the
    // service words its failures whole.
    virtual QString listingFailureMessage(const QString& reason) const;
    // Whether the service's top folder shows a "Root" row first, whose button chooses the top
    // (a service whose top has no ".." row to stand for it).
    virtual bool hasRootRow() const { return false; }

private:
    bool showsRootRow() const;
    ui::TableViewCell* rootRowCell(ui::TableView& tableView);
    const remote::Entry* rowAt(const ui::IndexPath& indexPath) const;
    void listed();
    void failed(const QString& reason);
    void choose(const QString& address);

    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<remote::FolderPickerModel> m_model;
    ui::ViewAnimationTransition m_animationWhenFinish = ui::ViewAnimationTransition::None;
};
