#pragma once
// The sets of the signed-in Flickr account, to choose the one a photo joins or leaves. The
// picker asks Flickr for the list behind the busy alert "Getting Sets" (whose Cancel leaves for
// the root screen) and tells its delegate, the browser, of the choice, which makes the call;
// then it returns to the browser, past the details screen that opened it.
#include "photos/FlickrScreenRead.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class FlickrSetsViewControllerDelegate {
public:
    virtual ~FlickrSetsViewControllerDelegate() = default;
    virtual void addPhotoToSet(const QString& setId, const QString& photoId) = 0;
    virtual void removePhotoFromSet(const QString& setId, const QString& photoId) = 0;
};

class FlickrSetsViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate {
    Q_OBJECT
public:
    // Without a context or a user, the application's.
    explicit FlickrSetsViewController(photos::FlickrContextSource context = {}, photos::FlickrUserSource userID = {});
    ~FlickrSetsViewController() override;

    // Set by the opener before the push.
    const QString& photoIdString() const { return m_photoIdString; }
    void setPhotoIdString(const QString& photoId) { m_photoIdString = photoId; }
    // True: the chosen set takes the photo in; false: the photo leaves it.
    bool isMoving() const { return m_isMoving; }
    void setIsMoving(bool moving) { m_isMoving = moving; }
    // Not owned; one that is a QObject is forgotten when it goes.
    FlickrSetsViewControllerDelegate* delegate() const;
    void setDelegate(FlickrSetsViewControllerDelegate* delegate);

    // The last answer of the set list; empty until it comes.
    const QVariantMap& photosSetsDictionary() const { return m_photosSetsDictionary; }
    // Its set records, a list also when the account has one.
    QVariantList sets() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::ImageView* miv_theme() const;

    // Back to the details screen; nothing is told.
    void cancel();
    void updateUserInterface();

    // The busy alert's Cancel.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void replied(const QString& tag, const QVariantMap& response);
    void failed(const QString& description);

    photos::FlickrContextSource m_context;
    photos::FlickrUserSource m_userID;
    QString m_photoIdString;
    bool m_isMoving = false;
    QVariantMap m_photosSetsDictionary;
    std::unique_ptr<photos::FlickrScreenRead> m_read;
    // The busy alert stands for this screen's read.
    bool m_busyShown = false;

    struct Views;
    std::unique_ptr<Views> m_views;
};
