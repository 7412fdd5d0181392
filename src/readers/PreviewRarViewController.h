#pragma once
// The contents of a RAR (or cbr) document: one row per entry, in archive order. A tapped file
// becomes a new document after a question; the bar's extract-all button makes every file of
// the archive a document. Either way the screen ends at the library list.
#include "formats/RarArchive.h"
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
class Folder;

class PreviewRarViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate {
    Q_OBJECT
public:
    PreviewRarViewController();
    ~PreviewRarViewController() override;

    // The archive's document, held by its id: one deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    // The listing, read once when the view loads; empty when the archive cannot be listed, which
    // an alert then explains.
    const QList<rar::Entry>& foldersArray() const;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Label* lbTitle() const;
    ui::ImageView* miv_theme() const;
    ui::TableView* tableView() const;

    void cancelAction(QObject* sender = nullptr);
    void UnRarAction(QObject* sender = nullptr);
    // The one entry of the row, extracted on a worker behind the busy alert; the library list
    // follows once it is a document.
    void extractEntry(int row);
    bool isBusy() const;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    void importEntry(const std::expected<QString, rar::Error>& file, Folder* folder, bool toRoot);
    struct Private;
    std::unique_ptr<Private> d;
};
