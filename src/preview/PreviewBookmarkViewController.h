#pragma once
// The list of one document's bookmarks, oldest first. A tap hands the bookmark's position to
// the delegate, which closes the list and moves its page there; a swipe deletes a bookmark
// from the store; the row's detail button opens the name editor. The opener (the previewer)
// sets the document and itself as the delegate, then pushes the list.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Attachment;
class PreviewBookMark;

class PreviewBookmarkViewControllerDelegate {
public:
    virtual ~PreviewBookmarkViewControllerDelegate() = default;
    // The stored position as it was stored: at most 1 a fraction of the page's scroll height,
    // above 1 an offset in points. The list stays open; the receiver closes it.
    virtual void loadBookmark(float scrollTo) = 0;
};

class PreviewBookmarkViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
    Q_OBJECT
public:
    PreviewBookmarkViewController();
    ~PreviewBookmarkViewController() override;

    // Held by its id: a document deleted meanwhile reads as none and lists nothing.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    // Not owned. A delegate that is a QObject is forgotten when it goes; any other one must be
    // cleared by its owner should it go first.
    PreviewBookmarkViewControllerDelegate* delegate() const;
    void setDelegate(PreviewBookmarkViewControllerDelegate* delegate);

    // The rows, as last filled.
    const QList<PreviewBookMark*>& bookMarksArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::ImageView* miv_theme() const;

    void cancelAction(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void fillBookMarks();
    PreviewBookMark* bookMarkAt(int row) const;
    struct Private;
    std::unique_ptr<Private> d;
};
