#pragma once
// The details of one Picasa photo or video: its picture, a title field, the description, the
// size, the dimensions and the date, and the rows Preview, Edit Description, Move To Album, Email
// (when the photo has a page on the service), Download and Delete. It sends nothing to the
// service: the description editor and the album picker change the screen's copy of the entry,
// Save hands that copy (with the title of the field) to the browser, Download and Delete hand it
// over and leave. Preview plays a video in the player, or opens the first content in the web
// previewer, asked with the account's authorisation only of the service's own server over TLS.
#include "photos/PicasaDetailsScreen.h"

#include <memory>
#include <optional>

namespace ui {
class Button;
} // namespace ui

// Each is called on the main thread while the screen is on the stack; after Save, Download and
// Delete the screen goes back.
class PicasaPhotoDetailsViewControllerDelegate {
public:
    virtual ~PicasaPhotoDetailsViewControllerDelegate() = default;
    // The entry with the title of the field and every change of the screens beneath.
    virtual void updatePhoto(const clients::PicasaEntry& photo) = 0;
    virtual void downloadImageForPhoto(const clients::PicasaEntry& photo) = 0;
    virtual void deletePhoto(const clients::PicasaEntry& photo) = 0;
    // Back after a new description or album was chosen: the changes stay in the browser's entry,
    // sent with a later Save. Optional.
    virtual void photoChangedInPlace(const clients::PicasaEntry& /*photo*/) {}
};

namespace photos {

// The rows for a photo, titles localised: Email only when it has a page on the service.
QList<WebDavActionRow> photoDetailsRows(const PicasaEntry& photo);

} // namespace photos

class PicasaPhotoDetailsViewController : public photos::PicasaDetailsScreen {
    Q_OBJECT
public:
    // The service the preview asks for the account's authorisation.
    using ServiceSource = std::function<photos::PhotoService&()>;

    PicasaPhotoDetailsViewController();
    ~PicasaPhotoDetailsViewController() override;

    // Set by the browser before the push. The entry is the screen's own copy.
    const clients::PicasaEntry& photo() const { return *m_photo; }
    void setPhoto(const clients::PicasaEntry& photo);
    void setService(ServiceSource service) { m_service = std::move(service); }
    const std::optional<clients::PicasaFeed>& mUserAlbumFeed() const { return m_userAlbumFeed; }
    void setMUserAlbumFeed(const std::optional<clients::PicasaFeed>& feed) { m_userAlbumFeed = feed; }
    // Not owned. A delegate that is a QObject is forgotten when it goes.
    PicasaPhotoDetailsViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PicasaPhotoDetailsViewControllerDelegate* delegate) { m_delegate.set(delegate); }

    // Outlets; null until the view is loaded.
    ui::TextField* photoTitleTextField() const { return titleField(); }
    ui::Label* lbClickToView() const;
    ui::Button* photoImageButton() const;

    // The interface's actions.
    void save() override;
    void cancel() override;
    void preview();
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
    void openAlbumPicker();
    void openInWebPreviewer(const QUrl& url);

    // Shared with the album picker, which writes the album it was given.
    std::shared_ptr<clients::PicasaEntry> m_photo;
    // What the browser gave, to tell whether anything changed in place before Back.
    clients::PicasaEntry m_given;
    std::optional<clients::PicasaFeed> m_userAlbumFeed;
    ServiceSource m_service;
    WeakRemoteDelegate<PicasaPhotoDetailsViewControllerDelegate> m_delegate;
    photos::CallHandle m_previewCall;
    QPointer<ui::Label> m_clickToView;
    QPointer<ui::Button> m_picture;
};
