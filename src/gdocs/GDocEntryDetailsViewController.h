#pragma once
// The details of one entry of the Google Docs browser: its name in a field (a new name is a
// rename), a star to toggle, the folder holding it, its size, last update, kind and kind icon,
// and two lists of rows: "Actions" (Preview, Translate, Move to Folder, Delete, as the kind
// allows) and, for all but folders, "Download As" with the export formats of the kind.
//
// The screen asks the service nothing: every request goes to its delegate, the browser. The star
// and the name change the screen's own copy of the entry; Done hands that copy over (when
// something changed), Back drops it, so the browser's entry stays as listed until the service
// has taken the change. Translate asks the languages first (the language picker), Move to
// Folder the destination (the folder picker); their answers go on to the browser.
#include "gdocs/DocListService.h"
#include "gdocs/GDocEntryMoveToFolderViewController.h"
#include "language/SelectLangController.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "remote/RemoteActionsViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Accounts;
namespace ui {
class Button;
class ImageView;
class Label;
class Toolbar;
} // namespace ui

// Every method is optional. Each is called on the main thread while the details screen is on the
// stack; after downloadDocument and deleteDocument the screen closes itself.
class GDocEntryDetailsDelegate {
public:
    virtual ~GDocEntryDetailsDelegate() = default;
    // A "Download As" row: the entry in that row's export format.
    virtual void downloadDocument(const gdocs::GoogleDocsEntry& /*entry*/, const QString& /*exportFormat*/) {}
    // The folder picker's choice: `folder` none for the top level; `level` the path of the
    // listing the folder was chosen in, top level first.
    virtual void moveDocToFolder(const std::optional<gdocs::GoogleDocsEntry>& /*folder*/,
                                 const gdocs::GoogleDocsEntry& /*entry*/, const QList<gdocs::GoogleDocsEntry>& /*level*/)
    {
    }
    // The language picker's Done, the languages stored.
    virtual void downloadAndTranslateDocument(const gdocs::GoogleDocsEntry& /*entry*/) {}
    // Done after a change: the entry with its new title and star.
    virtual void updateDocument(const gdocs::GoogleDocsEntry& /*entry*/) {}
    virtual void deleteDocument(const gdocs::GoogleDocsEntry& /*entry*/) {}
    virtual void previewDocument(const gdocs::GoogleDocsEntry& /*entry*/) {}
};

namespace gdocs {

// A row of the screen: its localised text (by which a tap is recognised), its image and, in the
// "Download As" rows, the format handed to the browser.
struct DetailsRow {
    QString name;
    QString image;
    QString exportFormat;
    friend bool operator==(const DetailsRow&, const DetailsRow&) = default;
};

struct DetailsRows {
    QList<DetailsRow> actionsArray;
    QList<DetailsRow> downloadArray;
};

// The rows for an entry by its kind: Preview and Move to Folder for all but folders, Translate
// for a document, Delete for all; the export formats of a document, presentation, spreadsheet or
// PDF, the one row "Download" with the kind itself as the format for any other kind, none for a
// folder.
DetailsRows detailsRows(const GoogleDocsEntry& entry);

} // namespace gdocs

class GDocEntryDetailsViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::TextFieldDelegate,
                                       public SelectLangControllerDelegate,
                                       public GDocEntryMoveToFolderDelegate {
    Q_OBJECT
public:
    GDocEntryDetailsViewController();
    ~GDocEntryDetailsViewController() override;

    // Set by the browser before the push. The entry and the two lists are the screen's copies.
    const gdocs::GoogleDocsEntry& importDoc() const { return m_importDoc; }
    void setImportDoc(const gdocs::GoogleDocsEntry& entry);
    // The browser's folder path (top level first) and folders, handed on to the folder picker.
    const QList<gdocs::GoogleDocsEntry>& foldersLevelArray() const { return m_foldersLevelArray; }
    void setFoldersLevelArray(const QList<gdocs::GoogleDocsEntry>& levels) { m_foldersLevelArray = levels; }
    const QList<gdocs::GoogleDocsEntry>& googleFoldersArray() const { return m_googleFoldersArray; }
    void setGoogleFoldersArray(const QList<gdocs::GoogleDocsEntry>& folders) { m_googleFoldersArray = folders; }
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    GDocEntryDetailsDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(GDocEntryDetailsDelegate* delegate) { m_delegate.set(delegate); }
    Accounts* account() const;
    void setAccount(Accounts* account);
    // The service the folder picker lists with; its own shared one unless a test gives another.
    void setMoveToFolderService(GDocEntryMoveToFolderViewController::ServiceSource service);

    // The entry as Done would hand it over: the star as toggled; the title changes only on Done.
    const gdocs::GoogleDocsEntry& editedDoc() const { return m_edited; }
    // The star or the name was changed since the view loaded.
    bool isModified() const { return m_isModified; }
    // Built when the view loads.
    const QList<gdocs::DetailsRow>& actionsArray() const { return m_rows.actionsArray; }
    const QList<gdocs::DetailsRow>& downloadArray() const { return m_rows.downloadArray; }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::TextField* mtfName() const;
    ui::Label* m_lbExt() const;
    ui::Label* m_lbCreatedDate() const;
    ui::Label* m_lbSize() const;
    ui::ImageView* m_docTypeImg() const;
    ui::Label* lbFolder() const;
    ui::ImageView* imgFolder() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Button* m_btnStar() const;
    ui::Toolbar* m_topToolBar() const;

    // The interface's actions: the star, Done, Back and every edit of the name.
    void toogleSwitch();
    void done();
    void cancel();
    void valueChanged();
    bool textFieldShouldReturn(ui::TextField& textField) override;

    // SelectLangControllerDelegate
    void downloadAndTranslateDocument() override;
    // GDocEntryMoveToFolderDelegate
    void moveToFolder(const std::optional<gdocs::GoogleDocsEntry>& folder,
                      const QList<gdocs::GoogleDocsEntry>& level) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override;
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void fillHeader();
    void showStar();
    void openLanguages();
    void openFolderPicker();
    // Takes this screen off the stack when it is on top.
    void close();

    gdocs::GoogleDocsEntry m_importDoc;
    gdocs::GoogleDocsEntry m_edited;
    QList<gdocs::GoogleDocsEntry> m_foldersLevelArray;
    QList<gdocs::GoogleDocsEntry> m_googleFoldersArray;
    WeakRemoteDelegate<GDocEntryDetailsDelegate> m_delegate;
    store::RecordRef<Accounts> m_account;
    GDocEntryMoveToFolderViewController::ServiceSource m_moveToFolderService;
    gdocs::DetailsRows m_rows;
    bool m_isModified = false;
    // The language picker holds this screen as its delegate, which it must not outlive.
    QPointer<SelectLangController> m_languages;

    struct Views;
    std::unique_ptr<Views> m_views;
};
