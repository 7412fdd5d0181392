#pragma once
// The Actions screen: what can be done with the current selection, in a "Local" and a
// "Network" section, and an about page behind the info button. In the library the selection is
// every checked document; over an album it is the album's selected photos or music items.
#include "app/StoreContext.h"
#include "hub/OptionsRows.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Folder;

// The library list that opened the screen, which owns the album's selection: asked to select
// every item of the album it shows, or none.
class OptionsViewControllerDelegate {
public:
    virtual ~OptionsViewControllerDelegate() = default;
    virtual void actionCheckAllMedia() = 0;
    virtual void actionUncheckAllMedia() = 0;
};

class OptionsViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::WebViewDelegate,
                              public ui::AlertViewDelegate,
                              public foundation::URLConnectionDelegate {
    Q_OBJECT
public:
    // The store's context is asked of `context` each time the screen reads or writes records.
    explicit OptionsViewController(StoreContextSource context);
    ~OptionsViewController() override;

    // Set by the opener before the view loads. The delegate and the album's selection belong to
    // the list, which stays beneath this screen while it exists; the folder is held by its id.
    OptionsViewControllerDelegate* delegate() const;
    void setDelegate(OptionsViewControllerDelegate* delegate);
    bool isPhotoAlbum() const;
    void setIsPhotoAlbum(bool album);
    bool isMediaSel() const;
    void setIsMediaSel(bool media);
    const AlbumSelection* arraySelectedPhotos() const;
    void setArraySelectedPhotos(const AlbumSelection* selection);
    Folder* folder() const;
    void setFolder(Folder* folder);

    // The rows, built when the view loads.
    const QList<ActionEntry>& actionsArray() const;
    const QList<ActionEntry>& networkArray() const;
    const QList<Attachment*>& mp3FilesArray() const;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::Label* mTitleLabel() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef infoButton() const;
    ui::ImageView* miv_theme() const;
    ui::TableView* tableView() const;
    ui::View* containerView() const;
    ui::View* mainView() const;
    ui::View* aboutView() const;
    ui::WebView* mAboutWebView() const;

    bool isRequestedAboutPage() const;
    // The about page's probe is under way.
    bool isProbingAboutPage() const;

    void cancelAction(QObject* sender = nullptr);
    void infoButtonPressed(QObject* sender = nullptr);
    void LockButtonPressed();
    void ThemeButtonPressed();
    void localActions(const ActionEntry& entry);
    void networkActions(const ActionEntry& entry);

    void newFromPasteboard();
    void newTextDocFromPasteboard(const QByteArray& data);
    void newImageFromPasteboard(const QByteArray& data, const QString& fileExt);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    QString tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    void connectionDidReceiveResponse(foundation::URLConnection& connection, const foundation::URLResponse& response) override;
    void connectionDidFinishLoading(foundation::URLConnection& connection) override;
    void connectionDidFailWithError(foundation::URLConnection& connection, const foundation::URLError& error) override;
    bool connectionWillCacheResponse(foundation::URLConnection&, const foundation::URLResponse&) override { return false; }

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                           ui::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error) override;

private:
    // Nothing is deleted before the user says OK.
    void confirmDeleteSelected();
    // The rows for the selection as the store has it now.
    void buildRows();

    struct Private;
    std::unique_ptr<Private> d;
};
