#pragma once
// What the Picasa details screens of a photo and of an album share: the frame (the theme, Back
// and Save), the head of the screen (the picture's place at the left, the title field, the
// description, the size and dimension lines and the date beside it), the table of action rows,
// the picture from the thumbnail caches, the description editor, and the invitation mail that
// hands the entry's page on with its picture, title, description and date.
#include "photos/EditDescriptionViewController.h"
#include "photos/PhotoService.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "remote/RemoteActionsViewController.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
class View;
} // namespace ui

namespace photos {

// What the invitation mail is made of.
struct PicasaInvitation {
    QString title;
    QString summary;
    // The entry's page on the service: the picture's link, the "View Album" link and the one to
    // copy.
    QUrl link;
    // The line under the description, "Created <date>".
    QString createdLine;
    // The picture, already JPEG; none leaves the picture out.
    QByteArray jpeg;
};

// The picture as the mail carries it: JPEG at quality 80, as seen (upright); empty for none or
// when it cannot be encoded.
QByteArray invitationJpeg(const graphics::Image& picture);

// The mail's HTML body. The title, description, date and link are the service's (or the user's)
// text: each is escaped, so a "<" or "&" in them reads as itself and none can add markup or
// leave its attribute.
QString picasaInvitationBody(const PicasaInvitation& invitation);

// The head under the toolbar: `pictureFrame` is where the screen puts the entry's picture; the
// lines stand at its right.
struct PicasaDetailsHeader {
    ui::Rect pictureFrame;
    QPointer<ui::TextField> title;
    QPointer<ui::Label> description;
    QPointer<ui::Label> ext;
    QPointer<ui::Label> size;
    QPointer<ui::Label> created;
    // Where the head ends, in the root's points from its top.
    double bottom = 0;
};

class PicasaDetailsScreen : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::TextFieldDelegate,
                            public ui::MailComposeViewControllerDelegate,
                            public EditDescriptionViewControllerDelegate {
    Q_OBJECT
public:
    // The thumbnail of an address, null while it is not cached (asking starts its load).
    using PictureSource = std::function<graphics::Image(const QUrl&)>;

    ~PicasaDetailsScreen() override;

    // The application's thumbnail caches unless set.
    void setPictures(PictureSource pictures) { m_pictures = std::move(pictures); }

    // Built when the view loads.
    const QList<WebDavActionRow>& actionsArray() const { return m_actionsArray; }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Label* m_lbDescription() const;
    ui::Label* m_lbExt() const;
    ui::Label* m_lbSize() const;
    ui::Label* m_lbCreatedDate() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef saveButton() const;

    virtual void save() = 0;
    virtual void cancel() = 0;
    virtual void displayComposerSheet() = 0;

    // ui::MailComposeViewControllerDelegate: sent, failed (and any other outcome but cancelled
    // or saved) told in an alert; then the composer goes.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                  const QString& error) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(m_actionsArray.size()); }
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // Deselects the row and hands it to chooseRow.
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

protected:
    PicasaDetailsScreen();

    // The screen's own views under the head; gives where the table starts.
    virtual double addOwnViews(ui::View& root, const PicasaDetailsHeader& header) = 0;
    virtual void chooseRow(const WebDavActionRow& row) = 0;

    // The theme, the screen's title and its rows.
    void dress(const QString& title, QList<WebDavActionRow> rows);
    ui::TextField* titleField() const;
    // The entry's first thumbnail as cached now; null while it is on its way (or none).
    graphics::Image cachedPicture(const PicasaEntry& entry);
    // The description editor over this screen, starting from `text`; its Done comes back to
    // setDescription.
    void openDescriptionEditor(const QString& text);
    // The composer over this screen with the invitation, its outcome told here.
    void presentInvitation(const PicasaInvitation& invitation);
    // Whether the row is titled with the localised `title`.
    static bool isTitled(const WebDavActionRow& row, const char* title);
    void giveUpKeyboard();
    void close();

private:
    PictureSource m_pictures;
    QList<WebDavActionRow> m_actionsArray;

    struct Views;
    std::unique_ptr<Views> m_views;
};

} // namespace photos
