/*
 * Runs the one-wheel screen that chooses the language for speech. loadView builds the bar and the
 * wheel, viewDidLoad fills the list of spoken languages and attaches the wheel, and each
 * viewWillAppear rebuilds the recent rows from the settings. The wheel's callbacks and chosenCode
 * count rows over the same two lists, so a change to either list must be followed by a reload.
 * Done shifts the choice into the three settings and closes; Back only closes.
 */
#include "language/T2SLangViewController.h"

#include "app/ThemedScreen.h"
#include "core/SettingsKeysLanguage.h"
#include "language/LangFlagAbbrev.h"
#include "language/SelectLangView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

using foundation::localizedString;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

constexpr double kToolbarHeight = 44;
constexpr double kWheelHeight = 216;

// A record without the key counts as not spoken, since an invalid QVariant converts to false.
bool speaks(const QVariantMap& record) { return record.value(QStringLiteral("t2s")).toBool(); }

SpeechLanguages storedSpeechLanguages()
{
    return {defaults().stringForKey(SettingsKeys::SpeechLang), defaults().stringForKey(SettingsKeys::SpeechLang1),
            defaults().stringForKey(SettingsKeys::SpeechLang2)};
}

} // namespace

// Pushes the choice in at the front and drops the oldest: en, de, fr with es chosen gives es, en,
// de. Choosing the current language again changes nothing, so repeated taps on Done do not push
// the others out. Codes are not made unique: choosing de over en, de, fr gives de, en, de.
SpeechLanguages speechLanguagesAfterChoice(const SpeechLanguages& old, const QString& code)
{
    if (code == old.current)
        return old;
    return {code, old.current, old.previous};
}

struct T2SLangViewController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef done;
    // Becomes null by itself when the wheel is deleted, and is null before loadView.
    QPointer<ui::PickerView> wheel;
};

T2SLangViewController::T2SLangViewController()
    : d(std::make_unique<Private>())
{
}

T2SLangViewController::~T2SLangViewController()
{
    // The wheel holds plain references to this object as its data source and delegate, so a wheel
    // that still exists is detached before this object goes.
    if (d->wheel) {
        d->wheel->setDataSource(nullptr);
        d->wheel->setDelegate(nullptr);
    }
}

ui::PickerView* T2SLangViewController::toPickerView() const { return d->wheel; }
ui::ImageView* T2SLangViewController::miv_theme() const { return d->screen.theme; }
ui::Label* T2SLangViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef T2SLangViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* T2SLangViewController::m_topToolBar() const { return d->screen.toolbar; }

void T2SLangViewController::loadView()
{
    // Made before the screen, because makeThemedScreen takes the button as an argument.
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem&) { doneAction(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancelAction(); }, d->done);
    const double width = d->screen.root->frame().width();
    d->wheel = new ui::PickerView(ui::RectMake(0, kToolbarHeight, width, kWheelHeight));
    d->wheel->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->wheel->setShowsSelectionIndicator(true);
    d->screen.root->addSubview(d->wheel);
    setView(d->screen.root);
}

void T2SLangViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Speech"));
    // The list is filled before the wheel gets its data source, so the wheel's first question
    // about rows already finds the languages.
    createCustomPicker();
    d->wheel->setDataSource(this);
    d->wheel->setDelegate(this);
}

void T2SLangViewController::createCustomPicker()
{
    // Cleared first, so that loading the view a second time does not double the rows.
    m_toPickerArray.clear();
    for (const QVariant& record : sortedLanguageRecords())
        if (speaks(record.toMap()))
            m_toPickerArray.append(languageRowForRecord(record.toMap(), true));
}

// The same code may stand in two or three settings, and then gives as many rows. The speech
// icon marks only the languages the service speaks; a recent code may lack it.
void T2SLangViewController::createRecentToCustomPicker()
{
    const SpeechLanguages stored = storedSpeechLanguages();
    m_recentToPickerArray.clear();
    // Newest first. A code without a record in the table gives no row, so there may be fewer than
    // three.
    for (const QString& code : {stored.current, stored.previous, stored.beforePrevious})
        if (const QVariantMap record = LangFlagAbbrev::sharedLangFlagAbbrev().getDictForAbbr(code); !record.isEmpty())
            m_recentToPickerArray.append(languageRowForRecord(record, true));
}

void T2SLangViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The recent rows come first, then the reload, then the selection, since the row count depends
    // on the recent rows. Row 0 is the header, so row 1 is the first recent language: the current
    // one, if the table knows it.
    createRecentToCustomPicker();
    d->wheel->reloadAllComponents();
    d->wheel->selectRow(1, 0, false);
}

std::optional<QString> T2SLangViewController::chosenCode() const
{
    // Without a wheel, row 0 is used, the header that stands for the row beneath it.
    const int row = d->wheel ? d->wheel->selectedRowInComponent(0) : 0;
    return languageWheelChoice(m_recentToPickerArray, m_toPickerArray, row);
}

void T2SLangViewController::doneAction()
{
    // Without a table there is nothing to choose: the settings stay as they are.
    if (const std::optional<QString> code = chosenCode()) {
        // All three old values are read before the first write: each setting takes over its
        // neighbour's old value, which a write in between would have replaced.
        const SpeechLanguages old = storedSpeechLanguages();
        const SpeechLanguages next = speechLanguagesAfterChoice(old, *code);
        if (next != old) {
            defaults().setString(next.current, SettingsKeys::SpeechLang);
            defaults().setString(next.previous, SettingsKeys::SpeechLang1);
            defaults().setString(next.beforePrevious, SettingsKeys::SpeechLang2);
        }
        defaults().synchronize();
    }
    // A pushed screen's opener reads the language again when it reappears; the popover's
    // opener stays on screen and must be told.
    if (m_popover && m_delegate)
        m_delegate->updateLanguageIcon();
    close();
}

void T2SLangViewController::cancelAction() { close(); }

void T2SLangViewController::close()
{
    // The popover goes first: a screen held in one is dismissed, not popped. With neither a
    // popover nor a navigation controller, nothing happens.
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
    else if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

int T2SLangViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int)
{
    // The 2 are the headers. With 3 recent and 40 spoken languages there are 45 rows: headers at 0
    // and 4, recent rows at 1 to 3, all languages from 5 to 44.
    return int(m_toPickerArray.size() + m_recentToPickerArray.size()) + 2;
}

ui::View* T2SLangViewController::pickerViewViewForRow(ui::PickerView&, int row, int, ui::View*)
{
    // Builds a new view at each call; the view offered for reuse is ignored.
    return languageWheelView(m_recentToPickerArray, m_toPickerArray, row);
}

// A header is no language: the wheel moves on to the row beneath it.
void T2SLangViewController::pickerViewDidSelectRow(ui::PickerView& picker, int row, int)
{
    if (isLanguageWheelHeader(int(m_recentToPickerArray.size()), row))
        picker.selectRow(row + 1, 0, true);
}

std::optional<double> T2SLangViewController::pickerViewWidthForComponent(ui::PickerView&, int)
{
    return SelectLangView::kViewWidth;
}

std::optional<double> T2SLangViewController::pickerViewRowHeightForComponent(ui::PickerView&, int)
{
    return SelectLangView::kViewHeight;
}

std::unique_ptr<LanguagesPopover> makeT2SLangPopover(ui::ViewController& screen, T2SLangViewDelegate* delegate)
{
    auto* picker = new T2SLangViewController;
    picker->setDelegate(delegate);
    // The height of 260 is the 44-point toolbar plus the 216-point wheel. The popover object takes
    // the picker over, so the picker is not deleted here.
    auto popover = std::make_unique<LanguagesPopover>(screen, picker, ui::Size(320, 260));
    // Must be set before the picker is used: close() dismisses through this pointer, and
    // doneAction tells the delegate only when it is set.
    picker->setSelectLanguagesPopover(popover->popover());
    return popover;
}
