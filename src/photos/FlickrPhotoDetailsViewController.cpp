/*
 * Shows one photo's details and gathers the user's edits until save hands them to the delegate in
 * a single call. The opener sets the photo's record first; loadView then builds the widgets into
 * Views, and viewDidLoad fills them, clears the change flags and starts the read. A reply fills in
 * what the user has not touched and turns Save on, while a failure leaves it off. The switches and
 * the description editor raise their change flags at once; the title is compared with the record
 * only in save. The table's rows open further screens or pass a deletion to the delegate.
 */
#include "photos/FlickrPhotoDetailsViewController.h"

#include "app/ScreenRequest.h"
#include "app/ThemedScreen.h"
#include "core/UIColorHSVAdditions.h"
#include "photos/FlickrSetsViewController.h"
#include "photos/NewSetViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "remote/RemoteActionsViewController.h"
#include "remote/RemoteNavigation.h"

#include <QSet>

using foundation::localizedString;

namespace {

// The tag sent with the read and handed back with its answer; replied ignores an answer under
// another tag.
const QString kGetDescription = QStringLiteral("GetDescription");
const QString kActionCell = QStringLiteral("ActionCell");

// The layout in loadView derives from these two: the picture's side fixes where the right-hand
// column starts, and the line height spaces the three switches.
constexpr double kPictureSide = 75;
constexpr double kLineHeight = 30;

// The values are indexes into kRows and the cases of the row selection, so a new row needs the
// same place in both lists. kRowCount must stay last, since it sizes the array and is the table's
// row count.
enum Row { EditDescriptionRow, AddNewSetRow, MoveToSetRow, RemoveFromSetRow, DeleteRow, kRowCount };

// Shown as written: the rows are the same in every language.
const WebDavActionRow kRows[kRowCount] = {
    {QStringLiteral("Edit Description"), QStringLiteral("EditDoc")},
    {QStringLiteral("Add New Set"), QStringLiteral("AddToAlbum")},
    {QStringLiteral("Move To Set"), QStringLiteral("MoveToAlbum")},
    {QStringLiteral("Remove From Set"), QStringLiteral("RemoveFromAlbum")},
    {QStringLiteral("Delete"), QStringLiteral("trash_can")},
};

// Adds a label with a clear background to the root and returns it, so that the caller can keep it
// for later colouring or text changes.
ui::Label* addLine(ui::View& root, const ui::Rect& frame, const QString& text, double fontSize)
{
    auto* label = new ui::Label(frame);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(ui::systemFontOfSize(fontSize));
    label->setText(text);
    root.addSubview(label);
    return label;
}

} // namespace

// The widgets are held by QPointer, which turns null when the view hierarchy deletes them. That is
// why code that can run before loading or during teardown tests them before use.
struct FlickrPhotoDetailsViewController::Views {
    WeakRemoteDelegate<FlickrPhotoDetailsViewControllerDelegate> delegate;
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::TableView> tableView;
    QPointer<ui::TextField> title;
    QPointer<ui::Switch> isPublic, isFriend, isFamily;
    QPointer<ui::Label> lbPublic, lbFriends, lbFamily, lbVisibility, lbClickToView;
    QPointer<ui::Button> picture;
    // The switches the user has operated.
    QSet<const ui::Switch*> operated;
};

// An empty std::function tests false, so a source left out is replaced here and the rest of the
// class can call m_context without testing it.
FlickrPhotoDetailsViewController::FlickrPhotoDetailsViewController(photos::FlickrContextSource context,
                                                                   photos::FlickrUserSource userID)
    : m_context(context ? std::move(context) : photos::applicationFlickrContext())
    , m_userID(userID ? std::move(userID) : photos::applicationFlickrUserID())
    , m_views(std::make_unique<Views>())
{
}

FlickrPhotoDetailsViewController::~FlickrPhotoDetailsViewController()
{
    // The read goes first: its callbacks capture this controller, and destroying it cancels a call
    // still running. The table and the title field may outlive the controller, so their pointers
    // back to it are cleared next.
    m_read.reset();
    if (m_views->tableView) {
        m_views->tableView->setDataSource(nullptr);
        m_views->tableView->setDelegate(nullptr);
    }
    if (m_views->title)
        m_views->title->setDelegate(nullptr);
}

FlickrPhotoDetailsViewControllerDelegate* FlickrPhotoDetailsViewController::delegate() const
{
    return m_views->delegate.get();
}

void FlickrPhotoDetailsViewController::setDelegate(FlickrPhotoDetailsViewControllerDelegate* delegate)
{
    m_views->delegate.set(delegate);
}

ui::TableView* FlickrPhotoDetailsViewController::tableView() const { return m_views->tableView; }
ui::TextField* FlickrPhotoDetailsViewController::photoTitleTextField() const { return m_views->title; }
ui::Switch* FlickrPhotoDetailsViewController::shitchPublic() const { return m_views->isPublic; }
ui::Switch* FlickrPhotoDetailsViewController::shitchFriends() const { return m_views->isFriend; }
ui::Switch* FlickrPhotoDetailsViewController::shitchFamily() const { return m_views->isFamily; }
ui::Label* FlickrPhotoDetailsViewController::lbPublic() const { return m_views->lbPublic; }
ui::Label* FlickrPhotoDetailsViewController::lbFriends() const { return m_views->lbFriends; }
ui::Label* FlickrPhotoDetailsViewController::lbFamily() const { return m_views->lbFamily; }
ui::Label* FlickrPhotoDetailsViewController::lbVisibility() const { return m_views->lbVisibility; }
ui::Button* FlickrPhotoDetailsViewController::photoImageButton() const { return m_views->picture; }
ui::Label* FlickrPhotoDetailsViewController::lbClickToView() const { return m_views->lbClickToView; }
ui::Toolbar* FlickrPhotoDetailsViewController::m_topToolBar() const { return m_views->screen.toolbar; }
ui::Label* FlickrPhotoDetailsViewController::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef FlickrPhotoDetailsViewController::mbBarButtonBack() const { return m_views->screen.back; }
ui::BarButtonItemRef FlickrPhotoDetailsViewController::saveButton() const { return m_views->save; }
ui::ImageView* FlickrPhotoDetailsViewController::miv_theme() const { return m_views->screen.theme; }

// Gives an empty string when the record has no "id".
QString FlickrPhotoDetailsViewController::photoId() const { return m_photoDictionary.value(QStringLiteral("id")).toString(); }

void FlickrPhotoDetailsViewController::loadView()
{
    Views& v = *m_views;
    // Save is made before the themed screen because makeThemedScreen takes it as an argument.
    v.save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this, [this](ui::BarButtonItem&) { save(); });
    v.screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, v.save);
    ui::View& root = *v.screen.root;
    const double width = root.frame().width();
    const double top = 54;

    v.picture = new ui::Button(ui::ButtonType::Custom, ui::RectMake(10, top, kPictureSide, kPictureSide));
    v.picture->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    v.picture->addTarget(this, [this](ui::Control&) { preview(); }, ui::ControlEventTouchUpInside);
    root.addSubview(v.picture);
    v.lbClickToView = addLine(root, ui::RectMake(10, top + kPictureSide, kPictureSide, 16), QStringLiteral("Tap to view"), 11);
    v.lbClickToView->setTextAlignment(ui::TextAlignment::Center);
    v.lbClickToView->setAdjustsFontSizeToFitWidth(true);

    // The column right of the picture starts at 10 + 75 + 10 = 95. In a root 320 wide the title
    // field is then 320 - 95 - 10 = 215 wide, which leaves a margin of 10 on the right.
    const double left = 20 + kPictureSide;
    v.title = new ui::TextField(ui::RectMake(left, top, width - left - 10, 31));
    v.title->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    v.title->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    v.title->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    v.title->setReturnKeyType(ui::ReturnKeyType::Done);
    v.title->setDelegate(this);
    root.addSubview(v.title);

    v.lbVisibility = addLine(root, ui::RectMake(left, top + 36, width - left - 10, 20), QStringLiteral("Visibility:"), 14);
    // The first two members are references to the QPointers in Views, so the assignments in the
    // loop below store the new widgets there and not in this temporary table.
    const struct {
        QPointer<ui::Switch>& toggle;
        QPointer<ui::Label>& label;
        const char* text;
    } lines[] = {{v.isPublic, v.lbPublic, "Public"}, {v.isFriend, v.lbFriends, "Friends"}, {v.isFamily, v.lbFamily, "Family"}};
    // With top at 54 the switches sit at y = 114, 144 and 174. The loop leaves y at 204, and the
    // table starts at 208.
    double y = top + 60;
    for (const auto& line : lines) {
        line.label = addLine(root, ui::RectMake(left, y, 100, 27), QString::fromLatin1(line.text), 15);
        // An offset of 104 with a width of 94 keeps the switch 10 from the right edge, and the
        // flexible left margin holds it there when the width changes.
        line.toggle = new ui::Switch(ui::RectMake(width - 104, y, 94, 27));
        line.toggle->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
        line.toggle->addTarget(this, [this](ui::Control& sender) { toogleSwitch(sender); }, ui::ControlEventValueChanged);
        root.addSubview(line.toggle);
        y += kLineHeight;
    }
    v.tableView = addDetailsTable(root, y + 4, this);
    setView(&root);
}

void FlickrPhotoDetailsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    Views& v = *m_views;
    applyGoogleTheme(v.screen, localizedString(QStringLiteral("Details")));
    v.lbClickToView->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());
    const QColor first = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    for (ui::Label* label : {v.lbVisibility.data(), v.lbPublic.data(), v.lbFamily.data(), v.lbFriends.data()})
        label->setTextColor(first);
    v.title->setText(m_photoDictionary.value(QStringLiteral("title")).toString());
    // The state starts afresh with each load: the widgets are new, so pointers in operated from an
    // earlier load would no longer identify them, and Save has to wait for this load's own read.
    m_isMetaChanged = false;
    m_isPermChanged = false;
    m_hasRead = false;
    m_descriptionEdited = false;
    v.operated.clear();
    v.save->setEnabled(false);
    v.picture->setImage(m_photoImage, ui::ControlStateNormal);

    // Capturing this is sound only because the controller owns the read and drops it in its
    // destructor. Assigning a new one also destroys the read of an earlier load, which cancels its
    // call.
    m_read = std::make_unique<photos::FlickrScreenRead>(
        m_context, [this](const QString& tag, const QVariantMap& response) { replied(tag, response); },
        [this](const QString& description) { failed(description); });
    m_read->get(kGetDescription, QStringLiteral("flickr.photos.getInfo"), {{QStringLiteral("photo_id"), photoId()}});
}

// Merges the answer into the screen without overwriting what the user did while it was under way,
// then allows saving.
void FlickrPhotoDetailsViewController::replied(const QString& tag, const QVariantMap& response)
{
    if (tag != kGetDescription)
        return;
    Views& v = *m_views;
    const struct {
        ui::Switch* toggle;
        const char* path;
    } visibility[] = {{v.isPublic, "photo.visibility.ispublic"},
                      {v.isFriend, "photo.visibility.isfriend"},
                      {v.isFamily, "photo.visibility.isfamily"}};
    // A switch the user has operated keeps its position: if Friends was turned on before an answer
    // with isfriend "0" arrives, it stays on. For the others only the exact text "1" means on; a
    // different or absent value turns the switch off.
    for (const auto& line : visibility)
        if (line.toggle && !v.operated.contains(line.toggle))
            line.toggle->setOn(clients::flickrAttribute(response, QString::fromLatin1(line.path)) == QLatin1String("1"));
    if (!m_descriptionEdited)
        m_descriptionString = clients::flickrText(response, QStringLiteral("photo.description"));
    m_hasRead = true;
    if (v.save)
        v.save->setEnabled(true);
}

// m_hasRead stays false here, so save returns early even if it is called other than through the
// button.
void FlickrPhotoDetailsViewController::failed(const QString& description)
{
    const QString why = localizedString(QStringLiteral(
        "Save stays off: the photo's description and visibility could not be read, and saving without them would erase them."));
    photos::showFlickrFailure(QStringLiteral("API Failed"), description + QStringLiteral("\n\n") + why, QStringLiteral("Dismiss"));
}

// Ends editing, works out whether anything changed, tells the delegate if so, and closes the
// screen.
void FlickrPhotoDetailsViewController::save()
{
    Views& v = *m_views;
    if (v.title && v.title->isFirstResponder())
        v.title->resignFirstResponder();
    // save is public, so the disabled button alone does not keep it from running before the read
    // has answered.
    if (!m_hasRead)
        return;
    // The title has no edit flag of its own; it is compared with the record the opener gave.
    // "Lake" changed to "Lakes" counts as a change, while "Lake" edited and typed back does not.
    const QString title = v.title ? v.title->text() : QString();
    if (title != m_photoDictionary.value(QStringLiteral("title")).toString())
        m_isMetaChanged = true;
    // The two flags travel separately, so the delegate can tell a text change from a visibility
    // change. All the values are passed in either case, which is why the read must have filled
    // those the user left alone.
    if (m_isMetaChanged || m_isPermChanged) {
        if (FlickrPhotoDetailsViewControllerDelegate* target = delegate())
            target->setMetaAndPermForPhoto(photoId(), title, m_descriptionString, v.isPublic && v.isPublic->isOn(),
                                           v.isFriend && v.isFriend->isOn(), v.isFamily && v.isFamily->isOn(),
                                           m_isMetaChanged, m_isPermChanged);
    }
    // Reached with or without a change, and also when there is no delegate.
    remote::closeIfOnTop(*this);
}

// Pops without calling the delegate, so the edits held here are dropped.
void FlickrPhotoDetailsViewController::cancel()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Opens the photo's source address in the web screen. Outside a navigation controller, or when the
// record yields no usable address, the tap does nothing.
void FlickrPhotoDetailsViewController::preview()
{
    const QUrl address = m_context().photoSourceURL(m_photoDictionary, QString());
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !address.isValid() || address.isEmpty())
        return;
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    request.m_url = address;
    openScreen(*navigation, request);
}

// Records the switch so that a late answer leaves it alone. Turning a switch on and off again
// still counts as a visibility change, because the flag is not compared with the value read.
void FlickrPhotoDetailsViewController::toogleSwitch(ui::Control& sender)
{
    m_views->operated.insert(qobject_cast<ui::Switch*>(&sender));
    m_isPermChanged = true;
}

bool FlickrPhotoDetailsViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return false;
}

// QString's == treats null and empty as equal, so the null test is what lets "" replace an unknown
// description.
void FlickrPhotoDetailsViewController::setDescription(const QString& description)
{
    // None and an empty text differ: emptying an unknown description is a change.
    if (description == m_descriptionString && description.isNull() == m_descriptionString.isNull())
        return;
    m_descriptionString = description;
    // Keeps an answer still to come from replacing the user's text; m_isMetaChanged makes save
    // send it.
    m_descriptionEdited = true;
    m_isMetaChanged = true;
}

int FlickrPhotoDetailsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return kRowCount; }

ui::TableViewCell* FlickrPhotoDetailsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath)
{
    // The clamp keeps the index inside kRows: row 7 would give the last entry, 4, and row -1 the
    // first.
    return webDavActionCell(tableView, kActionCell, kRows[std::clamp(indexPath.row, 0, kRowCount - 1)]);
}

// Without a navigation controller a tap only clears the highlight; this holds for deletion too,
// since the test comes before the switch.
void FlickrPhotoDetailsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    FlickrPhotoDetailsViewControllerDelegate* browser = delegate();
    switch (indexPath.row) {
    case EditDescriptionRow: {
        auto* editor = new EditDescriptionViewController;
        editor->setDelegate(this);
        // Before the read has answered this is null unless the user has already edited it, so the
        // editor then starts without the photo's description.
        editor->setDescriptionString(m_descriptionString);
        navigation->pushViewController(editor, true);
        break;
    }
    case AddNewSetRow: {
        auto* form = new NewSetViewController;
        // The browser need not implement the form's protocol. The cast gives null when it does
        // not, or when there is no browser, and the form is then pushed without a delegate.
        form->setDelegate(dynamic_cast<NewSetViewControllerDelegate*>(browser));
        form->setPhotoIdString(photoId());
        navigation->pushViewController(form, true);
        break;
    }
    case MoveToSetRow:
    // Both rows use the same picker; setIsMoving tells it which was chosen, true for moving to a
    // set and false for removing from one.
    case RemoveFromSetRow: {
        auto* picker = new FlickrSetsViewController(m_context, m_userID);
        picker->setPhotoIdString(photoId());
        picker->setDelegate(dynamic_cast<FlickrSetsViewControllerDelegate*>(browser));
        picker->setIsMoving(indexPath.row == MoveToSetRow);
        navigation->pushViewController(picker, true);
        break;
    }
    // The screen closes right after the request and does not wait for the deletion's outcome,
    // which is left to the browser.
    case DeleteRow:
        if (browser)
            browser->deletePhoto(photoId());
        remote::closeIfOnTop(*this);
        break;
    default:
        break;
    }
}
