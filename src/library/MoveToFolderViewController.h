#pragma once
// The folder picker of the library: "Root Folder" and every folder of the store. A tap puts
// the opener's one item into the chosen folder (a document moves, a photo or a music item is
// copied in as a new document; with no item, every checked document moves) and returns to
// the library list.
#include "app/StoreContext.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>
#include <optional>

namespace store {
class ManagedObjectContext;
}
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Attachment;
class Folder;

class MoveToFolderViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
    Q_OBJECT
public:
    // The store's context is asked of `context` each time the screen reads or writes records.
    explicit MoveToFolderViewController(StoreContextSource context);
    ~MoveToFolderViewController() override;

    // The opener's item. When more than one is set, the music item wins over the photo, and
    // the photo over the document. The document is held by its id: one deleted meanwhile reads
    // as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    const std::optional<media::Asset>& photoEntry() const;
    void setPhotoEntry(const std::optional<media::Asset>& asset);
    const std::optional<media::MediaItem>& mediaItem() const;
    void setMediaItem(const std::optional<media::MediaItem>& item);

    // Every folder of the store, by name; read when the view loads.
    const QList<Folder*>& foldersArray() const;
    void setFoldersArray(const QList<Folder*>& folders);

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Label* lbTitle() const;
    ui::ImageView* miv_theme() const;
    ui::TableView* tableView() const;

    // Leaves without changing anything.
    void cancelAction(QObject* sender = nullptr);

    // Replaces the contents of `array` with every record of the entity in the screen's store,
    // sorted by `key`.
    void fetchData(QList<store::ManagedObject*>& array, const QString& entity, const QString& key,
                   bool ascending);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
