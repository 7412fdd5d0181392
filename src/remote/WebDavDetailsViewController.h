#pragma once
// The details of one entry of a remote folder: its name (which the user may change), the folder
// that holds it, its type icon, size and date, and what can be done with that one entry. The
// screen talks to no server: each choice goes to its delegate, the browser beneath it, which
// sends the request and shows how it went.
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "remote/RemoteBackend.h"
#include "remote/WebDavActionsViewController.h"
#include "remote/WebDavMoveToFolderViewController.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

// Every method is optional. Each is called on the main thread while the details screen is still
// on the stack (on top, but for moveDocToFolder, which comes through the folder picker above
// it); after deleteDocument and downloadDocument the screen closes itself, at once.
class WebDavDetailsDelegate {
public:
    virtual ~WebDavDetailsDelegate() = default;
    virtual void previewDocument(const remote::Entry& /*entry*/) {}
    virtual void printDocument(const remote::Entry& /*entry*/) {}
    virtual void downloadDocument(const remote::Entry& /*entry*/) {}
    virtual void deleteDocument(const remote::Entry& /*entry*/) {}
    // `newName` is the field's text as typed: not empty and not the entry's present name.
    virtual void updateDocument(const remote::Entry& /*entry*/, const QString& /*newName*/) {}
    // `address` is the chosen folder's, as the folder picker gives it (ending in "/").
    virtual void moveDocToFolder(const QString& /*address*/, const remote::Entry& /*entry*/) {}
};

// The two sections of the screen's table: "Actions", then "Download" (empty for a folder).
struct WebDavDetailsRows {
    QList<WebDavActionRow> actionsArray;
    QList<WebDavActionRow> downloadArray;
    friend bool operator==(const WebDavDetailsRows&, const WebDavDetailsRows&) = default;
};

// The rows for an entry, titles localised: a file gets Preview (when the program can preview or
// play its extension), Print (when `printingAvailable` and the extension prints), Move to Folder
// and Delete, and Download in a section of its own; a folder gets Delete alone; the ".." row
// gets none.
WebDavDetailsRows webDavDetailsRows(const remote::Entry& entry, bool printingAvailable);

// The path shown as the folder holding the entry: the path of a readable address
// ("http://host/dav/My Docs/" shows "/dav/My Docs/"), "/" when it has none or is no address.
QString webDavFolderPathText(const QString& urlString);

class WebDavDetailsViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::TextFieldDelegate,
                                    public WebDavMoveToFolderDelegate {
    Q_OBJECT
public:
    // Makes the folder picker for "Move to Folder", opened over this screen: it starts from
    // dirEntries() in the folder urlString(), and hands the chosen folder to moveToFolder().
    using FolderPickerFactory = std::function<ui::ViewController*(WebDavDetailsViewController& details)>;

    WebDavDetailsViewController();
    ~WebDavDetailsViewController() override;

    // Set by the opener before it pushes the screen.
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    WebDavDetailsDelegate* delegate() const;
    void setDelegate(WebDavDetailsDelegate* delegate);
    const remote::Entry& listEntry() const;
    void setListEntry(const remote::Entry& entry);
    // The browser's folder rows, the ".." row included, handed on to the folder picker.
    const QList<remote::Entry>& dirEntries() const;
    void setDirEntries(const QList<remote::Entry>& entries);
    // The address of the folder that holds the entry.
    const QString& urlString() const;
    void setUrlString(const QString& address);
    void setFolderPickerFactory(FolderPickerFactory factory);
    // The entry's date and mode as its service words them (the browser's backend); without
    // them the date is the server's own text and no mode is shown.
    void setEntryTexts(const QString& dateText, const QString& modeText);
    // Where a file's picture comes from, for a service whose sheet shows it in place of the type
    // icon once it has come (a null image: not yet). Without one the icon stays.
    using PictureSource = std::function<graphics::Image()>;
    void setPictureSource(PictureSource source);

    // Built when the view loads.
    const QList<WebDavActionRow>& actionsArray() const;
    const QList<WebDavActionRow>& downloadArray() const;
    // The name field has been edited since the screen opened.
    bool isModified() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::TextField* mtfName() const;
    ui::Label* m_lbCreatedDate() const;
    ui::Label* m_lbSize() const;
    // The size line's right end: empty here; a service whose entries have modes shows them.
    ui::Label* m_lbExt() const;
    ui::ImageView* m_docTypeImg() const;
    ui::Label* lbFolder() const;
    ui::ImageView* imgFolder() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonDone() const;
    ui::Toolbar* m_topToolBar() const;

    // Done: an edited, non-empty name that differs from the entry's goes to updateDocument
    // (never for the ".." row); then, either way, the screen closes.
    void done(QObject* sender = nullptr);
    // Back: the screen closes; an edited name is dropped.
    void cancel(QObject* sender = nullptr);
    // The name field's change event.
    void valueChanged(QObject* sender = nullptr);
    // The folder picker's answer: the entry is to go into the folder at `address`. The picker
    // then takes the stack back to the browser, this screen with it.
    void moveToFolder(const QString& address) override;

    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override;
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    // The rows of the entry, built when the view loads.
    virtual WebDavDetailsRows rowsForEntry(const remote::Entry& entry) const;
    // The folder line for the address of the folder the entry was listed in.
    virtual QString folderPathText(const QString& urlString) const { return webDavFolderPathText(urlString); }
    // A row of the "Actions" section this screen does not know; true when it was handled.
    virtual bool chooseRow(const WebDavActionRow&, const remote::Entry&) { return false; }
    // Takes this screen off the stack when it is on top.
    void close();

private:
    void fillHeader();
    void showPicture();
    void openFolderPicker();

    struct Private;
    std::unique_ptr<Private> d;
};
