/*
 * Lists the account slots of one service in a table and keeps track of which one is current. The
 * current slot is read from the settings in viewDidLoad, held in mCurSelected and compared with
 * each row as its cell is drawn. A touch on a check box is turned into a row, stored as the
 * current slot and followed by a reload that moves the mark. A tap on the row itself leaves the
 * current slot alone and pushes the editor that the subclass makes for it.
 */
#include "app/LegacySlotsViewController.h"

#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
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

// One identifier is enough for both cell styles: the style depends on the service, which stays the
// same for the life of a list, so a reused cell has the right one.
const QString kCellIdentifier = QStringLiteral("CheckListCellIdentifier");

} // namespace

struct LegacySlotsViewController::Private {
    MyStringsExp::LegacyService service;
    // Kept as a bare pointer until viewDidLoad reads it, so the text must outlive the controller.
    const char* title;
    int mCurSelected = 0;
    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
};

LegacySlotsViewController::LegacySlotsViewController(MyStringsExp::LegacyService service, const char* title)
    : d(std::make_unique<Private>(Private{.service = service, .title = title}))
{
}

// The table calls this object for its rows and taps, so it is detached here in case it lives on.
// The QPointer is null when the view was never loaded or the table is already gone.
LegacySlotsViewController::~LegacySlotsViewController()
{
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

int LegacySlotsViewController::mCurSelected() const { return d->mCurSelected; }

ui::Toolbar* LegacySlotsViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* LegacySlotsViewController::miv_theme() const { return d->screen.theme; }
ui::Label* LegacySlotsViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef LegacySlotsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::TableView* LegacySlotsViewController::tableView() const { return d->tableView; }

void LegacySlotsViewController::back(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void LegacySlotsViewController::loadView()
{
    // The screen comes first, since the table is placed in its root view.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { back(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void LegacySlotsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Uses the same key that a tap on a check box writes, so the choice is found again the next
    // time the list loads.
    d->mCurSelected =
        foundation::UserDefaults::standardUserDefaults().integerForKey(MyStringsExp::legacyCurrentSlotKey(d->service));
    applyGoogleTheme(d->screen, foundation::localizedString(QString::fromLatin1(d->title)));
}

// The editor writes into the slots while it is on top; what it wrote shows on the way back.
void LegacySlotsViewController::viewWillAppear(bool)
{
    // Reloading asks for every visible cell again, which reads alias and address afresh from the
    // slots.
    if (d->tableView)
        d->tableView->reloadData();
}

int LegacySlotsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return kSlotCount; }

ui::TableViewCell* LegacySlotsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                             const ui::IndexPath& indexPath)
{
    using MyStringsExp::LegacyField;
    // A service whose slots keep no address (Google) shows one line a row.
    const bool hasAddress = !MyStringsExp::legacySlotKey(d->service, LegacyField::Address, 0).isNull();
    // A reused cell still carries another row's texts and mark. Only the style and the check box
    // are set up once; everything that depends on the row is set again below.
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new ui::TableViewCell(hasAddress ? ui::TableViewCellStyle::Subtitle : ui::TableViewCellStyle::Default,
                                     kCellIdentifier);
        auto* check = new ui::Button(ui::ButtonType::Custom);
        check->setBackgroundColor(Qt::transparent);
        // The handler does not capture the row, because the same cell and button serve different
        // rows over time. checkButtonTapped finds the row from the touch.
        check->addTarget(this, [this](ui::Control& sender) { checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
        cell->setAccessoryView(check);
    }
    // Slots count from 0 and are shown from 1: slot 0 with the alias "Home" reads "1. Home". Both
    // texts go into one arg call, which fills the places in a single pass, so a "%1" inside an
    // alias stays as typed.
    const int slot = indexPath.row;
    cell->textLabel()->setText(QStringLiteral("%1. %2").arg(
        QString::number(slot + 1), MyStringsExp::legacySlotValue(d->service, LegacyField::Alias, slot)));
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    if (hasAddress) {
        cell->detailTextLabel()->setText(MyStringsExp::legacySlotValue(d->service, LegacyField::Address, slot));
        cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());
    }

    const graphics::Image mark =
        Operations::iphoneIpadImageNamed(slot == d->mCurSelected ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    // The button takes the size of its picture, so the frame is set along with the mark.
    if (auto* check = qobject_cast<ui::Button*>(cell->accessoryView())) {
        check->setBackgroundImage(mark, ui::ControlStateNormal);
        check->setFrame(ui::RectMake(0, 0, mark.size().width(), mark.size().height()));
    }
    return cell;
}

void LegacySlotsViewController::checkButtonTapped(ui::Control& sender)
{
    if (!d->tableView)
        return;
    // The touch is converted to the table's coordinates to look up the row there; a point on no
    // row changes nothing.
    if (const auto indexPath = d->tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(d->tableView)))
        tableViewAccessoryButtonTappedForRowWithIndexPath(*d->tableView, *indexPath);
}

void LegacySlotsViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath)
{
    // The member changes before the reload, as the cells compare their slot with it and not with
    // the settings.
    d->mCurSelected = indexPath.row;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(d->mCurSelected, MyStringsExp::legacyCurrentSlotKey(d->service));
    defaults.synchronize();
    // Every row's mark is drawn again from the current slot.
    tableView.reloadData();
}

void LegacySlotsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // The highlight is removed before the editor covers the list, so the row is not still selected
    // on return.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(makeSlotEditor(indexPath.row), true);
}
