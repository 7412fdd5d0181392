#include "remote/WebDavActionsViewController.h"

#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

namespace {

using foundation::localizedString;

const QString kCellIdentifier = QStringLiteral("RootFolderCell");

// A tapped title is told by its text, in this order; the first that matches decides.
struct TitledAction {
    const char* title;
    void (WebDavActionsDelegate::*method)();
};
constexpr TitledAction kActionsByTitle[] = {
    {"Create New Folder", &WebDavActionsDelegate::webDavCreateFolder},
    {"Download Selected Files", &WebDavActionsDelegate::webDavDownloadSelected},
    {"Check All Files", &WebDavActionsDelegate::webDavSelectAll},
    {"Uncheck All Files", &WebDavActionsDelegate::webDavUnSelectAll},
    {"Upload Here", &WebDavActionsDelegate::webDavUploadHire},
    {"Move Sel. To Folder", &WebDavActionsDelegate::webDavMoveSelected},
    {"Delete Selected Files", &WebDavActionsDelegate::webDavDeleteSelected},
};

WebDavActionRow row(const char* title, const char* image)
{
    return {localizedString(QString::fromLatin1(title)), QString::fromLatin1(image)};
}

} // namespace

QList<WebDavActionRow> webDavActionRows(bool isSelected, bool isUploadAvailable)
{
    QList<WebDavActionRow> rows{row("Create New Folder", "NewFolder")};
    if (isUploadAvailable)
        rows << row("Upload Here", "upload");
    rows << row("Check All Files", "checkAll");
    if (isSelected) {
        rows << row("Uncheck All Files", "uncheckAll") << row("Download Selected Files", "download")
             << row("Move Sel. To Folder", "MoveToFolder") << row("Delete Selected Files", "trash_can");
    }
    return rows;
}

ui::TableViewCell* webDavActionCell(ui::TableView& tableView, const QString& identifier, const WebDavActionRow& row)
{
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
        cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
    }
    cell->textLabel()->setText(row.name);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(row.image));
    return cell;
}

struct WebDavActionsViewController::Private {
    WebDavActionsDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that a delegate gone meanwhile is never called.
    QPointer<QObject> delegateObject;
    bool delegateIsObject = false;
    bool isSelected = false;
    bool isUploadAvailable = false;
    QList<WebDavActionRow> actionsArray;

    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
};

WebDavActionsViewController::WebDavActionsViewController()
    : d(std::make_unique<Private>())
{
}

WebDavActionsViewController::~WebDavActionsViewController()
{
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

WebDavActionsDelegate* WebDavActionsViewController::delegate() const
{
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void WebDavActionsViewController::setDelegate(WebDavActionsDelegate* delegate)
{
    d->delegate = delegate;
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

bool WebDavActionsViewController::isSelected() const { return d->isSelected; }
void WebDavActionsViewController::setIsSelected(bool selected) { d->isSelected = selected; }
bool WebDavActionsViewController::isUploadAvailable() const { return d->isUploadAvailable; }
void WebDavActionsViewController::setIsUploadAvailable(bool available) { d->isUploadAvailable = available; }
const QList<WebDavActionRow>& WebDavActionsViewController::actionsArray() const { return d->actionsArray; }

ui::Toolbar* WebDavActionsViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* WebDavActionsViewController::miv_theme() const { return d->screen.theme; }
ui::Label* WebDavActionsViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef WebDavActionsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::TableView* WebDavActionsViewController::tableView() const { return d->tableView; }

void WebDavActionsViewController::back(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void WebDavActionsViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void WebDavActionsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString(QStringLiteral("Actions")));
    d->actionsArray = webDavActionRows(d->isSelected, d->isUploadAvailable);
    d->tableView->reloadData();
}

int WebDavActionsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->actionsArray.size());
}

ui::TableViewCell* WebDavActionsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath)
{
    return webDavActionCell(tableView, kCellIdentifier, d->actionsArray.at(indexPath.row));
}

void WebDavActionsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= d->actionsArray.size())
        return;
    const QString name = d->actionsArray.at(indexPath.row).name;
    for (const TitledAction& action : kActionsByTitle) {
        if (!MyStringsExp::isEqualToLocalizedString(name, localizedString(QString::fromLatin1(action.title))))
            continue;
        if (WebDavActionsDelegate* target = delegate())
            (target->*action.method)();
        return;
    }
    back();
}
