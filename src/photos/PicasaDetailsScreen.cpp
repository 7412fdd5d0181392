/*
 * Builds the frame that a details screen fills in, and the HTML invitation mail it can send.
 * loadView makes the bars, the head, the subclass's own views and the table, in that order, and
 * everything made is kept in Views. The subclass then hands its title and rows to dress, and a
 * tapped row comes back to it through chooseRow. For a mail, the picture goes through
 * invitationJpeg into a PicasaInvitation, whose body is composed here and shown in a composer that
 * reports back to this screen. Table, title field, editor and composer all have this object as
 * their delegate.
 */
#include "photos/PicasaDetailsScreen.h"

#include "app/OutgoingMail.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "core/MyStringsExpThemes.h"
#include "core/ThumbnailCaches.h"
#include "photos/PicasaBrowserModel.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "remote/RemoteNavigation.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

using foundation::localizedString;

namespace photos {

namespace {

constexpr double kTop = 44 + 10;
constexpr double kPictureSide = 80;
constexpr double kLineHeight = 18;

const QString kCellIdentifier = QStringLiteral("RootFolderCell");

// Percent-encoded first, then HTML-escaped, so the result fits both an attribute and visible text:
// "?a=1&b=2" becomes "?a=1&amp;b=2", which a mail reader turns back into the same address.
QString escapedLink(const QUrl& link) { return link.toString(QUrl::FullyEncoded).toHtmlEscaped(); }

// Escaping comes after the lookup, so a translation containing "&" or "<" is covered too.
QString localizedText(const char* english) { return localizedString(QString::fromLatin1(english)).toHtmlEscaped(); }

// Lays the head out from the root's width at load time. With a root 320 wide, the text column
// starts at 100 and is 210 wide; the title sits at y 54, the description at 89, the extension and
// size at 107 and the date at 125, ending at 143. The subclass's views get 158 as the bottom, 24
// below the picture.
PicasaDetailsHeader addHeader(ui::View& root, ui::TextFieldDelegate* delegate)
{
    PicasaDetailsHeader header;
    header.pictureFrame = ui::RectMake(10, kTop, kPictureSide, kPictureSide);
    const double left = 20 + kPictureSide;
    const double width = root.frame().width() - left - 10;
    header.title = new ui::TextField(ui::RectMake(left, kTop, width, 31));
    header.title->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    header.title->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    header.title->setReturnKeyType(ui::ReturnKeyType::Done);
    header.title->setDelegate(delegate);
    root.addSubview(header.title);
    double y = kTop + 35;
    header.description = addHeaderLabel(root, ui::RectMake(left, y, width, kLineHeight));
    // A long description is cut at the line's end; it is read whole in the editor.
    header.description->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    header.description->setNumberOfLines(1);
    y += kLineHeight;
    // The extension and the size share one line, half the column each: with a column of 210 from
    // 100, the size starts at 205 and is right-aligned to the column's edge.
    header.ext = addHeaderLabel(root, ui::RectMake(left, y, width / 2, kLineHeight));
    header.size = addHeaderLabel(root, ui::RectMake(left + width / 2, y, width / 2, kLineHeight));
    header.size->setTextAlignment(ui::TextAlignment::Right);
    y += kLineHeight;
    header.created = addHeaderLabel(root, ui::RectMake(left, y, width, kLineHeight));
    header.bottom = kTop + kPictureSide + 24;
    return header;
}

} // namespace

QByteArray invitationJpeg(const graphics::Image& picture)
{
    // A null picture has no bitmap to draw; the empty result makes picasaInvitationBody leave the
    // image out.
    if (picture.isNull())
        return {};
    const QImage seen = picture.uprightBitmap();
    // JPEG has no transparency: a picture with some is laid on white, as a mail shows it.
    QImage flat(seen.size(), QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the fill is needed even for a picture that is
    // fully opaque.
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed to the encoder.
        QPainter painter(&flat);
        painter.drawImage(0, 0, seen);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(flat))
        return {};
    return bytes;
}

// Appends the mail piece by piece, filling placeholders in each piece on its own and never in the
// whole body. The link may hold percent escapes such as "%20", which a later arg() over the joined
// text would take for a placeholder and replace.
QString picasaInvitationBody(const PicasaInvitation& invitation)
{
    const QString link = escapedLink(invitation.link);
    QString body;
    body += QStringLiteral("<body bgcolor=\"#FFFFFF\"><div><br>");
    body += QStringLiteral("<div style=\"background-color: #F5F5F5; border: 1px solid #CCC; padding: 0.8em;\">");
    body += QStringLiteral("<table cellspacing=0 cellpadding=0>");
    body += QStringLiteral("<tr>");
    body += QStringLiteral("<td valign=\"top\">");
    body += QStringLiteral("<div style=\"border: 1px solid #ccc; padding: 7px; background-color: #FFF;\">");
    // Link and picture go into one arg() call, which fills both in a single pass; chained calls
    // would search the inserted link for markers again. Without a picture the bordered box stays,
    // empty.
    if (!invitation.jpeg.isEmpty())
        body += QStringLiteral("<a href=\"%1\"><img src=\"data:image/jpeg;base64,%2\" alt=\"Photo\" "
                               "style=\"border:1px solid #7f7f7f;\"></a>")
                    .arg(link, QString::fromLatin1(invitation.jpeg.toBase64()));
    body += QStringLiteral("</div>");
    body += QStringLiteral("</td>");
    body += QStringLiteral("<td valign=\"top\" style=\"padding-left: 0.7em; color: #666;\">");
    body += QStringLiteral("<div style=\"font-size: 11pt; font-weight: bold; color: #333; padding-bottom: 0.1em\">%1</div>")
                .arg(invitation.title.toHtmlEscaped());
    body += QStringLiteral("<div style=\"display: inline; font-weight: normal; font-size: 10pt; padding-bottom: 0.2em\">%1<br>")
                .arg(invitation.summary.toHtmlEscaped());
    body += QStringLiteral("</div>");
    body += QStringLiteral("<div style=\"font-weight: normal; font-size: 10pt; color: #444;\">");
    body += invitation.createdLine.toHtmlEscaped();
    body += QStringLiteral("</div>");
    body += QStringLiteral("<div style=\"border-bottom: 1px dotted #B3B3B3; margin: 0.5em 0 0.3em; padding: 0\"></div>");
    body += QStringLiteral("<div style=\"line-height: 1.3em;\">");
    body += QStringLiteral("<a href=\"%1\" style=\"font-size: 10pt;font-weight: bold;\">%2</a>")
                .arg(link, localizedText("View Album"));
    body += QStringLiteral("</div></td></tr></table></div><br>");
    body += localizedText("If you are having problems viewing this email, copy and paste the following into your browser:");
    body += QStringLiteral("<br>");
    // One argument fills both markers, so the address that is shown for copying is the same as the
    // one the link opens.
    body += QStringLiteral("<a href=\"%1\">%1</a><br><br><br>").arg(link);
    body += OutgoingMail::createdWithFooter() + QStringLiteral("</div></body>");
    return body;
}

struct PicasaDetailsScreen::Views {
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    PicasaDetailsHeader header;
    QPointer<ui::TableView> tableView;
    // The screen's own caches where no application runs (a test).
    std::unique_ptr<ThumbnailCaches> ownThumbnails;
};

PicasaDetailsScreen::PicasaDetailsScreen()
    : m_views(std::make_unique<Views>())
{
}

// Each object still alive is told to forget this screen, as it holds it as a delegate and could
// otherwise call into a destroyed object. The pointers are tested because the view may never have
// loaded, and the cast gives null when nothing, or something other than a composer, is presented.
PicasaDetailsScreen::~PicasaDetailsScreen()
{
    if (m_views->tableView) {
        m_views->tableView->setDataSource(nullptr);
        m_views->tableView->setDelegate(nullptr);
    }
    if (m_views->header.title)
        m_views->header.title->setDelegate(nullptr);
    if (auto* composer = dynamic_cast<ui::MailComposeViewController*>(modalViewController()))
        composer->setMailComposeDelegate(nullptr);
}

ui::TableView* PicasaDetailsScreen::tableView() const { return m_views->tableView; }
ui::TextField* PicasaDetailsScreen::titleField() const { return m_views->header.title; }
ui::Label* PicasaDetailsScreen::m_lbDescription() const { return m_views->header.description; }
ui::Label* PicasaDetailsScreen::m_lbExt() const { return m_views->header.ext; }
ui::Label* PicasaDetailsScreen::m_lbSize() const { return m_views->header.size; }
ui::Label* PicasaDetailsScreen::m_lbCreatedDate() const { return m_views->header.created; }
ui::ImageView* PicasaDetailsScreen::miv_theme() const { return m_views->screen.theme; }
ui::Label* PicasaDetailsScreen::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef PicasaDetailsScreen::mbBarButtonBack() const { return m_views->screen.back; }
ui::Toolbar* PicasaDetailsScreen::m_topToolBar() const { return m_views->screen.toolbar; }
ui::BarButtonItemRef PicasaDetailsScreen::saveButton() const { return m_views->save; }

// The order matters: the Save item must exist before the themed screen takes it, and the head
// before addOwnViews, which reads it and returns where the table starts. Both buttons call virtual
// methods when tapped, so the subclass's versions run.
void PicasaDetailsScreen::loadView()
{
    Views& v = *m_views;
    v.save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this, [this](ui::BarButtonItem&) { save(); });
    v.screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, v.save);
    ui::View* root = v.screen.root;
    v.header = addHeader(*root, this);
    v.tableView = addDetailsTable(*root, addOwnViews(*root, v.header), this);
    setView(root);
}

// Needs the view loaded, as it uses the themed screen and the table without testing them. The rows
// are stored before the reload because the table reads them back from m_actionsArray.
void PicasaDetailsScreen::dress(const QString& title, QList<WebDavActionRow> rows)
{
    applyGoogleTheme(m_views->screen, title);
    m_actionsArray = std::move(rows);
    m_views->tableView->reloadData();
}

// An entry without a usable thumbnail address returns null before any cache is asked. Otherwise a
// source given to setPictures wins over the thumbnail caches.
graphics::Image PicasaDetailsScreen::cachedPicture(const PicasaEntry& entry)
{
    const std::optional<QUrl> url = firstThumbnailURL(entry);
    if (!url)
        return {};
    return m_pictures ? m_pictures(*url) : thumbnailCachesOr(m_views->ownThumbnails).cachedImageForURL(*url);
}

ui::TableViewCell* PicasaDetailsScreen::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath)
{
    // value() gives a default row for an index outside the list, where at() would require a valid
    // one.
    return webDavActionCell(tableView, kCellIdentifier, m_actionsArray.value(indexPath.row));
}

void PicasaDetailsScreen::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The row is passed as a reference into m_actionsArray, so a chooseRow that calls dress must
    // finish reading it first.
    if (indexPath.row >= 0 && indexPath.row < m_actionsArray.size())
        chooseRow(m_actionsArray.at(indexPath.row));
}

// Rows are recognised by their title, not their position, so a subclass may reorder or omit rows
// freely. The title passed must be the same English key that the row's name was localised from.
bool PicasaDetailsScreen::isTitled(const WebDavActionRow& row, const char* title)
{
    return MyStringsExp::isEqualToLocalizedString(row.name, localizedString(QString::fromLatin1(title)));
}

// Without a navigation controller nothing happens; the test comes before the editor is created, so
// none is left without an owner.
void PicasaDetailsScreen::openDescriptionEditor(const QString& text)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* editor = new EditDescriptionViewController;
    editor->setDelegate(this);
    editor->setDescriptionString(text);
    navigation->pushViewController(editor, true);
}

void PicasaDetailsScreen::presentInvitation(const PicasaInvitation& invitation)
{
    auto* composer = new ui::MailComposeViewController(OutgoingMail::smtpServerFromSettings());
    composer->setMailComposeDelegate(this);
    composer->setSubject(localizedString(QStringLiteral("Invitation to view Picasa Web Album")));
    composer->setMessageBody(picasaInvitationBody(invitation), true);
    presentModalViewController(composer, true);
}

void PicasaDetailsScreen::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                                  const QString&)
{
    // Detached first, so the composer cannot report to this screen again while it is being
    // dismissed.
    controller.setMailComposeDelegate(nullptr);
    OutgoingMail::showResultAlert(result);
    dismissModalViewControllerAnimated(true);
}

void PicasaDetailsScreen::giveUpKeyboard()
{
    // The field is null until the view loads, and only a field being edited is asked to resign.
    if (ui::TextField* field = titleField(); field && field->isFirstResponder())
        field->resignFirstResponder();
}

void PicasaDetailsScreen::close() { remote::closeIfOnTop(*this); }

} // namespace photos
