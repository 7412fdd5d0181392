#pragma once
// The web bookmarks, oldest first. A tap hands the chosen address text to the delegate (the
// browser or the web-mail page under the list) and closes the list; a swipe deletes a bookmark
// from the store at once; the row's detail button opens the address editor. The rows are
// fetched anew every time the list is about to show, so an edit shows when the editor closes.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace store {
class ManagedObject;
}
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class WebBookMark;
class WebBookmarksViewControllerDelegate;

class WebBookmarksViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
    Q_OBJECT
public:
    WebBookmarksViewController();
    ~WebBookmarksViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes; any other one must be
    // cleared by its owner should it go first.
    WebBookmarksViewControllerDelegate* delegate() const;
    void setDelegate(WebBookmarksViewControllerDelegate* delegate);

    // The rows, as last fetched.
    const QList<WebBookMark*>& bookMarksArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::ImageView* miv_theme() const;

    void cancelAction(QObject* sender = nullptr);

    // Replaces `array` with every record of `entity` in the application's store, sorted on
    // `key`; a failed fetch ends the process.
    static void fetchData(QList<store::ManagedObject*>& array, const QString& entity, const QString& key,
                          bool ascending);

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
    WebBookMark* bookMarkAt(int row) const;
    struct Private;
    std::unique_ptr<Private> d;
};
