/*
 * Lets the user walk through remote folders and choose one as the target of a move. The model
 * holds the address, the folder rows and the backend; a tap on a row asks it to open that folder,
 * and its listed or failed signal brings the answer back. The button on a row chooses the folder
 * instead, and the choice goes through choose to the delegate. A "Root" row may stand above the
 * model's rows, so table and model indexes can differ by one. The opener supplies the first
 * address and rows, since viewDidLoad starts no listing.
 */
#include "remote/WebDavMoveToFolderViewController.h"

#include "app/FileDownload.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "remote/FolderPickerModel.h"
#include "remote/RemoteNavigation.h"
#include "remote/RemoteRowCells.h"

#include <QPointer>

using foundation::localizedString;
using remote::Entry;

namespace {

const QString kDirCell = QStringLiteral("DirCell");

} // namespace

struct WebDavMoveToFolderViewController::Private {
    WebDavMoveToFolderDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that a delegate gone meanwhile is never called.
    QPointer<QObject> delegateObject;
    // Needed because delegateObject is null both for a delegate that is no QObject and for one
    // that has been destroyed.
    bool delegateIsObject = false;

    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
};

WebDavMoveToFolderViewController::WebDavMoveToFolderViewController(std::unique_ptr<remote::Backend> backend)
    : d(std::make_unique<Private>())
    , m_model(std::make_unique<remote::FolderPickerModel>(std::move(backend)))
{
    // This object is the receiver of both connections, so Qt ends them when the picker is
    // destroyed and a late answer cannot reach it.
    connect(m_model.get(), &remote::FolderPickerModel::listed, this, &WebDavMoveToFolderViewController::listed);
    connect(m_model.get(), &remote::FolderPickerModel::failed, this, &WebDavMoveToFolderViewController::failed);
}

WebDavMoveToFolderViewController::~WebDavMoveToFolderViewController()
{
    // The table may still be alive here and must not call back into a destroyed picker.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

WebDavMoveToFolderDelegate* WebDavMoveToFolderViewController::delegate() const
{
    // Null once a QObject delegate has gone. A delegate of another kind is returned unchecked, so
    // it has to be cleared before it is destroyed.
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void WebDavMoveToFolderViewController::setDelegate(WebDavMoveToFolderDelegate* delegate)
{
    d->delegate = delegate;
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

QString WebDavMoveToFolderViewController::urlString() const { return m_model->urlString(); }
void WebDavMoveToFolderViewController::setUrlString(const QString& address) { m_model->setUrlString(address); }
const QList<Entry>& WebDavMoveToFolderViewController::dirEntries() const { return m_model->dirEntries(); }
void WebDavMoveToFolderViewController::setDirEntries(const QList<Entry>& rows) { m_model->setDirEntries(rows); }

ui::Toolbar* WebDavMoveToFolderViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* WebDavMoveToFolderViewController::miv_theme() const { return d->screen.theme; }
ui::Label* WebDavMoveToFolderViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef WebDavMoveToFolderViewController::mbBarButtonBack() const { return d->screen.back; }
ui::TableView* WebDavMoveToFolderViewController::tableView() const { return d->tableView; }

void WebDavMoveToFolderViewController::cancel(QObject*)
{
    // A listing still under way is given up before the screen leaves.
    m_model->cancel();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void WebDavMoveToFolderViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void WebDavMoveToFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    DropBoxTableViewCell::registerNib();
    // None means that no tap is waiting for its listing, so a listed signal arriving now would
    // redraw the table without a page curl.
    m_animationWhenFinish = ui::ViewAnimationTransition::None;
    applyGoogleTheme(d->screen, localizedString(QStringLiteral("Select Folder")));
    d->tableView->reloadData();
}

bool WebDavMoveToFolderViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

bool WebDavMoveToFolderViewController::showsRootRow() const
{
    // The row shows only in pickers that have one, and only while the current address has no
    // parent. This is worked out afresh on each call, so the row goes away when the user enters a
    // subfolder and returns at the top.
    return hasRootRow() && !m_model->backend().parentAddress(m_model->urlString());
}

const Entry* WebDavMoveToFolderViewController::rowAt(const ui::IndexPath& indexPath) const
{
    const QList<Entry>& rows = m_model->dirEntries();
    // With the Root row showing, table row 0 becomes -1 and gives null, and table row 1 is the
    // model's row 0; without it the indexes agree. The pointer returned leads into the model's
    // list and holds only until that list changes.
    const int at = indexPath.row - (showsRootRow() ? 1 : 0);
    return indexPath.section == 0 && at >= 0 && at < rows.size() ? &rows.at(at) : nullptr;
}

int WebDavMoveToFolderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    // Must count the Root row by the same test as rowAt: three folders make four table rows at the
    // top and three elsewhere.
    return int(m_model->dirEntries().size()) + (showsRootRow() ? 1 : 0);
}

ui::TableViewCell* WebDavMoveToFolderViewController::rootRowCell(ui::TableView& tableView)
{
    // The button and its handler are made once, with the cell, and are kept when the cell is
    // reused. The handler reads the model's address at the moment of the tap, so a reused cell
    // still chooses the folder now shown.
    static const QString kRootCell = QStringLiteral("RootCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kRootCell);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kRootCell);
        const graphics::Image image = Operations::iphoneIpadImageNamed(QStringLiteral("MoveToFolder"));
        auto* button = new ui::Button(ui::ButtonType::Custom, ui::Rect(0, 0, image.size().width(), image.size().height()));
        button->setBackgroundImage(image, ui::ControlStateNormal);
        button->setBackgroundColor(Qt::transparent);
        // Registered with the picker, so the taps stop reaching it when it goes.
        button->addTarget(
            this, [this](ui::Control&) { choose(m_model->urlString()); }, ui::ControlEventTouchUpInside);
        cell->setAccessoryView(button);
    }
    // Set on every use, not just at creation, so a reused cell takes the current theme's colour.
    cell->textLabel()->setText(QStringLiteral("Root"));
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")));
    return cell;
}

ui::TableViewCell* WebDavMoveToFolderViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath)
{
    // Tested first, because rowAt gives null for the Root row and it would otherwise be drawn as
    // an empty entry.
    if (showsRootRow() && indexPath.row == 0)
        return rootRowCell(tableView);
    const Entry* entry = rowAt(indexPath);
    if (entry && entry->isUpRow())
        return upRowCell(tableView);
    // An index without an entry still gets a cell, made from an empty Entry, so the table is
    // handed a cell in every case.
    DropBoxTableViewCell* cell = entryRowCell(tableView, kDirCell, this, entry ? *entry : Entry(), m_model->backend());
    // The check button stands for "move here" in this screen, so its usual picture is replaced on
    // each use of the cell.
    cell->checkButton()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("MoveToFolder")),
                                  ui::ControlStateNormal);
    return cell;
}

void WebDavMoveToFolderViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Null for the Root row too: tapping that row opens nothing, and only its button acts.
    const Entry* row = rowAt(indexPath);
    if (!row)
        return;
    // Worked out before open, which may replace the list that row points into; row is not used
    // after that call. The value waits in the member until listed plays it.
    m_animationWhenFinish = row->isUpRow() ? ui::ViewAnimationTransition::CurlDown : ui::ViewAnimationTransition::CurlUp;
    m_model->open(*row);
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(localizedString(QStringLiteral("Getting Folders list")),
                                                                   this);
}

void WebDavMoveToFolderViewController::listed()
{
    if (d->tableView)
        d->tableView->reloadData();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The table already holds the new rows here. The transition is reset after playing, so each
    // tap curls the page at most once.
    if (m_animationWhenFinish != ui::ViewAnimationTransition::None && isViewLoaded()) {
        ui::View::beginAnimations(QString());
        ui::View::setAnimationDuration(0.75);
        ui::View::setAnimationTransitionForView(m_animationWhenFinish, view());
        ui::View::commitAnimations();
        m_animationWhenFinish = ui::ViewAnimationTransition::None;
    }
}

void WebDavMoveToFolderViewController::failed(const QString& reason)
{
    // The table is not reloaded, so the folder shown before the tap stays in view. The busy alert
    // is taken down before the same shared object puts up the message.
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    alert.hideBusyAlertMessage();
    alert.alertWithMessage(listingFailureMessage(reason));
}

QString WebDavMoveToFolderViewController::listingFailureMessage(const QString& reason) const
{
    return withArguments("Listing Failed. %@", {reason});
}

void WebDavMoveToFolderViewController::checkButtonTapped(ui::Control& sender)
{
    if (!d->tableView)
        return;
    // The control does not say which row it belongs to, so the row is found from where the touch
    // fell in the table.
    const auto indexPath = d->tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(d->tableView));
    if (!indexPath)
        return;
    // The ".." row cannot be chosen as a target, only opened. The Root row gives null here and is
    // chosen by its own button's handler.
    if (const Entry* row = rowAt(*indexPath); row && !row->isUpRow())
        choose(m_model->addressOf(*row));
}

void WebDavMoveToFolderViewController::choose(const QString& address)
{
    m_model->cancel();
    // Taken before the delegate is called, because the delegate may destroy this picker; self is
    // then null and no member is touched afterwards.
    QPointer<WebDavMoveToFolderViewController> self(this);
    if (WebDavMoveToFolderDelegate* target = delegate())
        target->moveToFolder(address);
    // A delegate that took the picker off already has chosen where to stand.
    if (self)
        remote::returnBeneathOpener(*this);
}

void WebDavMoveToFolderViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int)
{
    // Alerts with another message, such as that of a failed listing, leave the picker where it is.
    if (!MyStringsExp::isEqualToLocalizedString(alertView.message(), QStringLiteral("Please wait...")))
        return;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The listing would reach no screen once the picker has gone; it is dropped now.
    m_model->cancel();
    // Goes all the way to the bottom of the stack, past the screen that opened the picker, whereas
    // cancel goes back by one.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
