#pragma once
// Picks one song of the music library: the library's audio items by title, and Cancel. The
// presenter dismisses it from the delegate's calls.
#include "platform/media/MediaLibrary.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <memory>

class SongPickerViewController;

class SongPickerDelegate {
public:
    virtual ~SongPickerDelegate() = default;
    virtual void mediaPickerDidPickMediaItems(SongPickerViewController& picker, const QList<media::MediaItem>& items) = 0;
    virtual void mediaPickerDidCancel(SongPickerViewController& picker) = 0;
};

class SongPickerViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
    Q_OBJECT
public:
    // Items whose media type shares a bit with `mediaTypes`; `prompt` titles the picker.
    SongPickerViewController(qint64 mediaTypes, const QString& prompt);
    ~SongPickerViewController() override;

    void setDelegate(SongPickerDelegate* delegate) { m_delegate = delegate; }
    const QList<media::MediaItem>& songs() const { return m_songs; }
    ui::TableView* tableView() const { return m_table; }
    void cancel();

    void loadView() override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(m_songs.size()); }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    QString m_prompt;
    QList<media::MediaItem> m_songs;
    SongPickerDelegate* m_delegate = nullptr;
    QPointer<ui::TableView> m_table;
};
