#pragma once
// The "Actions" sheet of a remote-folder browser: what can be done in the folder shown (make a
// folder, upload here, check or uncheck every file, download, move or delete the checked ones).
// It decides nothing: a tapped row calls one method of its delegate, which closes the sheet and
// does the work. Every browser that opens it is its delegate; the sheet knows none of them.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

// Each method is called on the main thread while the sheet is still on top; the delegate takes
// the sheet off the navigation stack first (without animation when it pushes a screen at once).
class WebDavActionsDelegate {
public:
    virtual ~WebDavActionsDelegate() = default;
    virtual void webDavCreateFolder() = 0;
    virtual void webDavSelectAll() = 0;
    virtual void webDavUnSelectAll() = 0;
    virtual void webDavDownloadSelected() = 0;
    virtual void webDavUploadHire() = 0;
    virtual void webDavDeleteSelected() = 0;
    virtual void webDavMoveSelected() = 0;
};

// One row: its title, localised, and the name of its image.
struct WebDavActionRow {
    QString name;
    QString image;
    friend bool operator==(const WebDavActionRow&, const WebDavActionRow&) = default;
};

// The rows, in the order they show, for a browser with checked files (`isSelected`) and in
// upload mode (`isUploadAvailable`).
QList<WebDavActionRow> webDavActionRows(bool isSelected, bool isUploadAvailable);

// The cell of one such row, as the family's action tables draw it: the title in the remote-service
// theme's first text colour, the row's image at the left, the disclosure picture at the right.
ui::TableViewCell* webDavActionCell(ui::TableView& tableView, const QString& identifier, const WebDavActionRow& row);

class WebDavActionsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
    Q_OBJECT
public:
    WebDavActionsViewController();
    ~WebDavActionsViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    WebDavActionsDelegate* delegate() const;
    void setDelegate(WebDavActionsDelegate* delegate);
    // Set by the opener before the view loads: the rows are built once, when it does.
    bool isSelected() const;
    void setIsSelected(bool selected);
    bool isUploadAvailable() const;
    void setIsUploadAvailable(bool available);
    const QList<WebDavActionRow>& actionsArray() const;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::TableView* tableView() const;

    // Pops the sheet, animated.
    void back(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
