/*
 * Lets the user choose a theme and its custom colours for two families, Local and Network, on
 * working copies that reach the user defaults only through Done. viewDidLoad fills the copies, a
 * check box changes a family's theme, and a tap on a row opens the colour picker. The picker
 * answers through the colour setters, which write to the family that m_isLocalSelected names, so
 * that flag must be set before a picker opens. Cancel leaves the screen without writing anything.
 */
#include "app/SelectThemeViewController.h"

#include "app/UIImageOperations.h"
#include "core/CDeviceSupport.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Toolbar.h"

namespace {

using foundation::localizedString;
using namespace UIColor_HSVAdditions;

constexpr double kBarHeight = 44;
// Serves both as the popover's content size and as the size of the rectangle it is presented from.
constexpr ui::Size kPickerSize(320, 480);

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// The settings keys of one family: its theme, then its first text, second text and background
// colours.
struct FamilyKeys {
    // These are references, so the keys they are bound to must outlive the struct; keysOf binds
    // them to the names in SettingsKeys.
    const QString& theme;
    const QString& text1;
    const QString& text2;
    const QString& background;
};

FamilyKeys keysOf(int section)
{
    using namespace SettingsKeys;
    // Any section other than LocalSection gets the Network keys.
    if (section == SelectThemeViewController::LocalSection)
        return {CurrentThemeKey, CustomText1Color, CustomText2Color, CustomBackgroundColor};
    return {CurrentGoogleThemeKey, CustomGoogleText1Color, CustomGoogleText2Color, CustomGoogleBackgroundColor};
}

// The choice holds in memory for this run whatever the disk says; the user learns it will not last.
void showUnsavedAlert()
{
    const QString message = localizedString(QStringLiteral("The theme is used until Tessadrive quits, but it could not be "
                                                           "saved: the settings file %1 cannot be written."))
                                .arg(defaults().filePath());
    (new ui::AlertView(localizedString(QStringLiteral("Theme Not Saved")), message, nullptr,
                       localizedString(QStringLiteral("OK")), {}))
        ->show();
}

ui::BarButtonItemRef flexibleSpace()
{
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {});
}

} // namespace

SelectThemeViewController::SelectThemeViewController()
{
    // The builder must be registered before the table asks for its first row, since
    // tableViewCellForRowAtIndexPath loads cells by this name. The test keeps later instances from
    // registering it again.
    if (!ui::CellNibRegistry::hasCellBuilder(SelectThemeTableViewCell::kNibName))
        SelectThemeTableViewCell::registerNib();
}

SelectThemeViewController::~SelectThemeViewController()
{
    // The table and the pickers were given this object as data source or delegate. Cutting those
    // links here means that one of them still alive afterwards has no dangling pointer to call.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_modalPicker)
        m_modalPicker->setDelegate(nullptr);
    if (m_popover) {
        if (auto* picker = qobject_cast<ColorPickerViewController*>(m_popover->contentViewController()))
            picker->setDelegate(nullptr);
    }
}

// These return the working copies, which can differ from the stored colours until Done.
QColor SelectThemeViewController::text1Color(Section f) const { return family(f).text1; }
QColor SelectThemeViewController::text2Color(Section f) const { return family(f).text2; }
QColor SelectThemeViewController::backgroundColor(Section f) const { return family(f).background; }

void SelectThemeViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* view = new ui::View(ui::RectMake(0, 0, frame.width(), frame.height()));
    view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(Qt::white);

    m_toolbar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), kBarHeight));
    m_toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    auto cancel = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, this,
                                                    [this](ui::BarButtonItem&) { cancelAction(); });
    auto done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                  [this](ui::BarButtonItem&) { doneAction(); });
    m_toolbar->setItems({cancel, flexibleSpace(), done});
    view->addSubview(m_toolbar);

    // Leaves 80 free on each side for the Cancel and Done buttons: a frame 320 wide gives a title
    // 160 wide, centred.
    m_lbTitle = new ui::Label(ui::RectMake(80, 0, frame.width() - 160, kBarHeight));
    m_lbTitle->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_lbTitle->setTextAlignment(ui::TextAlignment::Center);
    m_lbTitle->setFont(ui::boldSystemFontOfSize(17));
    m_lbTitle->setTextColor(Qt::white);
    // The label lies over the toolbar, so it must not take touches meant for the bar.
    m_lbTitle->setUserInteractionEnabled(false);
    view->addSubview(m_lbTitle);

    m_tableView = new ui::TableView(ui::RectMake(0, kBarHeight, frame.width(), frame.height() - kBarHeight));
    m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view->addSubview(m_tableView);

    setView(view);
}

void SelectThemeViewController::viewDidLoad()
{
    m_lbTitle->setText(localizedString(QStringLiteral("Theme")));
    // Reads both families through the same keys that doneAction writes, so the two loops must stay
    // in step when a setting is added.
    for (int section : {LocalSection, NetworkSection}) {
        const FamilyKeys keys = keysOf(section);
        Family& f = family(section);
        f.theme = defaults().integerForKey(keys.theme);
        f.text1 = fromArray(defaults().objectForKey(keys.text1));
        f.text2 = fromArray(defaults().objectForKey(keys.text2));
        f.background = fromArray(defaults().objectForKey(keys.background));
    }
    // Only a starting value: tableViewDidSelectRowAtIndexPath sets it on each row tap, before a
    // picker can send colours back.
    m_isLocalSelected = false;

    // On a pad one picker is built here and reused for every row. Whether m_popover is set is also
    // what later decides between the popover and a modal picker.
    if (DeviceIsPad()) {
        auto* picker = new ColorPickerViewController;
        picker->setDelegate(this);
        m_popover = std::make_unique<ui::PopoverController>(picker);
        m_popover->setPopoverContentSize(kPickerSize);
        picker->setSelectLanguagesPopover(m_popover.get());
    }
}

void SelectThemeViewController::viewWillAppear(bool)
{
    // Read on each appearance rather than once at load, so the bar follows the current theme when
    // the screen comes back.
    m_toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
}

void SelectThemeViewController::viewWillDisappear(bool) { dismissPopover(); }

// The popover was placed from a row's position before the turn, which the new layout can move.
void SelectThemeViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation, double) { dismissPopover(); }

void SelectThemeViewController::dismissPopover()
{
    // Whatever the open picker holds is dropped: it reaches this screen only through Done.
    if (m_popover && m_popover->isPopoverVisible())
        m_popover->dismissPopoverAnimated(true);
}

QString SelectThemeViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == LocalSection ? QStringLiteral("Local") : QStringLiteral("Network"));
}

ui::TableViewCell* SelectThemeViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath)
{
    // The cast gives null both when no cell waits for reuse and when the cell is of another type;
    // either way a new one is loaded, with this screen as the owner of its check box.
    auto* cell = dynamic_cast<SelectThemeTableViewCell*>(
        table.dequeueReusableCellWithIdentifier(SelectThemeTableViewCell::kReuseIdentifier));
    if (!cell)
        cell = static_cast<SelectThemeTableViewCell*>(
            ui::CellNibRegistry::loadCell(SelectThemeTableViewCell::kNibName, this));
    // A reused cell still shows its former row, so every colour and image is set again on each
    // path below. The text colours come from the family and are the same for all its rows.
    const Family& f = family(indexPath.section);
    const int row = indexPath.row;
    cell->labelText1()->setTextColor(f.text1);
    cell->labelText2()->setTextColor(f.text2);
    // The row number is the theme's index: with a theme of 3, row 3 of that section is checked and
    // the others are not.
    cell->checkButton()->setImage(named(row == f.theme ? "checked" : "unchecked"), ui::ControlStateNormal);
    if (row == ColorPickerViewController::kCustomColorTheme) {
        cell->ivDocTypeImg()->setImage(named("color-fill"));
        // The custom colour has no picture of its own, so an image is made from the family's
        // background colour, and a changed colour shows once the table reloads.
        cell->ivBackground()->setImage(ui::asTextBackdrop(imageWithColor(f.background)));
    } else {
        cell->ivDocTypeImg()->setImage(named("format-text-color"));
        cell->ivBackground()->setImage(Operations::getThemeForIndex(row));
    }
    return cell;
}

void SelectThemeViewController::checkButtonTapped(ui::Control& sender)
{
    // The row is worked out from where the touch fell in the table, so a reused cell needs no
    // record of its row. A point outside the rows gives no index path and the tap is ignored.
    if (auto indexPath = m_tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(m_tableView)))
        tableViewAccessoryButtonTappedForRowWithIndexPath(*m_tableView, *indexPath);
}

void SelectThemeViewController::setCheckImage(const ui::IndexPath& indexPath, bool checked)
{
    // A row without a cell is skipped; its mark is set from the family's theme when the cell is
    // next built.
    if (auto* cell = dynamic_cast<SelectThemeTableViewCell*>(m_tableView->cellForRowAtIndexPath(indexPath)))
        cell->checkButton()->setImage(named(checked ? "checked" : "unchecked"), ui::ControlStateNormal);
}

void SelectThemeViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath& indexPath)
{
    Family& f = family(indexPath.section);
    // The old mark is cleared before the new one is set, so tapping the chosen row again, say row
    // 2 with a theme of 2, leaves it checked; the reverse order would leave it unchecked. The
    // theme is stored last because until then it tells which row to clear.
    setCheckImage(ui::indexPathForRow(f.theme, indexPath.section), false);
    setCheckImage(indexPath, true);
    f.theme = indexPath.row;
}

void SelectThemeViewController::preparePicker(ColorPickerViewController& picker, const ui::IndexPath& indexPath)
{
    const Family& f = family(indexPath.section);
    // The picker gets the tapped row's theme, which need not be the checked one: opening a row
    // doesn't choose it.
    picker.setTheme(indexPath.row);
    picker.setText1Color(f.text1);
    picker.setText2Color(f.text2);
    picker.setBackgroundColor(f.background);
    picker.setDelegate(this);
}

void SelectThemeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    // Set before either picker is shown, because the colour setters receive only a colour and rely
    // on this flag for its family.
    m_isLocalSelected = indexPath.section == LocalSection;
    if (m_popover) {
        auto* picker = qobject_cast<ColorPickerViewController*>(m_popover->contentViewController());
        if (!picker)
            return;
        preparePicker(*picker, indexPath);
        // The row's rectangle is in the table's coordinates, while the popover is presented in
        // this screen's view, so it has to be converted. Only its top left corner is then used.
        const ui::Rect row = table.convertRectToView(table.rectForRowAtIndexPath(indexPath), view());
        m_popover->presentPopoverFromRect(ui::Rect(row.topLeft(), kPickerSize), view(), ui::PopoverArrowDirectionAny, true);
        return;
    }
    ui::NavigationController* nav = navigationController();
    // One modal picker at a time: a further tap while a controller is already presented does
    // nothing, and neither does a tap without a navigation controller.
    if (!nav || nav->modalViewController())
        return;
    auto* picker = new ColorPickerViewController;
    picker->setSelectLanguagesPopover(nullptr);
    preparePicker(*picker, indexPath);
    // Remembered so that the destructor can detach this screen from a picker that is still open.
    m_modalPicker = picker;
    nav->presentModalViewController(picker, true);
}

void SelectThemeViewController::setText1Color(const QColor& colour)
{
    // Changes the working copy only; the rows keep their old colour until refreshTable is called,
    // and the settings keep theirs until Done.
    family(m_isLocalSelected ? LocalSection : NetworkSection).text1 = colour;
}

void SelectThemeViewController::setText2Color(const QColor& colour)
{
    family(m_isLocalSelected ? LocalSection : NetworkSection).text2 = colour;
}

void SelectThemeViewController::setBackgroundColor(const QColor& colour)
{
    family(m_isLocalSelected ? LocalSection : NetworkSection).background = colour;
}

void SelectThemeViewController::refreshTable() { m_tableView->reloadData(); }

void SelectThemeViewController::dismissColorPickerViewController()
{
    // Closes the picker of the modal path; the popover is closed by dismissPopover instead.
    if (ui::NavigationController* nav = navigationController())
        nav->dismissModalViewControllerAnimated(true);
}

void SelectThemeViewController::doneAction()
{
    // Both families are written, including one the user never touched, which gets back the values
    // read in viewDidLoad or set since.
    for (int section : {LocalSection, NetworkSection}) {
        const FamilyKeys keys = keysOf(section);
        const Family& f = family(section);
        defaults().setObject(getArray(f.text1), keys.text1);
        defaults().setObject(getArray(f.text2), keys.text2);
        defaults().setObject(getArray(f.background), keys.background);
        defaults().setInteger(f.theme, keys.theme);
    }
    // A failed write doesn't hold the user here: the alert is shown and the screen is still left
    // below.
    if (!defaults().synchronize())
        showUnsavedAlert();
    // Done returns to the root of the stack, while Cancel goes back just one screen.
    if (ui::NavigationController* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

void SelectThemeViewController::cancelAction()
{
    // Nothing has to be undone, because the edits live only in this screen's copies.
    if (ui::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// Each press makes a new screen that reads the settings afresh, so edits dropped by an earlier
// Cancel don't come back.
void ThemeButtonPressed(ui::NavigationController& nav) { nav.pushViewController(new SelectThemeViewController, true); }
