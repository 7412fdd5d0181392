#pragma once
// The entries of one ZIP (or cbz) document: names, sizes, dates and folders. A tapped file
// entry can be extracted into the library as a new document; the toolbar's extract-all button
// takes every file of the archive. Back and every finished extraction return to the library
// list.
#include "formats/ZipArchive.h"
#include "platform/ui/AlertView.h"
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

class PreviewZipViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate,
                                 public ZipArchiveDelegate {
    Q_OBJECT
public:
    PreviewZipViewController();
    ~PreviewZipViewController() override;

    // Held by its id: a document deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    QString archivePassword() const;
    void setArchivePassword(const QString& password);

    // Read once, when the view loads.
    const QList<ZipEntry>& foldersArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Label* lbTitle() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef extractAllButton() const;
    ui::ImageView* miv_theme() const;

    void cancelAction(QObject* sender = nullptr);
    void UnZipAction(QObject* sender = nullptr);
    // The one entry of the row, behind the busy alert; the library list follows once it is a
    // document.
    void extractEntry(int row);
    bool isBusy() const;

    void failureText(const QString& text) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
