#pragma once
// The tags the signed-in Flickr user has used, one row each, as Flickr lists them. The screen
// only shows them: every row carries a check mark, a tap changes nothing, and its Save and Back
// both return to the screen beneath.
#include "photos/FlickrScreenRead.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class FlickrTagsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
    Q_OBJECT
public:
    // Without a context or a user, the application's.
    explicit FlickrTagsViewController(photos::FlickrContextSource context = {}, photos::FlickrUserSource userID = {});
    ~FlickrTagsViewController() override;

    // A photo record an opener may give; the screen does not read it.
    const QVariantMap& photoDictionary() const { return m_photoDictionary; }
    void setPhotoDictionary(const QVariantMap& photo) { m_photoDictionary = photo; }

    // The last answer of the tag list; empty until it comes.
    const QVariantMap& photosSetsDictionary() const { return m_photosSetsDictionary; }
    // Its tags in the answer's order, a list also when there is one.
    QStringList tags() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef saveButton() const;
    ui::ImageView* miv_theme() const;

    void save();
    void cancel();
    // Tags are only listed here: nothing is made.
    void createTag() {}
    void updateUserInterface();

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    photos::FlickrContextSource m_context;
    photos::FlickrUserSource m_userID;
    QVariantMap m_photoDictionary;
    QVariantMap m_photosSetsDictionary;
    std::unique_ptr<photos::FlickrScreenRead> m_read;

    struct Views;
    std::unique_ptr<Views> m_views;
};
