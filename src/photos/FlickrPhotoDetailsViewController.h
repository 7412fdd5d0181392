#pragma once
// The details of one photo of the signed-in Flickr account: its small picture (a tap shows the
// photo), its title, description and who may see it, and five actions (edit the description,
// a new set with it, add it to a set, take it out of one, delete it). The screen reads the
// photo's description and visibility once as it loads and changes nothing on Flickr itself:
// every decision goes to its delegate, the browser, which makes the calls.
//
// Save stays off until that read has answered, so that what goes back to Flickr is what the
// photo holds and what the user changed, never a guess: an unread description or switch sent
// back would erase the photo's own. After a failed read Save stays off, and the alert says why.
#include "photos/EditDescriptionViewController.h"
#include "photos/FlickrScreenRead.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class Switch;
class Toolbar;
} // namespace ui

// The browser. The screen hands it on to the set picker and the new-set form, as the delegate
// of each when it answers that screen's protocol too (FlickrSetsViewControllerDelegate,
// NewSetViewControllerDelegate).
class FlickrPhotoDetailsViewControllerDelegate {
public:
    virtual ~FlickrPhotoDetailsViewControllerDelegate() = default;
    // Save with at least one change. `description` is null when the photo has none and the
    // user gave none; an empty one is a description the user emptied.
    virtual void setMetaAndPermForPhoto(const QString& photoId, const QString& title, const QString& description,
                                        bool isPublic, bool isFriend, bool isFamily, bool isMetaChanged,
                                        bool isPermChanged) = 0;
    virtual void deletePhoto(const QString& photoId) = 0;
};

class FlickrPhotoDetailsViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public ui::TextFieldDelegate,
                                         public EditDescriptionViewControllerDelegate {
    Q_OBJECT
public:
    // Without a context or a user, the application's.
    explicit FlickrPhotoDetailsViewController(photos::FlickrContextSource context = {}, photos::FlickrUserSource userID = {});
    ~FlickrPhotoDetailsViewController() override;

    // Set by the opener before the push: the photo's record of the browser's list, its small
    // picture as the browser has it (may be none), and the delegate (not owned; one that is a
    // QObject is forgotten when it goes).
    const QVariantMap& photoDictionary() const { return m_photoDictionary; }
    void setPhotoDictionary(const QVariantMap& photo) { m_photoDictionary = photo; }
    const graphics::Image& photoImage() const { return m_photoImage; }
    void setPhotoImage(const graphics::Image& image) { m_photoImage = image; }
    FlickrPhotoDetailsViewControllerDelegate* delegate() const;
    void setDelegate(FlickrPhotoDetailsViewControllerDelegate* delegate);

    // The description as read or as the editor returned it; null while none is known.
    const QString& descriptionString() const { return m_descriptionString; }
    bool isMetaChanged() const { return m_isMetaChanged; }
    bool isPermChanged() const { return m_isPermChanged; }
    // The read of the photo has answered; until then Save is off.
    bool hasReadPhoto() const { return m_hasRead; }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::TextField* photoTitleTextField() const;
    ui::Switch* shitchPublic() const;
    ui::Switch* shitchFriends() const;
    ui::Switch* shitchFamily() const;
    ui::Label* lbPublic() const;
    ui::Label* lbFriends() const;
    ui::Label* lbFamily() const;
    ui::Label* lbVisibility() const;
    ui::Button* photoImageButton() const;
    ui::Label* lbClickToView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef saveButton() const;
    ui::ImageView* miv_theme() const;

    // The interface's actions.
    void save();
    void cancel();
    void preview();
    void toogleSwitch(ui::Control& sender);

    // The title field's Return only closes its keyboard.
    bool textFieldShouldReturn(ui::TextField& textField) override;
    // The description editor's Done.
    void setDescription(const QString& description) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void replied(const QString& tag, const QVariantMap& response);
    void failed(const QString& description);
    QString photoId() const;

    photos::FlickrContextSource m_context;
    photos::FlickrUserSource m_userID;
    QVariantMap m_photoDictionary;
    graphics::Image m_photoImage;
    QString m_descriptionString;
    bool m_isMetaChanged = false;
    bool m_isPermChanged = false;
    bool m_hasRead = false;
    // What the user changed before the read answered, which the answer leaves as the user set it.
    bool m_descriptionEdited = false;
    std::unique_ptr<photos::FlickrScreenRead> m_read;

    struct Views;
    std::unique_ptr<Views> m_views;
};
