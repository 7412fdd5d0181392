#pragma once
// The screen of one item of the music library: its title, kind, last play and length over a
// table of what can be done with it, on the machine ("Local": play it, copy it into a library
// folder) and elsewhere ("Network": mail it, send it to a nearby device, upload it to an
// account). The header and the rows are made once, when the view loads.
#include "platform/media/MediaLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QString>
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
struct ScreenRequest;

// A row of the table. `name` is the English key of the string table, localised when shown.
struct MediaItemRow {
    QString name;
    // The row's icon among the program's images.
    QString image;
    // The account an upload row sends to; none for every other row.
    Accounts* account = nullptr;
    friend bool operator==(const MediaItemRow&, const MediaItemRow&) = default;
};

class MediaItemEditViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::MailComposeViewControllerDelegate {
    Q_OBJECT
public:
    MediaItemEditViewController();
    ~MediaItemEditViewController() override;

    // Set before the view loads.
    const std::optional<media::MediaItem>& mediaItem() const;
    void setMediaItem(const std::optional<media::MediaItem>& item);

    const QList<MediaItemRow>& actionsArray() const;
    const QList<MediaItemRow>& networkArray() const;

    // "m:ss" below an hour, "h:mm:ss" from one hour on, of the whole seconds.
    static QString durationText(double seconds);
    // The localised word of a media type: Music, Podcast, Book, Audio or Generic.
    static QString typeWord(qint64 mediaType);
    // The "Network" section for `accounts` (sorted by orderedBy): Email, one upload row per
    // account of a service that takes an item, "Send to Bluetooth".
    static QList<MediaItemRow> networkRows(const QList<Accounts*>& accounts);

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
    void localActions(const MediaItemRow& row);
    void networkActions(const MediaItemRow& row);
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

    void fillHeader();
    void fetchNetworksForExt();
    bool open(const ScreenRequest& request);
    void play();
    void displayComposerSheet();
    void openConnector(const MediaItemRow& row);
};
