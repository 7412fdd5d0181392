#pragma once
// The screen of one photo or video of the photo library: its thumbnail, kind, size and date
// over a table of what can be done with it, on the machine ("Local") and elsewhere
// ("Network"). It never changes the photo library: every row hands the asset to another
// screen, or copies its bytes somewhere.
#include "platform/media/Asset.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QString>
#include <expected>
#include <memory>
#include <optional>

namespace media {
class MoviePlayer;
}
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Accounts;

// One row of the screen: its title (the English key of the string table, localised when it
// shows), its icon among the program's images, and for an upload row the account it sends to.
struct AssetActionRow {
    QString name;
    QString image;
    Accounts* account = nullptr;
    friend bool operator==(const AssetActionRow&, const AssetActionRow&) = default;
};

class PhotoLibEditViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::MailComposeViewControllerDelegate {
    Q_OBJECT
public:
    PhotoLibEditViewController();
    ~PhotoLibEditViewController() override;

    // Set before the view loads: the header and the rows are made once, then.
    const std::optional<media::Asset>& photoEntry() const;
    void setPhotoEntry(const std::optional<media::Asset>& asset);
    // The album the asset was picked from and its place in it, for the image viewer's paging.
    // The list outlives this screen (the library list below it keeps it).
    const QList<media::Asset>* albumsArray() const;
    void setAlbumsArray(const QList<media::Asset>* assets);
    int m_indexPath() const;
    void setM_indexPath(int index);

    const QList<AssetActionRow>& actionsArray() const;
    const QList<AssetActionRow>& networkArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Label* m_lbName() const;
    ui::Label* m_lbExt() const;
    ui::Label* m_lbCreatedDate() const;
    ui::Label* m_lbSize() const;
    ui::ImageView* m_docTypeImg() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;

    void cancel(QObject* sender = nullptr);

    // What a row does.
    void localActions(const AssetActionRow& row);
    void networkActions(const AssetActionRow& row);
    // Appends the upload rows of the accounts whose service takes `ext`.
    void fetchNetworksForExt(const QString& ext);

    // The jobs.
    void copyToPasteboard();
    void converImageToPdf(bool portrait);
    // The one page of the export: the picture of `data` upright, centred on a letter page and
    // shrunk to fit. Touches no screen or record, so it runs on a worker.
    static std::expected<void, QString> imageToPdf(const QByteArray& data, const QString& pdfPath, bool portrait);
    void displayComposerSheet();
    void printDocument();
    void moviePlayBackDidFinish(media::MoviePlayer* player);

    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                  const QString& error) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void fillHeaderAndRows();
    bool open(struct ScreenRequest request);
    void play();
    void uploadToFlickr();
    void openConnector(const AssetActionRow& row);
    void finishPdfExport(const QString& work, bool portrait, const std::expected<bool, QString>& drawn);
};
