/*
 * Shows one photo entry and works on its own copy, which the description editor and the album
 * picker change from their screens. setPhoto fills that copy and a second one kept as given;
 * viewDidLoad then writes the copy into the header and builds the rows. chooseRow sends a tapped
 * row to its action, and results leave through the delegate: save hands over the copy, while
 * cancel reports just a changed description or album. The web preview waits for request headers,
 * so its answer looks for the navigation controller only then.
 */
#include "photos/PicasaPhotoDetailsViewController.h"

#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/MyStringsExpPaths.h"
#include "core/UIColorHSVAdditions.h"
#include "photos/PicasaBrowserModel.h"
#include "photos/PicasaMoveToAlbumViewController.h"
#include "photos/PicassaTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

using clients::PicasaEntry;
using foundation::filledFormat;
using foundation::localizedString;
using UIColor_HSVAdditions::getCurrentGoogleThemeText1Color;
using UIColor_HSVAdditions::getCurrentGoogleThemeTextColor;

namespace photos {

// chooseRow tells the rows apart by these English titles, so a title changed here must change
// there too. A photo with an alternate link gets six rows, Email coming before Download; one
// without gets five.
QList<WebDavActionRow> photoDetailsRows(const PicasaEntry& photo)
{
    QList<WebDavActionRow> rows{actionRow("Preview", "Preview"), actionRow("Edit Description", "EditDoc"),
                                actionRow("Move To Album", "MoveToAlbum")};
    if (!photo.alternateLink.isEmpty())
        rows << actionRow("Email", "emailDoc");
    rows << actionRow("Download", "download") << actionRow("Delete", "trash_can");
    return rows;
}

} // namespace photos

// The entry exists from the start, so the methods can read it without a null check even if
// setPhoto was not called.
PicasaPhotoDetailsViewController::PicasaPhotoDetailsViewController()
    : m_photo(std::make_shared<PicasaEntry>())
    , m_service(&photos::sharedPhotosService)
{
}

PicasaPhotoDetailsViewController::~PicasaPhotoDetailsViewController() = default;

// Writes into the existing entry instead of replacing it, so a picker holding it weakly keeps the
// same object. The second copy is what cancel compares with.
void PicasaPhotoDetailsViewController::setPhoto(const PicasaEntry& photo)
{
    *m_photo = photo;
    m_given = photo;
}

ui::Label* PicasaPhotoDetailsViewController::lbClickToView() const { return m_clickToView; }
ui::Button* PicasaPhotoDetailsViewController::photoImageButton() const { return m_picture; }

// Views.

double PicasaPhotoDetailsViewController::addOwnViews(ui::View& root, const photos::PicasaDetailsHeader& header)
{
    const ui::Rect frame = header.pictureFrame;
    m_picture = new ui::Button(ui::ButtonType::Custom, frame);
    m_picture->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    m_picture->addTarget(this, [this](ui::Control&) { preview(); }, ui::ControlEventTouchUpInside);
    root.addSubview(m_picture);
    // The label sits 2 points under the picture: for a frame at y 60 with a height of 100 it
    // starts at 162.
    m_clickToView = addHeaderLabel(root, ui::RectMake(frame.x(), frame.y() + frame.height() + 2, frame.width(), 16));
    m_clickToView->setFont(ui::systemFontOfSize(11));
    m_clickToView->setTextAlignment(ui::TextAlignment::Center);
    return header.bottom;
}

void PicasaPhotoDetailsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    m_clickToView->setText(localizedString(QStringLiteral("Tap to View")));
    m_clickToView->setTextColor(getCurrentGoogleThemeText1Color());
    fillHeader();
    dress(localizedString(QStringLiteral("Details")), photos::photoDetailsRows(*m_photo));
}

void PicasaPhotoDetailsViewController::fillHeader()
{
    const PicasaEntry& photo = *m_photo;
    photoTitleTextField()->setText(photo.title);
    m_lbDescription()->setText(photo.summary);
    m_lbDescription()->setTextColor(getCurrentGoogleThemeTextColor());
    // An unknown size shows a dash. A negative one counts as 0, since the cast to unsigned would
    // turn it into a huge number.
    m_lbExt()->setText(photo.size ? MyStringsExp::_stringForFileSize(quint64(std::max<qint64>(0, *photo.size)))
                                  : QStringLiteral("-"));
    m_lbExt()->setTextColor(getCurrentGoogleThemeTextColor());
    // A missing side shows as 0, so a photo with a width of 800 and no height reads 800X0.
    m_lbSize()->setText(QStringLiteral("%1X%2").arg(photo.width.value_or(0)).arg(photo.height.value_or(0)));
    m_lbSize()->setTextColor(getCurrentGoogleThemeText1Color());
    m_lbCreatedDate()->setText(picasaDateText(photo.timestamp));
    m_lbCreatedDate()->setTextColor(getCurrentGoogleThemeTextColor());
    // Only what is cached already: a picture still on its way is not waited for.
    m_picture->setImage(cachedPicture(photo), ui::ControlStateNormal);
}

// The rows.

void PicasaPhotoDetailsViewController::chooseRow(const WebDavActionRow& chosen)
{
    if (isTitled(chosen, "Preview")) {
        preview();
    } else if (isTitled(chosen, "Edit Description")) {
        openDescriptionEditor(m_photo->summary);
    } else if (isTitled(chosen, "Move To Album")) {
        openAlbumPicker();
    } else if (isTitled(chosen, "Download")) {
        // The entry is handed over before the screen closes. It carries a new description or
        // album, but not a title typed into the field, which only save reads.
        if (PicasaPhotoDetailsViewControllerDelegate* target = delegate())
            target->downloadImageForPhoto(*m_photo);
        close();
    } else if (isTitled(chosen, "Delete")) {
        if (PicasaPhotoDetailsViewControllerDelegate* target = delegate())
            target->deletePhoto(*m_photo);
        close();
    } else if (isTitled(chosen, "Email")) {
        if (ui::MailComposeViewController::canSendMail())
            displayComposerSheet();
    }
}

void PicasaPhotoDetailsViewController::setDescription(const QString& description)
{
    m_photo->summary = description;
    if (ui::Label* label = m_lbDescription())
        label->setText(description);
}

void PicasaPhotoDetailsViewController::openAlbumPicker()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // The picker gets the very entry of this screen, held weakly, but its own copy of the album
    // list.
    auto* picker = new PicasaMoveToAlbumViewController;
    picker->setPhoto(m_photo);
    picker->setMUserAlbumFeed(m_userAlbumFeed);
    navigation->pushViewController(picker, true);
}

// Leaving.

void PicasaPhotoDetailsViewController::save()
{
    giveUpKeyboard();
    if (ui::TextField* field = photoTitleTextField())
        m_photo->title = field->text();
    if (PicasaPhotoDetailsViewControllerDelegate* target = delegate())
        target->updatePhoto(*m_photo);
    close();
}

void PicasaPhotoDetailsViewController::cancel()
{
    giveUpKeyboard();
    // What the editor and the picker changed stays with the browser's entry, unsent.
    if (m_photo->summary != m_given.summary || m_photo->albumId != m_given.albumId) {
        // Built from the entry as given, with just the two fields that the editor and the picker
        // can change. Choosing another album and then the first one again leaves the ids equal, so
        // that alone reports nothing.
        PicasaEntry kept = m_given;
        kept.summary = m_photo->summary;
        kept.albumId = m_photo->albumId;
        if (PicasaPhotoDetailsViewControllerDelegate* target = delegate())
            target->photoChangedInPlace(kept);
    }
    close();
}

bool PicasaPhotoDetailsViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return false;
}

// Preview.

void PicasaPhotoDetailsViewController::preview()
{
    const PicasaEntry& photo = *m_photo;
    // Tried first, so an entry with a playable video goes to the player even when its first
    // content has a usable address.
    if (const std::optional<QUrl> video = photos::videoToPlay(photo)) {
        // The player asks for the video without the account's authorisation.
        ui::presentMoviePlayerViewControllerAnimated(*this, new ui::MoviePlayerViewController(*video));
        return;
    }
    if (photo.contents.isEmpty())
        return;
    if (const std::optional<QUrl> url = photos::usableURL(photo.contents.first().url))
        openInWebPreviewer(*url);
}

void PicasaPhotoDetailsViewController::openInWebPreviewer(const QUrl& url)
{
    // The page opens only after the headers have come. By then the screen may have left its
    // navigation controller, so that is looked up in the answer and not before the call. The
    // handle is kept in a member, and another preview replaces it.
    m_previewCall = m_service().requestHeadersForURL(url, [this, url](clients::GDataResult<foundation::HTTPHeaderFields> headers) {
        if (!headers) {
            TessadriveAlert::sharedTessadriveAlert().alertWithMessage(
                filledFormat(localizedString(QStringLiteral("Preview failed: %@")), {headers.error().reason}));
            return;
        }
        ui::NavigationController* navigation = navigationController();
        if (!navigation)
            return;
        ui::URLRequest page;
        page.url = url;
        page.headers = *headers;
        ScreenRequest request(LibraryScreen::GoogleWebViewController);
        request.urlRequest = page;
        openScreen(*navigation, request);
    });
}

// The invitation mail.

void PicasaPhotoDetailsViewController::displayComposerSheet()
{
    const PicasaEntry& photo = *m_photo;
    photos::PicasaInvitation invitation;
    invitation.title = photo.title;
    invitation.summary = photo.summary;
    invitation.link = photo.alternateLink;
    invitation.createdLine = QStringLiteral("Created %1").arg(picasaDateText(photo.timestamp));
    // Takes the picture the button holds, so none is fetched for the mail; before the view is
    // loaded the invitation goes without it.
    if (m_picture)
        invitation.jpeg = photos::invitationJpeg(m_picture->imageForState(ui::ControlStateNormal));
    presentInvitation(invitation);
}
