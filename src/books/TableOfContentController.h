#pragma once
// One level of a help file's contents: the children of one item. A row with rows below it
// drills down to a screen of its own; a row with a page loads it in the reader and returns
// straight to the reader, over every contents screen at once.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class CHMBrowserController;
class LinkItem;

class TableOfContentController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
    Q_OBJECT
public:
    // `rootItem` lives in the reader's document, which the reader keeps open while this screen
    // stands above it.
    TableOfContentController(CHMBrowserController* browserController, const LinkItem* rootItem);
    ~TableOfContentController() override;

    const LinkItem* rootItem() const;
    // The localised "Table Of Contents" on the top of the contents, else the item's name.
    QString screenTitle() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::ImageView* miv_theme() const;

    // Back: one level up.
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void drillDown(const LinkItem& child);
    struct Private;
    std::unique_ptr<Private> d;
};
