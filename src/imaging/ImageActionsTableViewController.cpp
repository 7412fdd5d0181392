/*
 * Builds the list of editing actions that fit the editor's mode and hands the chosen one to a
 * delegate. The opener's settings are read when the view loads: viewDidLoad() puts one text
 * recognition row per Google Docs account first, if those are wanted and reachable, and then the
 * fixed rows. The table callbacks read nothing but that array. A tap calls the delegate first and
 * afterwards pops the list, unless the delegate does its own navigation for that action.
 */
#include "imaging/ImageActionsTableViewController.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/system/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

using foundation::localizedString;
using imaging::ImageAction;

namespace {

const QString kCellIdentifier = QStringLiteral("RootFolderCell");
const QString kGoogleDocs = QStringLiteral("Google Docs");

// The name doubles as the localization key and is translated here, when the row is built. The
// account stays empty; only the rows made in fetchNetworks() carry one.
ImageActionRow row(ImageAction action, const char* name, const char* image)
{
    return {action, localizedString(QString::fromLatin1(name)), QString::fromLatin1(image), {}};
}

// After these the editor navigates itself (Save As and Resize replace the list by their dialog,
// OCR opens the Google browser over it), so the list must stay where it is.
bool delegateNavigates(ImageAction action)
{
    return action == ImageAction::CropAndOCR || action == ImageAction::SaveAs || action == ImageAction::CropAndSaveAs ||
           action == ImageAction::Resize;
}

void showOCRUnavailable(const char* title)
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
        localizedString(QString::fromLatin1(title)),
        localizedString(QStringLiteral("You require an internet connection and configure Google Account to use OCR feature.")));
}

} // namespace

// The order of appending is the order on screen. In rectangle mode without an attachment, the OCR
// list has 9 rows: Save As, Crop and Save As, six basic edits and Resize. With isOCRActions false
// the 16 effects come in before Resize, which makes 25.
QList<ImageActionRow> fixedImageActionRows(bool isOCRActions, bool isRectangle, bool hasAttachment)
{
    QList<ImageActionRow> rows;
    // Saving in place needs an existing document, so this row and "Crop and Save" appear only with
    // an attachment, while the Save As rows do not depend on it.
    if (hasAttachment)
        rows << row(ImageAction::Save, "Save", "Save");
    rows << row(ImageAction::SaveAs, "Save As", "Save");
    if (isRectangle) {
        if (hasAttachment)
            rows << row(ImageAction::CropAndSave, "Crop and Save", "CropAndSave");
        rows << row(ImageAction::CropAndSaveAs, "Crop and Save As", "CropAndSave");
    }
    rows << row(ImageAction::GreyScale, "GreyScale", "GreyScale")
         << row(ImageAction::EnhanceGreyScale, "Enhance(GreyScale)", "EnhanceGrayScale")
         << row(ImageAction::RotateLeft, "Rotate Left", "RotateLeft")
         << row(ImageAction::RotateRight, "Rotate Right", "RotateRight")
         << row(ImageAction::FlipHorizontal, "Flip Horizontal", "FlipHorz")
         << row(ImageAction::FlipVertical, "Flip Vertical", "FlipVert");
    // Takes the place of the crop rows: cutting is offered for a rectangle, straightening for a
    // free quadrilateral.
    if (!isRectangle)
        rows << row(ImageAction::Distort, "Distort", "distortIcon");
    if (!isOCRActions) {
        rows << row(ImageAction::AddNoise, "Add Noise", "AddNoise")
             << row(ImageAction::ReduceNoise, "Reduce Noise", "ReduceNoise")
             << row(ImageAction::Normalize, "Normalize", "Normalize") << row(ImageAction::Emboss, "Emboss", "Emboss")
             << row(ImageAction::Negate, "Negate", "Negate") << row(ImageAction::Sketch, "Sketch", "Sketch")
             << row(ImageAction::Equalize, "Equalize", "equalize")
             << row(ImageAction::MotionBlur, "Motion Blur", "MotionBlur")
             << row(ImageAction::DetectEdges, "Detect Edges", "Edge")
             << row(ImageAction::OilPaint, "Oil Paint", "OilPaint") << row(ImageAction::Spread, "Spread", "Spread")
             << row(ImageAction::Monochrome, "Monochrome", "Monochrome")
             << row(ImageAction::AdaptiveThreshold, "Adaptive Threshold", "adaptiveThreshold")
             << row(ImageAction::EnhanceColor, "Enhance(Color)", "EnhanceColor")
             << row(ImageAction::AutoGamma, "Auto Gamma", "AutoGamma")
             << row(ImageAction::AutoLevel, "Auto Level", "AutoLevel");
    }
    rows << row(ImageAction::Resize, "Resize", "ResizeIcon.png");
    return rows;
}

// Tells apart rows that share the same action name. An alias "Work" with the login "ann" gives
// "Work:ann", an empty alias gives just "ann", and a row without an account gives an empty string.
QString imageActionDetailText(const ImageActionRow& row)
{
    const Accounts* account = row.account.get();
    if (!account)
        return QString();
    const QString alias = account->alias();
    return alias.isEmpty() ? account->login() : alias + QLatin1Char(':') + account->login();
}

struct ImageActionsTableViewController::Private {
    ImageActionsDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, which may be destroyed while the list is shown.
    QPointer<QObject> delegateObject;
    // Tells a delegate that was never a QObject from one that has been destroyed, since
    // delegateObject is null in both cases.
    bool delegateIsObject = false;

    store::RecordRef<Attachment> attachment;
    // This flag, isRectangle and the attachment must be set before the view loads; the setters do
    // not rebuild rows that already exist.
    bool isOCRActions = false;
    bool isRectangle = false;
    QList<ImageActionRow> actionsArray;

    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
};

ImageActionsTableViewController::ImageActionsTableViewController()
    : d(std::make_unique<Private>())
{
}

ImageActionsTableViewController::~ImageActionsTableViewController()
{
    // The table holds plain pointers to this controller and may outlive it, so they are cleared
    // here. The table may also be gone already, or never have been made, hence the check.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

// Gives null once a QObject delegate has been destroyed, so callers must test the result. A
// delegate that is not a QObject cannot be tracked and has to be reset by its owner before it
// goes.
ImageActionsDelegate* ImageActionsTableViewController::delegate() const
{
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void ImageActionsTableViewController::setDelegate(ImageActionsDelegate* delegate)
{
    d->delegate = delegate;
    // A cast across the class hierarchy: it finds the QObject part of a delegate that also derives
    // from QObject, and gives null for any other delegate or for null itself.
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

Attachment* ImageActionsTableViewController::attachment() const { return d->attachment.get(); }
void ImageActionsTableViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
bool ImageActionsTableViewController::isOCRActions() const { return d->isOCRActions; }
void ImageActionsTableViewController::setIsOCRActions(bool isOCRActions) { d->isOCRActions = isOCRActions; }
bool ImageActionsTableViewController::isRectangle() const { return d->isRectangle; }
void ImageActionsTableViewController::setIsRectangle(bool isRectangle) { d->isRectangle = isRectangle; }
const QList<ImageActionRow>& ImageActionsTableViewController::actionsArray() const { return d->actionsArray; }

ui::TableView* ImageActionsTableViewController::tableView() const { return d->tableView; }
ui::ImageView* ImageActionsTableViewController::miv_theme() const { return d->screen.theme; }
ui::Label* ImageActionsTableViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef ImageActionsTableViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* ImageActionsTableViewController::m_topToolBar() const { return d->screen.toolbar; }

void ImageActionsTableViewController::back(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Appends one row for each Google Docs account, in the order of orderedBy, and returns whether
// there was any. Without a context it also returns false, so the caller then shows the same
// message as for a missing account.
bool ImageActionsTableViewController::fetchNetworks()
{
    store::ManagedObjectContext* context = applicationContext();
    if (!context)
        return false;
    store::FetchRequest request{QString::fromLatin1(Accounts::kEntityName)};
    request.sortDescriptors = {{QStringLiteral("orderedBy"), true}};
    // Only the wording follows the mode; the action number handed back is the same in both.
    const QString name = localizedString(d->isRectangle ? QStringLiteral("Crop and OCR") : QStringLiteral("Distort and OCR"));
    bool found = false;
    for (Accounts* account : fetchOrExit<Accounts>(*context, request)) {
        if (account->serviceName() != kGoogleDocs)
            continue;
        // The account travels with the row, so that a tap can tell the delegate which of several
        // accounts to use.
        d->actionsArray << ImageActionRow{ImageAction::CropAndOCR, name, QStringLiteral("uploadOCR"),
                                          store::RecordRef<Accounts>(account)};
        found = true;
    }
    return found;
}

void ImageActionsTableViewController::loadView()
{
    // The screen's root must exist before the table is added to it, and both before setView()
    // hands the root over.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void ImageActionsTableViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString(QStringLiteral("Actions")));
    // Rows are appended from here on, so starting from an empty array keeps a repeated load from
    // doubling them.
    d->actionsArray.clear();
    if (d->isOCRActions) {
        // The accounts are not looked up without a connection. Either failure only costs the OCR
        // rows: after the alert the fixed rows are still added and the list stays usable.
        if (sys::internetConnectionStatus() == sys::NetworkStatus::NotReachable)
            showOCRUnavailable("Network Connection Error");
        else if (!fetchNetworks())
            showOCRUnavailable("Google Account Not Configured");
    }
    d->actionsArray << fixedImageActionRows(d->isOCRActions, d->isRectangle, d->attachment.get() != nullptr);
    d->tableView->reloadData();
}

int ImageActionsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->actionsArray.size());
}

ui::TableViewCell* ImageActionsTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath)
{
    // A cell is created only when none can be reused. The accessory is the same for all rows and
    // is set once at creation; everything that differs by row is set again below.
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
    }
    // value() gives a default row for an index outside the array, where at() would not tolerate
    // one.
    const ImageActionRow row = d->actionsArray.value(indexPath.row);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setText(row.name);
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(row.image));
    // Set for every row, with an empty text where there is no account, because a reused cell may
    // still show the account of an earlier OCR row.
    cell->detailTextLabel()->setText(row.action == ImageAction::CropAndOCR ? imageActionDetailText(row) : QString());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    return cell;
}

void ImageActionsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= d->actionsArray.size())
        return;
    // A copy, not a reference into the array: the action is read again after the delegate has run,
    // and the test on it then needs nothing from this controller.
    const ImageActionRow row = d->actionsArray.at(indexPath.row);
    // Runs before the list is popped, so the delegate finds the list still on the navigation stack
    // when it replaces it by a dialog. If the delegate is gone, the tap only closes the list, or
    // does nothing for an action that navigates.
    if (ImageActionsDelegate* target = delegate())
        target->actionSelected(row.action, row.action == ImageAction::CropAndOCR ? row.account.get() : nullptr);
    if (delegateNavigates(row.action))
        return;
    // Only while still on top: popping after the delegate has moved the stack would take away
    // the screen it moved to.
    if (ui::NavigationController* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(false);
}
