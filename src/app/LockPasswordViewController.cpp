/*
 * Edits the lock settings and the web-sharing password on one screen. viewDidLoad fills the
 * fields, the switch and the picker from the settings and the credential store, and
 * layoutForOrientation places them again for each orientation. What is typed and the switch reach
 * storage only through doneAction, which checks the passwords first, while a picked row is stored
 * the moment it is chosen. Both ways out, Done and Cancel, end in leave.
 */
#include "app/LockPasswordViewController.h"

#include "app/ThemedScreen.h"
#include "core/CDeviceSupport.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLock.h"
#include "core/SettingsKeysSharing.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

using foundation::localizedString;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

constexpr double kFieldWidth = 144;
constexpr double kFieldHeight = 31;
constexpr double kSwitchWidth = 94;
// The most the picker gets; layoutForOrientation makes it lower where the screen is short.
constexpr double kPickerHeight = 216;

// The row order here is the order in the picker, and n is what gets stored. The number is put in
// before the lookup, so the translation is sought under the whole phrase, such as "5 attempts".
QList<AccuracyPickerItem> makeAttemptItems()
{
    QList<AccuracyPickerItem> items;
    for (int n : {3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30})
        items.append(AccuracyPickerItem(localizedString(QStringLiteral("%1 attempts").arg(n)), n));
    return items;
}

// One minute stands apart because its phrase is singular. The values are minutes and not evenly
// spaced, so a row number is not a value: row 3 is 5 minutes.
QList<IntervalPickerItem> makeDelayItems()
{
    QList<IntervalPickerItem> items{IntervalPickerItem(localizedString("1 minute"), 1)};
    for (int n : {2, 3, 5, 10, 15, 20, 30, 40, 50, 60})
        items.append(IntervalPickerItem(localizedString(QStringLiteral("%1 minutes").arg(n)), n));
    return items;
}

// The first row that holds `value`; -1 when none does.
template <class Item>
int rowOfValue(const QList<Item>& items, int value)
{
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row).accuracyValue() == value)
            return row;
    return -1;
}

// Creates a field at the origin with its final size; layoutForOrientation gives it its place.
// Capitals and corrections are off so that the keyboard does not alter a typed password.
ui::TextField* addField(ui::View& root, ui::TextFieldDelegate* delegate, bool secure)
{
    auto* field = new ui::TextField(ui::RectMake(0, 0, kFieldWidth, kFieldHeight));
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setSecureTextEntry(secure);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setDelegate(delegate);
    root.addSubview(field);
    return field;
}

ui::Label* addCaption(ui::View& root)
{
    auto* label = new ui::Label;
    label->setFont(ui::boldSystemFontOfSize(15));
    // A caption only labels what is near it and should not take touches.
    label->setUserInteractionEnabled(false);
    root.addSubview(label);
    return label;
}

} // namespace

struct LockPasswordViewController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef done;
    QPointer<ui::Switch> lockSwitch;
    QPointer<ui::TextField> password, confirm, hint, webPassword;
    QPointer<ui::Label> lockFor, after, webCaption;
    // doneAction compares the field with this text and writes the web-sharing password only when
    // it was changed.
    QString shownWebPassword; // as read when the screen loaded
    QPointer<ui::PickerView> picker;
    // The delays are component 1 of the picker and the attempts component 0; the picker methods
    // and selectStoredRows rely on this.
    QList<IntervalPickerItem> delayItems;
    QList<AccuracyPickerItem> attemptItems;

    // The order matters: the tablet layout takes the first three entries as its column of
    // password, confirmation and hint. The entries are null until loadView has run.
    QList<ui::TextField*> fields() const { return {password, confirm, hint, webPassword}; }
};

LockPasswordViewController::LockPasswordViewController()
    : d(std::make_unique<Private>())
{
}

// The fields and the picker call this object, so each one that still exists is detached. They are
// null when the view was never loaded.
LockPasswordViewController::~LockPasswordViewController()
{
    for (ui::TextField* field : d->fields())
        if (field)
            field->setDelegate(nullptr);
    if (d->picker) {
        d->picker->setDataSource(nullptr);
        d->picker->setDelegate(nullptr);
    }
}

ui::Switch* LockPasswordViewController::m_lockSwitch() const { return d->lockSwitch; }
ui::TextField* LockPasswordViewController::m_lockPassword() const { return d->password; }
ui::TextField* LockPasswordViewController::m_lockConfirmPassword() const { return d->confirm; }
ui::TextField* LockPasswordViewController::m_lockHint() const { return d->hint; }
ui::TextField* LockPasswordViewController::m_webSharingPassword() const { return d->webPassword; }
ui::Label* LockPasswordViewController::lockForLabel() const { return d->lockFor; }
ui::Label* LockPasswordViewController::afterLabel() const { return d->after; }
ui::PickerView* LockPasswordViewController::accuracyPicker() const { return d->picker; }
ui::ImageView* LockPasswordViewController::miv_theme() const { return d->screen.theme; }
ui::Label* LockPasswordViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef LockPasswordViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* LockPasswordViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef LockPasswordViewController::doneButton() const { return d->done; }
const QList<IntervalPickerItem>& LockPasswordViewController::delayPickerItems() const { return d->delayItems; }
const QList<AccuracyPickerItem>& LockPasswordViewController::attemptPickerItems() const { return d->attemptItems; }

void LockPasswordViewController::loadView()
{
    // Made before the screen, which takes it as an argument.
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem&) { doneAction(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancelAction(); }, d->done);
    ui::View& root = *d->screen.root;
    d->lockSwitch = new ui::Switch;
    d->lockSwitch->addTarget(this, [this](ui::Control& sender) { toggleLockPassword(&sender); },
                             ui::ControlEventValueChanged);
    root.addSubview(d->lockSwitch);
    // The two passwords and the web-sharing password are hidden as they are typed; the hint is
    // readable.
    d->password = addField(root, this, true);
    d->confirm = addField(root, this, true);
    d->hint = addField(root, this, false);
    d->lockFor = addCaption(root);
    d->after = addCaption(root);
    d->webCaption = addCaption(root);
    d->webPassword = addField(root, this, true);
    d->picker = new ui::PickerView;
    d->picker->setShowsSelectionIndicator(true);
    d->picker->setDataSource(this);
    d->picker->setDelegate(this);
    root.addSubview(d->picker);
    setView(d->screen.root);
}

void LockPasswordViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Lock"));
    const QColor text = UIColor_HSVAdditions::getCurrentThemeTextColor();
    d->lockFor->setTextColor(text);
    d->after->setTextColor(text);
    d->webCaption->setTextColor(text);

    // The lists must be filled before the picker reloads, since it asks this object for its row
    // counts and titles. Selecting the stored rows has to wait until after that.
    d->attemptItems = makeAttemptItems();
    d->delayItems = makeDelayItems();
    d->picker->reloadAllComponents();

    const bool on = defaults().boolForKey(SettingsKeys::IsLockEnabled);
    d->lockSwitch->setOn(on);
    const QString stored = RegisteredSettings::secretForKey(SettingsKeys::LockPassword);
    d->password->setText(stored);
    // The confirmation starts with the stored password too, so Done passes the comparison when the
    // user changes only other settings.
    d->confirm->setText(stored);
    d->hint->setText(defaults().stringForKey(SettingsKeys::LockHints));
    d->shownWebPassword = RegisteredSettings::secretForKey(SettingsKeys::WebSharingPasswordKey);
    d->webPassword->setText(d->shownWebPassword);
    // Hides the lock's own fields at once when the lock is off.
    showLockFields(on);

    d->password->setPlaceholder(localizedString("<Password>"));
    d->confirm->setPlaceholder(localizedString("<Confirm Password>"));
    d->hint->setPlaceholder(localizedString("<Password Hint>"));
    d->lockFor->setText(localizedString("Lock for:"));
    d->after->setText(localizedString("After:"));
    d->webCaption->setText(localizedString("Web sharing:"));
    d->webPassword->setPlaceholder(localizedString("<No Password>"));
    selectStoredRows();
    layoutForOrientation(interfaceOrientation());
}

// Looks up the stored numbers as values, not as rows: 15 attempts selects row 8 of component 0,
// while 12 is in no row and gives -1.
void LockPasswordViewController::selectStoredRows()
{
    // A stored value no row has selects nothing; it stays stored until the user picks a row.
    if (int row = rowOfValue(d->attemptItems, defaults().integerForKey(SettingsKeys::LockAttempts)); row >= 0)
        d->picker->selectRow(row, 0, false);
    if (int row = rowOfValue(d->delayItems, defaults().integerForKey(SettingsKeys::LockTimeout)); row >= 0)
        d->picker->selectRow(row, 1, false);
}

void LockPasswordViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    layoutForOrientation(interfaceOrientation());
}

void LockPasswordViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    layoutForOrientation(orientation);
}

void LockPasswordViewController::layoutForOrientation(ui::InterfaceOrientation orientation)
{
    // Before the view is loaded the widgets used below do not exist.
    if (!isViewLoaded())
        return;
    const bool landscape = ui::isLandscape(orientation);
    // Before a turn the screen still has its old shape: the new one is worked out here.
    const ui::Rect screenBounds = ui::Screen::mainScreen().bounds();
    // The height of the strip above the application's area, taken off the usable height below.
    const double statusBar = ui::Screen::mainScreen().applicationFrame().top() - screenBounds.top();
    const double shortSide = std::min(screenBounds.width(), screenBounds.height());
    const double longSide = std::max(screenBounds.width(), screenBounds.height());
    // The sides are sorted first and then assigned by the orientation asked for. A 320 by 480
    // screen with a 20 point strip gives 480 by 300 in landscape and 320 by 460 in portrait,
    // whichever way it was held before.
    const double width = landscape ? longSide : shortSide;
    const double height = (landscape ? shortSide : longSide) - statusBar;
    double below = 0;
    if (DeviceIsPad()) {
        // The tablet keeps one column of fields, centred.
        const double x = (width - kFieldWidth) / 2;
        // The rows start at 67, 117 and 167, so the last one ends at 198, which is the value of
        // below.
        for (int i = 0; i < 3; ++i)
            d->fields().at(i)->setFrame(ui::RectMake(x, 67 + 50 * i, kFieldWidth, kFieldHeight));
        below = 67 + 100 + kFieldHeight;
    } else if (landscape) {
        // Three fields side by side with 12 points between them: 11 + 144 + 12 = 167 and 167 + 144
        // + 12 = 323. The last one ends at 467.
        d->password->setFrame(ui::RectMake(11, 48, kFieldWidth, kFieldHeight));
        d->confirm->setFrame(ui::RectMake(167, 48, kFieldWidth, kFieldHeight));
        d->hint->setFrame(ui::RectMake(323, 48, kFieldWidth, kFieldHeight));
        below = 48 + kFieldHeight;
    } else {
        d->password->setFrame(ui::RectMake(88, 67, kFieldWidth, kFieldHeight));
        d->confirm->setFrame(ui::RectMake(88, 117, kFieldWidth, kFieldHeight));
        d->hint->setFrame(ui::RectMake(88, 167, kFieldWidth, kFieldHeight));
        below = 167 + kFieldHeight;
    }
    // Everything from here on hangs from below, the lower edge of the lock's fields, so the three
    // arrangements share one calculation. The switch ends at below + 36, just above the captions
    // at below + 40.
    d->lockSwitch->setFrame(ui::RectMake((width - kSwitchWidth) / 2, below + 9, kSwitchWidth, 27));
    // Never wider than 420 points and centred: a width of 480 gives 420 starting at 30, a width of
    // 320 is used whole.
    const double pickerWidth = std::min(width, 420.0);
    const double pickerX = (width - pickerWidth) / 2;
    const double captionY = below + 40;
    // Each caption stands over its half of the picker: "Lock for:" over the attempts, "After:"
    // over the delays.
    d->lockFor->setFrame(ui::RectMake(pickerX + 12, captionY, pickerWidth / 2 - 24, 20));
    d->after->setFrame(ui::RectMake(pickerX + pickerWidth / 2 + 12, captionY, pickerWidth / 2 - 24, 20));
    const double pickerY = captionY + 22;
    // The web-sharing password takes the bottom row; the picker keeps what is left above it.
    const double webY = height - kFieldHeight - 8;
    d->webCaption->setFrame(ui::RectMake(pickerX + 12, webY + 5, pickerWidth / 2 - 24, 20));
    d->webPassword->setFrame(ui::RectMake(pickerX + pickerWidth / 2, webY, pickerWidth / 2 - 12, kFieldHeight));
    // Leaves 8 points above the web-sharing row. In a 320 by 460 portrait area webY is 421 and
    // pickerY 260, so the picker gets 153 points instead of 216.
    d->picker->setFrame(ui::RectMake(pickerX, pickerY, pickerWidth, std::min(kPickerHeight, webY - 8 - pickerY)));
}

// The web-sharing password and its caption are left out because they do not depend on the lock.
// Hidden fields keep their text, so switching off and on again loses nothing typed.
void LockPasswordViewController::showLockFields(bool shown)
{
    for (ui::View* v : {static_cast<ui::View*>(d->password), static_cast<ui::View*>(d->confirm),
                        static_cast<ui::View*>(d->hint), static_cast<ui::View*>(d->picker),
                        static_cast<ui::View*>(d->lockFor), static_cast<ui::View*>(d->after)})
        v->setHidden(!shown);
}

// Changes only what is visible; the state of the switch is stored by doneAction.
void LockPasswordViewController::toggleLockPassword(QObject*) { showLockFields(d->lockSwitch->isOn()); }

void LockPasswordViewController::doneAction()
{
    const auto refuse = [](const QString& title, const QString& message) {
        (new ui::AlertView(title, message, nullptr, localizedString("OK")))->show();
    };
    const bool on = d->lockSwitch->isOn();
    // With the lock off the typed password is ignored and an empty one is stored in its place, so
    // the two checks below apply only when the lock is on.
    const QString password = on ? d->password->text() : QString(QLatin1String(""));
    // Tested before the comparison, because two empty fields would match each other.
    if (on && password.isEmpty())
        return refuse(localizedString("Password is empty!"), QString());
    if (on && password != d->confirm->text())
        return refuse(localizedString("Password does not match!"), QString());
    // The passwords first: should the credential store refuse one, nothing else changes and
    // what was typed stays on the screen.
    const QString webPassword = d->webPassword->text();
    if (webPassword != d->shownWebPassword) {
        if (auto kept = RegisteredSettings::setSecret(webPassword, SettingsKeys::WebSharingPasswordKey); !kept)
            return refuse(localizedString("The password could not be kept in the credential store."), kept.error().message);
    }
    if (auto kept = RegisteredSettings::setSecret(password, SettingsKeys::LockPassword); !kept)
        return refuse(localizedString("The password could not be kept in the credential store."), kept.error().message);
    // Reached only once the lock password was kept, so the lock is not switched on with a password
    // the store refused. With the lock off the hint is emptied as well.
    defaults().setString(on ? d->hint->text() : QString(QLatin1String("")), SettingsKeys::LockHints);
    defaults().setBool(on, SettingsKeys::IsLockEnabled);
    defaults().synchronize();
    leave();
}

// Drops the typed texts and the position of the switch. A row picked in the meantime stays stored,
// as pickerViewDidSelectRow has already written it.
void LockPasswordViewController::cancelAction() { leave(); }

void LockPasswordViewController::leave()
{
    // The focus is given up before the pop, so no field is still being edited while the screen
    // goes. Ending an edit writes nothing here.
    for (ui::TextField* field : d->fields())
        if (field)
            field->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Return only ends the typing; storing is left to the Done button in the toolbar.
bool LockPasswordViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return true;
}

int LockPasswordViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component)
{
    return int(component == 0 ? d->attemptItems.size() : d->delayItems.size());
}

// A row outside the list gets an empty title, which also covers the time before viewDidLoad has
// filled the lists.
QString LockPasswordViewController::pickerViewTitleForRow(ui::PickerView&, int row, int component)
{
    if (component == 0)
        return row >= 0 && row < d->attemptItems.size() ? d->attemptItems.at(row).displayName() : QString();
    return row >= 0 && row < d->delayItems.size() ? d->delayItems.at(row).displayName() : QString();
}

// Stores the value behind the row, not its number: row 3 is 6 attempts in component 0 and 5
// minutes in component 1.
void LockPasswordViewController::pickerViewDidSelectRow(ui::PickerView&, int row, int component)
{
    // The second branch tests the component again, so an attempts row out of range is ignored and
    // does not end up as a delay.
    if (component == 0 && row >= 0 && row < d->attemptItems.size())
        defaults().setInteger(d->attemptItems.at(row).accuracyValue(), SettingsKeys::LockAttempts);
    else if (component != 0 && row >= 0 && row < d->delayItems.size())
        defaults().setInteger(d->delayItems.at(row).accuracyValue(), SettingsKeys::LockTimeout);
    defaults().synchronize();
}

// The new controller is handed straight to the navigation controller; no pointer to it is kept
// here.
void LockButtonPressed(ui::NavigationController& nav) { nav.pushViewController(new LockPasswordViewController, true); }
