/*
 * Shows one album for editing and passes the result on through the delegate. The browser sets the
 * album before the view loads, and viewDidLoad fills the views from it. The screen works on
 * m_album: a new description goes into it at once, while the title and the access stay in their
 * controls until save() reads them. An accepted Save, Back and Delete end in close(), after the
 * delegate has been told.
 */
#include "photos/PicasaAlbumDetailsViewController.h"

#include "app/TessadriveAlert.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "photos/PicasaBrowserModel.h"
#include "photos/PicassaTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"

#include <algorithm>

using clients::PicasaEntry;
using foundation::filledFormat;
using foundation::localizedString;
using UIColor_HSVAdditions::getCurrentGoogleThemeText1Color;
using UIColor_HSVAdditions::getCurrentGoogleThemeTextColor;

namespace {

// The position is the index accessText takes, so the order must match it. The texts are
// localisation keys, replaced in viewDidLoad.
const QStringList kAccessTitles{QStringLiteral("Private"), QStringLiteral("Protected"), QStringLiteral("Public"),
                                QStringLiteral("All")};
constexpr int kAllAccess = 3;

} // namespace

namespace photos {

QList<WebDavActionRow> albumDetailsRows(const PicasaEntry& album)
{
    QList<WebDavActionRow> rows{actionRow("Edit Description", "EditDoc")};
    if (!album.alternateLink.isEmpty())
        rows << actionRow("Email", "emailDoc");
    rows << actionRow("Delete", "trash_can");
    return rows;
}

// Compares exactly with what accessText gives for 0 to 2, so both directions share one table:
// "public" gives 2, while "Public" or an empty text gives 3.
int albumAccessIndex(const QString& access)
{
    for (int index = 0; index < kAllAccess; ++index)
        if (access == accessText(quint32(index)))
            return index;
    return kAllAccess;
}

} // namespace photos

PicasaAlbumDetailsViewController::PicasaAlbumDetailsViewController() = default;
PicasaAlbumDetailsViewController::~PicasaAlbumDetailsViewController() = default;

void PicasaAlbumDetailsViewController::setAlbum(const PicasaEntry& album)
{
    m_album = album;
    // Kept apart from m_album, whose summary the editor overwrites; cancel() compares the two.
    m_givenSummary = album.summary;
}

ui::SegmentedControl* PicasaAlbumDetailsViewController::accessSegmControl() const { return m_access; }
ui::ImageView* PicasaAlbumDetailsViewController::photoImageView() const { return m_picture; }

// Views.

double PicasaAlbumDetailsViewController::addOwnViews(ui::View& root, const photos::PicasaDetailsHeader& header)
{
    m_picture = new ui::ImageView(header.pictureFrame);
    m_picture->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root.addSubview(m_picture);
    // With header.bottom at 100 the control covers 100 to 132, and the returned 138 leaves a gap
    // of 6 below it.
    m_access = new ui::SegmentedControl(kAccessTitles, ui::RectMake(10, header.bottom, root.frame().width() - 20, 32));
    m_access->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_access->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    root.addSubview(m_access);
    return header.bottom + 38;
}

void PicasaAlbumDetailsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    const auto barStyle = ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle());
    // Under the default bar style the colour passed is an invalid QColor, which names no colour.
    m_access->setTintColor(barStyle != ui::BarStyle::Default ? QColor(Qt::darkGray) : QColor());
    fillHeader();
    for (int segment = 0; segment < kAccessTitles.size(); ++segment)
        m_access->setTitle(localizedString(kAccessTitles.at(segment)), segment);
    dress(localizedString(QStringLiteral("Edit Album")), photos::albumDetailsRows(m_album));
}

void PicasaAlbumDetailsViewController::fillHeader()
{
    albumNameTextField()->setText(m_album.title);
    m_lbDescription()->setText(m_album.summary);
    m_lbDescription()->setTextColor(getCurrentGoogleThemeText1Color());
    // An unknown size shows as a dash, while a negative one counts as 0 bytes.
    m_lbExt()->setText(m_album.bytesUsed
                           ? MyStringsExp::_stringForFileSize(quint64(std::max<qint64>(0, *m_album.bytesUsed)))
                           : QStringLiteral("-"));
    m_lbExt()->setTextColor(getCurrentGoogleThemeTextColor());
    m_lbSize()->setText(
        filledFormat(localizedString(QStringLiteral("%d photos")), {QString::number(m_album.numPhotos.value_or(0))}));
    m_lbSize()->setTextColor(getCurrentGoogleThemeText1Color());
    // Only what is cached already: a picture still on its way is not waited for.
    if (photos::firstThumbnailURL(m_album))
        m_picture->setImage(cachedPicture(m_album));
    m_lbCreatedDate()->setText(picasaDateText(m_album.timestamp));
    m_lbCreatedDate()->setTextColor(getCurrentGoogleThemeTextColor());
    m_access->setSelectedSegmentIndex(photos::albumAccessIndex(m_album.access));
}

// The rows.

void PicasaAlbumDetailsViewController::chooseRow(const WebDavActionRow& chosen)
{
    if (isTitled(chosen, "Edit Description")) {
        openDescriptionEditor(m_album.summary);
    } else if (isTitled(chosen, "Delete")) {
        // The album goes to the delegate before close(), since the delegate expects the call while
        // the screen is still on the stack.
        if (PicasaAlbumDetailsViewControllerDelegate* target = delegate())
            target->deleteAlbum(m_album);
        close();
    } else if (isTitled(chosen, "Email")) {
        if (ui::MailComposeViewController::canSendMail())
            displayComposerSheet();
    }
}

// The description is the album's at once; the line above shows it when the screen opens again.
void PicasaAlbumDetailsViewController::setDescription(const QString& description) { m_album.summary = description; }

// Leaving.

void PicasaAlbumDetailsViewController::save()
{
    giveUpKeyboard();
    const QString name = albumNameTextField() ? albumNameTextField()->text() : QString();
    if (name.isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString(QStringLiteral("Name is empty!")));
        return;
    }
    if (PicasaAlbumDetailsViewControllerDelegate* target = delegate()) {
        const int segment = m_access ? m_access->selectedSegmentIndex() : kAllAccess;
        // The title and access enter m_album just before it is handed over, so a refused empty
        // name leaves the copy as it was.
        m_album.title = name;
        // A negative index, as when no segment is selected, counts as 0 and gives "private"; a
        // missing control has already given 3, "all".
        m_album.access = photos::accessText(quint32(std::max(0, segment)));
        target->updateAlbumNamed(m_album);
    }
    close();
}

void PicasaAlbumDetailsViewController::cancel()
{
    giveUpKeyboard();
    // A title or access changed in the controls is dropped here, as only save() copies them into
    // m_album. A description differing from the given one is still passed on.
    if (m_album.summary != m_givenSummary)
        if (PicasaAlbumDetailsViewControllerDelegate* target = delegate())
            target->albumChangedInPlace(m_album);
    close();
}

bool PicasaAlbumDetailsViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return true;
}

// The invitation mail.

void PicasaAlbumDetailsViewController::displayComposerSheet()
{
    // Built from m_album, so a description just edited is in the mail but a title still being
    // typed is not.
    photos::PicasaInvitation invitation;
    invitation.title = m_album.title;
    invitation.summary = m_album.summary;
    invitation.link = m_album.alternateLink;
    invitation.createdLine = filledFormat(localizedString(QStringLiteral("Created %@")), {picasaDateText(m_album.timestamp)});
    if (m_picture)
        invitation.jpeg = photos::invitationJpeg(m_picture->image());
    presentInvitation(invitation);
}
