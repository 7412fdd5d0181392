#include "WebDAV/MultipleWebDavAccountsViewController.h"

#include "WebDAV/WebDavLoginViewController.h"
#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpAccounts.h"
#include "core/SettingsKeysServices.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

namespace {

const QString kCellIdentifier = QStringLiteral("CheckListCellIdentifier");

} // namespace

struct MultipleWebDavAccountsViewController::Private {
    int mCurSelected = 0;
    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
};

MultipleWebDavAccountsViewController::MultipleWebDavAccountsViewController()
    : d(std::make_unique<Private>())
{
}

MultipleWebDavAccountsViewController::~MultipleWebDavAccountsViewController()
{
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

int MultipleWebDavAccountsViewController::mCurSelected() const { return d->mCurSelected; }

ui::Toolbar* MultipleWebDavAccountsViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* MultipleWebDavAccountsViewController::miv_theme() const { return d->screen.theme; }
ui::Label* MultipleWebDavAccountsViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef MultipleWebDavAccountsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::TableView* MultipleWebDavAccountsViewController::tableView() const { return d->tableView; }

void MultipleWebDavAccountsViewController::back(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void MultipleWebDavAccountsViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void MultipleWebDavAccountsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->mCurSelected = foundation::UserDefaults::standardUserDefaults().integerForKey(SettingsKeys::CurrentWebDavAccountKey);
    applyGoogleTheme(d->screen, foundation::localizedString(QStringLiteral("iDisk Accounts")));
}

// The editor writes into the slots while it is on top; what it wrote shows on the way back.
void MultipleWebDavAccountsViewController::viewWillAppear(bool)
{
    if (d->tableView)
        d->tableView->reloadData();
}

int MultipleWebDavAccountsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return kSlotCount; }

ui::TableViewCell* MultipleWebDavAccountsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         const ui::IndexPath& indexPath)
{
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        auto* check = new ui::Button(ui::ButtonType::Custom);
        check->setBackgroundColor(Qt::transparent);
        check->addTarget(this, [this](ui::Control& sender) { checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
        cell->setAccessoryView(check);
    }
    const int slot = indexPath.row;
    cell->textLabel()->setText(QStringLiteral("%1. %2").arg(QString::number(slot + 1), MyStringsExp::getWebDavAliasForIndex(slot)));
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->detailTextLabel()->setText(MyStringsExp::getWebDavAddressForIndex(slot));
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());

    const graphics::Image mark =
        Operations::iphoneIpadImageNamed(slot == d->mCurSelected ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    if (auto* check = qobject_cast<ui::Button*>(cell->accessoryView())) {
        check->setBackgroundImage(mark, ui::ControlStateNormal);
        check->setFrame(ui::RectMake(0, 0, mark.size().width(), mark.size().height()));
    }
    return cell;
}

void MultipleWebDavAccountsViewController::checkButtonTapped(ui::Control& sender)
{
    if (!d->tableView)
        return;
    const auto indexPath = d->tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(d->tableView));
    if (!indexPath)
        return;
    d->mCurSelected = indexPath->row;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(d->mCurSelected, SettingsKeys::CurrentWebDavAccountKey);
    defaults.synchronize();
    d->tableView->reloadData();
}

void MultipleWebDavAccountsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* editor = new WebDavLoginViewController;
    editor->setMCurSelected(indexPath.row);
    navigation->pushViewController(editor, true);
}
