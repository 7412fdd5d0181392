#pragma once
// The screen of one document: its picture, name, size and date over a table of what can be
// done with it, on the machine ("Local") and elsewhere ("Network"). Which rows show is decided
// by EditAttachmentRows; leaving the screen keeps a changed name.
#include "library/EditAttachmentRows.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <expected>
#include <functional>
#include <memory>

namespace media {
class MoviePlayer;
}
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Attachment;
class Folder;

class EditAttachmentViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::TextFieldDelegate,
                                     public ui::AlertViewDelegate,
                                     public ui::DocumentInteractionControllerDelegate {
    Q_OBJECT
public:
    EditAttachmentViewController();
    ~EditAttachmentViewController() override;

    // Held by their ids: a record deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    Folder* folder() const;
    void setFolder(Folder* folder);
    // The library list's documents and this one's row in it, for the image viewer's paging. The
    // list outlives this screen (it stays below it on the stack).
    void setAttachmentsArray(const QList<Attachment*>* attachments);
    int m_indexPath() const;
    void setM_indexPath(int row);

    const QList<ActionRow>& actionsArray() const;
    const QList<ActionRow>& networkArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::TextField* mtfName() const;
    ui::Label* m_lbCreatedDate() const;
    ui::Label* m_lbSize() const;
    ui::ImageView* m_docTypeImg() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonOpenIn() const;
    ui::Toolbar* m_topToolBar() const;

    // Back and Return keep a changed name and leave.
    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;
    // "Open In...": this program first, then the desktop's programs for the document's type.
    void clickOpen(QObject* sender = nullptr);
    void setupDocumentControllerWithURL(const QUrl& url);
    ui::DocumentInteractionController* docInteractionController() const;
    void documentInteractionControllerWillBeginSendingToApplication(ui::DocumentInteractionController& controller,
                                                                    const QString& bundleIdentifier) override;
    void moviePlayBackDidFinish(media::MoviePlayer* player);

    // What a row does.
    void localActions(const ActionRow& row);
    void networkActions(const ActionRow& row);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void fillHeader();
    void fetchNetworks();
    bool commitName();
    bool open(struct ScreenRequest request);
    void preview();
    void play();
    void saveToPhotoLibrary();
    void copyToPasteboard();
    void printDocument();
    void printData(const QString& path, const QString& jobName);
    void confirmDelete();
    void deleteAttachment();
    void zip();
    void unZip();
    void unRar();
    void converImageToPdf(bool portrait);
    void converTextToPdf(bool portrait);
    void exportToPdf(std::function<std::expected<void, QString>(const QString& pdfPath)> draw);
    void finishPdfExport(const QString& work, const std::expected<void, QString>& drawn);
    void displayComposerSheet();
    void uploadToFlickr();
    void openConnector(const ActionRow& row);
};
