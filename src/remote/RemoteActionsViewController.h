#pragma once
// The "Actions" sheet of a remote-folder browser: what can be done in the folder shown (make a
// folder, upload here, check or uncheck every file, download, move or delete the checked ones).
// It decides nothing: a tapped row names one action, which the connector's sheet hands to one
// method of its own delegate protocol; the delegate closes the sheet and does the work. The
// rows, their look and the reading of a tapped title are the same for every connector, and
// live here once.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

// One row: its title, localised, and the name of its image.
struct WebDavActionRow {
    QString name;
    QString image;
    friend bool operator==(const WebDavActionRow&, const WebDavActionRow&) = default;
};

// A row titled with the localised title, showing the named image.
WebDavActionRow actionRow(const char* title, const char* image);

// The rows, in the order they show, for a browser with checked files (`isSelected`) and in
// upload mode (`isUploadAvailable`).
QList<WebDavActionRow> webDavActionRows(bool isSelected, bool isUploadAvailable);

// The cell of one such row, as the family's action tables draw it: the title in the remote-service
// theme's first text colour, the row's image at the left, the disclosure picture at the right.
ui::TableViewCell* webDavActionCell(ui::TableView& tableView, const QString& identifier, const WebDavActionRow& row);

enum class RemoteAction { CreateFolder, UploadHere, SelectAll, UnSelectAll, DownloadSelected, MoveSelected, DeleteSelected, LogOut };

// Which method of a connector's delegate protocol answers each action.
template <typename Delegate>
struct RemoteActionMethods {
    using Method = void (Delegate::*)();
    Method createFolder, uploadHere, selectAll, unSelectAll, downloadSelected, moveSelected, deleteSelected;
    // Only for a service whose sheet has the "Log Out" row.
    Method logOut = nullptr;

    Method operator[](RemoteAction action) const
    {
        switch (action) {
        case RemoteAction::CreateFolder: return createFolder;
        case RemoteAction::UploadHere: return uploadHere;
        case RemoteAction::SelectAll: return selectAll;
        case RemoteAction::UnSelectAll: return unSelectAll;
        case RemoteAction::DownloadSelected: return downloadSelected;
        case RemoteAction::MoveSelected: return moveSelected;
        case RemoteAction::DeleteSelected: return deleteSelected;
        case RemoteAction::LogOut: return logOut;
        }
        return nullptr;
    }
};

// A delegate the sheet does not own. One that is a QObject is forgotten when it goes, so a
// browser destroyed under its sheet is never called.
template <typename Delegate>
class WeakRemoteDelegate {
public:
    Delegate* get() const { return m_isObject && !m_object ? nullptr : m_delegate; }
    void set(Delegate* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_isObject = m_object != nullptr;
    }
    // Calls the delegate's method for `action`; nothing when there is no delegate.
    void call(RemoteAction action, const RemoteActionMethods<Delegate>& methods) const
    {
        Delegate* target = get();
        if (auto method = methods[action]; target && method)
            (target->*method)();
    }

private:
    Delegate* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};

class RemoteActionsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
    Q_OBJECT
public:
    ~RemoteActionsViewController() override;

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

protected:
    RemoteActionsViewController();
    // The row of `action` was tapped: the connector's sheet tells its delegate, if it has one.
    virtual void performAction(RemoteAction action) = 0;
    // The rows the sheet shows; the family's unless the connector has more.
    virtual QList<WebDavActionRow> rowsFor(bool isSelected, bool isUploadAvailable) const
    {
        return webDavActionRows(isSelected, isUploadAvailable);
    }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
