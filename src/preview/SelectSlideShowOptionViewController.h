#pragma once
// The sheet a picture screen presents before its slide show: music on or off, the song, and
// the transition between slides. Each choice is stored at once; Start Slideshow and Back hand
// the answer to the delegate, which dismisses the sheet.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "preview/SongPickerViewController.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

namespace media {
class MediaItem;
}
namespace ui {
class Button;
class Switch;
} // namespace ui

class SelectSlideShowOptionDelegate {
public:
    virtual ~SelectSlideShowOptionDelegate() = default;
    // `start` false comes with no song; true with the song when music is on and one is chosen.
    virtual void slideShowOptionDone(bool start, const std::optional<media::MediaItem>& song) = 0;
};

class SelectSlideShowOptionViewController : public ui::ViewController,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public SongPickerDelegate {
    Q_OBJECT
public:
    SelectSlideShowOptionViewController();
    ~SelectSlideShowOptionViewController() override;

    // The transition rows' labels (localisation keys), in the order of their stored numbers.
    static const QStringList& transitionLabels();

    // Not owned; must outlive the sheet or be cleared.
    void setDelegate(SelectSlideShowOptionDelegate* delegate);
    std::optional<media::MediaItem> mMediaItem() const;

    ui::TableView* tableView() const;
    ui::Switch* swPlayMusic() const;
    ui::Button* btnSlideshow() const;

    void back();
    void startSlideshow();
    void toggleMusic();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    QString tableViewTitleForHeaderInSection(ui::TableView& table, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    void mediaPickerDidPickMediaItems(SongPickerViewController& picker, const QList<media::MediaItem>& items) override;
    void mediaPickerDidCancel(SongPickerViewController& picker) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
