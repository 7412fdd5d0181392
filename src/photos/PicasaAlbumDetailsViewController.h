#pragma once
// The details of one Picasa album: its picture, a title field, who may see it (Private,
// Protected, Public, All), the description, the bytes used, the number of photos and the date,
// and the rows Edit Description, Email (when the album has a page on the service) and Delete.
// It sends nothing to the service: Save hands the screen's copy of the album, with the title and
// access chosen and the description the editor gave, to the browser; Delete hands it over at
// once; both leave.
#include "photos/PicasaDetailsScreen.h"

namespace ui {
class SegmentedControl;
} // namespace ui

// Each is called on the main thread while the screen is on the stack; the screen then goes back.
class PicasaAlbumDetailsViewControllerDelegate {
public:
    virtual ~PicasaAlbumDetailsViewControllerDelegate() = default;
    // The album with the title and access of the screen and the description of the editor.
    virtual void updateAlbumNamed(const clients::PicasaEntry& album) = 0;
    virtual void deleteAlbum(const clients::PicasaEntry& album) = 0;
    // Back after a new description: it stays in the browser's entry, sent with a later Save.
    // Optional.
    virtual void albumChangedInPlace(const clients::PicasaEntry& /*album*/) {}
};

namespace photos {

// The rows for an album, titles localised: Email only when it has a page on the service.
QList<WebDavActionRow> albumDetailsRows(const PicasaEntry& album);
// The access segment of an album's access text: 0 "private", 1 "protected", 2 "public", and 3
// ("All") for "all" and for anything else or none.
int albumAccessIndex(const QString& access);

} // namespace photos

class PicasaAlbumDetailsViewController : public photos::PicasaDetailsScreen {
    Q_OBJECT
public:
    PicasaAlbumDetailsViewController();
    ~PicasaAlbumDetailsViewController() override;

    // Set by the browser before the push. The entry is the screen's own copy.
    const clients::PicasaEntry& album() const { return m_album; }
    void setAlbum(const clients::PicasaEntry& album);
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    PicasaAlbumDetailsViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PicasaAlbumDetailsViewControllerDelegate* delegate) { m_delegate.set(delegate); }

    // Outlets; null until the view is loaded.
    ui::TextField* albumNameTextField() const { return titleField(); }
    ui::SegmentedControl* accessSegmControl() const;
    ui::ImageView* photoImageView() const;

    // The interface's actions. An empty name is refused with "Name is empty!" and the screen
    // stays.
    void save() override;
    void cancel() override;
    void displayComposerSheet() override;

    // EditDescriptionViewControllerDelegate
    void setDescription(const QString& description) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void viewDidLoad() override;

protected:
    double addOwnViews(ui::View& root, const photos::PicasaDetailsHeader& header) override;
    void chooseRow(const WebDavActionRow& row) override;

private:
    void fillHeader();

    clients::PicasaEntry m_album;
    // What the browser gave, to tell whether the description changed before Back.
    QString m_givenSummary;
    WeakRemoteDelegate<PicasaAlbumDetailsViewControllerDelegate> m_delegate;
    QPointer<ui::SegmentedControl> m_access;
    QPointer<ui::ImageView> m_picture;
};
