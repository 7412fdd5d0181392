/*
 * Lets the user choose the source and target language on two wheels and stores the choice in the
 * settings. Each wheel shows a header, the recent languages, a second header and then all
 * languages; free functions hold this row arithmetic and the settings rule, and the controller
 * feeds them its row lists. The full lists are built once when the view loads, the recent ones at
 * each appearance. Done saves the choice first and then goes on to the upload screen, starts the
 * delegate's translation or closes. LanguagesPopover wraps a picker in a popover that closes when
 * the screen beneath hides or changes size.
 */
#include "language/SelectLangController.h"

#include "app/ScreenRequest.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/CDeviceSupport.h"
#include "core/SettingsKeysLanguage.h"
#include "language/LangFlagAbbrev.h"
#include "language/SelectLangView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Toolbar.h"

#include <QResizeEvent>
#include <algorithm>

using foundation::localizedString;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

constexpr double kToolbarHeight = 44;
// Bar and two halves stacked need 44 + 208 + 208 = 460, exactly the popover height that
// makeSelectLangPopover asks for.
constexpr double kHalfHeight = 208;
constexpr double kLabelHeight = 30;
constexpr double kHeaderWidth = 240;

} // namespace

// Turns a table record into what one wheel row shows. The title is localized while the code stays
// as the table has it, because the code is what gets stored.
SelectLangRow languageRowForRecord(const QVariantMap& record, bool withSound)
{
    SelectLangRow row;
    row.title = localizedString(record.value(QStringLiteral("Lang")).toString());
    row.abbrString = record.value(QStringLiteral("Abbrev")).toString();
    row.image = Operations::iphoneIpadImageNamed(record.value(QStringLiteral("File")).toString());
    // The speaker image needs both the caller's wish and a language the speech service can speak;
    // otherwise the row's sound image stays unset.
    if (withSound && record.value(QStringLiteral("t2s")).toBool())
        row.imageSound = Operations::iphoneIpadImageNamed(QStringLiteral("text-speak"));
    return row;
}

namespace {

// The rows of the codes that the table has, in the order given; equal codes each give a row.
QList<SelectLangRow> recentRowsFor(const QStringList& codes, bool withSound)
{
    QList<SelectLangRow> rows;
    // A code the table does not know is skipped, so the result can be shorter than the list of
    // codes, or empty.
    for (const QString& code : codes)
        if (const QVariantMap record = LangFlagAbbrev::sharedLangFlagAbbrev().getDictForAbbr(code); !record.isEmpty())
            rows.append(languageRowForRecord(record, withSound));
    return rows;
}

ui::Label* headerLabel(const QString& english)
{
    auto* label = new ui::Label(ui::RectMake(0, 0, kHeaderWidth, SelectLangView::kViewHeight));
    label->setText(localizedString(english));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// The values come out in the order of their names in the table, and the stable sort keeps that
// order for records whose localized names compare equal.
QList<QVariant> sortedLanguageRecords()
{
    QList<QVariant> records = LangFlagAbbrev::sharedLangFlagAbbrev().abbrDictionary().values();
    std::stable_sort(records.begin(), records.end(), [](const QVariant& a, const QVariant& b) { return langSort(a, b) < 0; });
    return records;
}

// With 3 recent languages, rows 0 and 4 are headers, rows 1 to 3 are recent and the full list
// starts at row 5.
bool isLanguageWheelHeader(int recentCount, int row) { return row == 0 || row == recentCount + 1; }

// Makes a new view for the row at each call. The row must lie on the wheel, from 0 to the two list
// sizes plus 1, since the lists are read without a range check of their own.
ui::View* languageWheelView(const QList<SelectLangRow>& recent, const QList<SelectLangRow>& all, int row)
{
    const int r = int(recent.size());
    if (row == 0)
        return headerLabel(QStringLiteral("Recent Languages  "));
    if (row == r + 1)
        return headerLabel(QStringLiteral("All Languages  "));
    // Both headers come off the index into the full list: with 3 recent languages, row 7 shows
    // entry 7 - 3 - 2 = 2.
    const SelectLangRow& shown = row <= r ? recent.at(row - 1) : all.at(row - r - 2);
    auto* view = new SelectLangView;
    view->setTitle(shown.title);
    view->setAbbrString(shown.abbrString);
    view->setImage(shown.image);
    view->setImageSound(shown.imageSound);
    return view;
}

// Finds the code for a row and treats a header as the language beneath it, so a wheel resting on a
// header still yields a choice. A row past the end, or a header with no language to fall back on,
// gives nullopt.
std::optional<QString> languageWheelChoice(const QList<SelectLangRow>& recent, const QList<SelectLangRow>& all, int row)
{
    const int r = int(recent.size());
    const SelectLangRow* chosen = nullptr;
    if (row <= 0)
        chosen = !recent.isEmpty() ? &recent.first() : !all.isEmpty() ? &all.first() : nullptr;
    else if (row <= r)
        chosen = &recent.at(row - 1);
    else if (row == r + 1)
        chosen = !all.isEmpty() ? &all.first() : nullptr;
    else if (row - r - 2 < all.size())
        chosen = &all.at(row - r - 2);
    return chosen ? std::optional(chosen->abbrString) : std::nullopt;
}

// Keeps a language that the choice pushes out as the recent one. From en, de with recent fr,
// choosing en and es pushes out de, giving en, es with recent de. Merely swapping en and de loses
// neither, so fr stays.
LanguageSettings languagesAfterChoice(const LanguageSettings& old, const QString& source, const QString& target)
{
    LanguageSettings next{source, target, old.recent};
    const QStringList kept{source, target, old.recent};
    // The old source goes first: when both languages are replaced by new ones, it becomes the
    // recent one and the old target is dropped.
    if (!kept.contains(old.source))
        next.recent = old.source;
    else if (!kept.contains(old.target))
        next.recent = old.target;
    return next;
}

LanguagesPopover::LanguagesPopover(ui::ViewController& screen, ui::ViewController* picker, const ui::Size& size)
    : m_popover(std::make_unique<ui::PopoverController>(picker))
    , m_screen(&screen)
{
    m_popover->setPopoverContentSize(size);
}

LanguagesPopover::~LanguagesPopover()
{
    if (m_watched)
        m_watched->removeEventFilter(this);
}

ui::ViewController* LanguagesPopover::picker() const { return m_popover->contentViewController(); }
bool LanguagesPopover::isPopoverVisible() const { return m_popover->isPopoverVisible(); }

// Without a bar button the popover points at a tiny rectangle at the middle of the screen's view,
// provided that view is loaded.
void LanguagesPopover::presentFromBarButtonItem(const ui::BarButtonItem* sender)
{
    watchScreen();
    if (sender || !m_screen || !m_screen->isViewLoaded()) {
        m_popover->presentPopoverFromBarButtonItem(sender, ui::PopoverArrowDirectionAny, true);
        return;
    }
    ui::View* view = m_screen->view();
    m_popover->presentPopoverFromRect(ui::Rect(view->bounds().center(), ui::Size(1, 1)), view,
                                      ui::PopoverArrowDirectionAny, true);
}

void LanguagesPopover::presentFromView(ui::View& anchor)
{
    watchScreen();
    m_popover->presentPopoverFromRect(anchor.bounds(), &anchor, ui::PopoverArrowDirectionAny, true);
}

// Does nothing when the popover is not showing, so hide and resize events may call it repeatedly.
void LanguagesPopover::dismiss()
{
    if (m_popover->isPopoverVisible())
        m_popover->dismissPopoverAnimated(true);
}

// Watches from the first presentation on. The filter is installed once and stays for later
// presentations.
void LanguagesPopover::watchScreen()
{
    if (m_watched || !m_screen)
        return;
    m_watched = m_screen->view();
    m_watched->installEventFilter(this);
}

// Only looks at the events: the base class's answer is returned, so the watched view still handles
// them itself.
bool LanguagesPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched) {
        if (event->type() == QEvent::Hide)
            dismiss();
        else if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<const QResizeEvent*>(event);
            // A widget's first resize carries an invalid old size, and that one must not close the
            // popover. A real change, such as 768 by 1024 to 1024 by 768, does.
            if (resize->oldSize().isValid() && resize->oldSize() != resize->size())
                dismiss();
        }
    }
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<LanguagesPopover> makeSelectLangPopover(ui::ViewController& screen)
{
    auto* picker = new SelectLangController;
    auto popover = std::make_unique<LanguagesPopover>(screen, picker, ui::Size(320, 460));
    // The picker needs to know its popover, because close() then dismisses it instead of popping a
    // navigation stack.
    picker->setSelectLanguagesPopover(popover->popover());
    return popover;
}

struct SelectLangController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef done;
    // These pointers do not own the widgets, which belong to the view tree. They turn null when a
    // widget is deleted, so the destructor can test them.
    QPointer<ui::View> topView;
    QPointer<ui::View> bottomView;
    QPointer<ui::Label> lbFrom;
    QPointer<ui::Label> lbTo;
    QPointer<ui::PickerView> fromPicker;
    QPointer<ui::PickerView> toPicker;
};

SelectLangController::SelectLangController()
    : d(std::make_unique<Private>())
{
}

// A wheel may outlive the controller, so it is detached here; otherwise it would go on asking a
// deleted object for rows.
SelectLangController::~SelectLangController()
{
    for (ui::PickerView* picker : {d->fromPicker.data(), d->toPicker.data()}) {
        if (picker) {
            picker->setDataSource(nullptr);
            picker->setDelegate(nullptr);
        }
    }
}

void SelectLangController::setSelectLanguagesPopover(ui::PopoverController* popover) { m_popover = popover; }

ui::PickerView* SelectLangController::fromPickerView() const { return d->fromPicker; }
ui::PickerView* SelectLangController::toPickerView() const { return d->toPicker; }
ui::View* SelectLangController::topView() const { return d->topView; }
ui::View* SelectLangController::bottomView() const { return d->bottomView; }
ui::ImageView* SelectLangController::miv_theme() const { return d->screen.theme; }
ui::Label* SelectLangController::lbTitle() const { return d->screen.title; }
ui::Label* SelectLangController::lbFrom() const { return d->lbFrom; }
ui::Label* SelectLangController::lbTo() const { return d->lbTo; }
ui::BarButtonItemRef SelectLangController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* SelectLangController::m_topToolBar() const { return d->screen.toolbar; }

void SelectLangController::loadView()
{
    // Made before the themed screen, which takes it as an argument.
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem&) { doneAction(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancelAction(); }, d->done);
    // Builds one half, a caption band above a wheel, and stores the pieces in the members passed
    // by reference. Both halves start at the same place; layoutForOrientation puts them where they
    // belong.
    const auto addHalf = [this](QPointer<ui::View>& half, QPointer<ui::Label>& label, QPointer<ui::PickerView>& picker) {
        half = new ui::View(ui::RectMake(0, 0, SelectLangView::kViewWidth, kHalfHeight));
        half->setBackgroundColor(Qt::transparent);
        label = new ui::Label(ui::RectMake(0, 0, SelectLangView::kViewWidth, kLabelHeight));
        label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        // A dark band under white text reads on every theme's picture, light or dark.
        label->setBackgroundColor(QColor(0, 0, 0, 110));
        label->setTextColor(Qt::white);
        label->setFont(ui::boldSystemFontOfSize(17));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setUserInteractionEnabled(false);
        half->addSubview(label);
        // The wheel takes what the band leaves of the half: 208 - 30 = 178.
        picker = new ui::PickerView(ui::RectMake(0, kLabelHeight, SelectLangView::kViewWidth, kHalfHeight - kLabelHeight));
        picker->setShowsSelectionIndicator(true);
        half->addSubview(picker);
        d->screen.root->addSubview(half);
    };
    addHalf(d->topView, d->lbFrom, d->fromPicker);
    addHalf(d->bottomView, d->lbTo, d->toPicker);
    setView(d->screen.root);
}

void SelectLangController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Translate"));
    d->lbFrom->setText(localizedString("From"));
    d->lbTo->setText(localizedString("To"));
    // The rows are built before the wheels get their data source, so the first question for rows
    // already finds the full lists.
    createCustomPicker();
    for (ui::PickerView* picker : {d->fromPicker.data(), d->toPicker.data()}) {
        picker->setDataSource(this);
        picker->setDelegate(this);
    }
    // The tablet's halves keep their places; only the phone's follow its turns.
    layoutForOrientation(DeviceIsPad() ? ui::InterfaceOrientation::Portrait : interfaceOrientation());
}

// Keeps two lists of the same languages in the same order, because only the source wheel marks
// those that can be spoken.
void SelectLangController::createCustomPicker()
{
    m_fromPickerArray.clear();
    m_toPickerArray.clear();
    for (const QVariant& record : sortedLanguageRecords()) {
        m_fromPickerArray.append(languageRowForRecord(record.toMap(), true));
        m_toPickerArray.append(languageRowForRecord(record.toMap(), false));
    }
}

// The current source comes first, so row 1 of this wheel is the present setting as long as the
// table knows its code. The target and the recent language follow.
void SelectLangController::createRecentFromCustomPicker()
{
    m_recentFromPickerArray = recentRowsFor({defaults().stringForKey(SettingsKeys::SourceLang),
                                             defaults().stringForKey(SettingsKeys::TargetLang),
                                             defaults().stringForKey(SettingsKeys::RecentLang)},
                                            true);
}

// The same three settings with the target in front, so that row 1 of this wheel is the present
// target. No sound images here.
void SelectLangController::createRecentToCustomPicker()
{
    m_recentToPickerArray = recentRowsFor({defaults().stringForKey(SettingsKeys::TargetLang),
                                           defaults().stringForKey(SettingsKeys::SourceLang),
                                           defaults().stringForKey(SettingsKeys::RecentLang)},
                                          false);
}

// The recent lists are rebuilt at each appearance, since the settings may have changed after the
// view was loaded.
void SelectLangController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    createRecentFromCustomPicker();
    createRecentToCustomPicker();
    for (ui::PickerView* picker : {d->fromPicker.data(), d->toPicker.data()}) {
        // The number of recent rows may differ from last time, so the wheel must reload before a
        // row is selected.
        picker->reloadAllComponents();
        // Row 0 is a header; row 1 is the first recent language, normally the one now set.
        picker->selectRow(1, 0, false);
    }
    // The phone's halves follow its turns; in a popover they fill the popover's size.
    if (!DeviceIsPad())
        layoutForOrientation(interfaceOrientation());
    else if (m_popover)
        layoutForOrientation(ui::InterfaceOrientation::Portrait);
}

void SelectLangController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                                     double duration)
{
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // On the tablet a rotation changes nothing in this layout.
    if (!DeviceIsPad())
        layoutForOrientation(orientation);
}

// The halves stand one over the other, or side by side on a phone on its side, under the bar.
void SelectLangController::layoutForOrientation(ui::InterfaceOrientation orientation)
{
    if (!isViewLoaded())
        return;
    // Works from the current frame less the bar. A portrait frame of 320 by 460 puts the halves at
    // heights 44 and 252, each 320 wide; a landscape width of 480 puts them at 0 and 240 across,
    // each 240 wide.
    const ui::Rect frame = view()->frame();
    const ui::Rect b = ui::RectMake(0, kToolbarHeight, frame.width(), frame.height() - kToolbarHeight);
    if (ui::isLandscape(orientation)) {
        d->topView->setFrame(ui::RectMake(b.x(), b.y(), b.width() / 2, kHalfHeight));
        d->bottomView->setFrame(ui::RectMake(b.x() + b.width() / 2, b.y(), b.width() / 2, kHalfHeight));
    } else {
        d->topView->setFrame(ui::RectMake(b.x(), b.y(), b.width(), kHalfHeight));
        d->bottomView->setFrame(ui::RectMake(b.x(), b.y() + kHalfHeight, b.width(), kHalfHeight));
    }
    // The wheels get their width from the half they stand in, so this must follow the placing of
    // the halves.
    for (ui::PickerView* picker : {d->fromPicker.data(), d->toPicker.data()}) {
        const ui::Rect half = picker->superview() ? picker->superview()->frame() : b;
        picker->setFrame(ui::RectMake(0, kLabelHeight, half.width(), kHalfHeight - kLabelHeight));
    }
}

// The wheels are told apart by address: whatever is not the source wheel is answered with the
// target's rows. allRows does the same.
const QList<SelectLangRow>& SelectLangController::recentRows(const ui::PickerView& picker) const
{
    return &picker == d->fromPicker ? m_recentFromPickerArray : m_recentToPickerArray;
}

const QList<SelectLangRow>& SelectLangController::allRows(const ui::PickerView& picker) const
{
    return &picker == d->fromPicker ? m_fromPickerArray : m_toPickerArray;
}

std::optional<QString> SelectLangController::chosenCode(const ui::PickerView& picker) const
{
    return languageWheelChoice(recentRows(picker), allRows(picker), picker.selectedRowInComponent(0));
}

// Saves the choice, then takes one of three ways on. An attachment leads to the upload screen and
// comes before the delegate; both need a navigation controller, and without one the picker just
// closes.
void SelectLangController::doneAction()
{
    const std::optional<QString> source = d->fromPicker ? chosenCode(*d->fromPicker) : std::nullopt;
    const std::optional<QString> target = d->toPicker ? chosenCode(*d->toPicker) : std::nullopt;
    // Without a table there is nothing to choose: the settings stay as they are.
    if (source && target) {
        // All three old values are read before the first write, because the recent language is
        // worked out from them.
        const LanguageSettings old{defaults().stringForKey(SettingsKeys::SourceLang),
                                   defaults().stringForKey(SettingsKeys::TargetLang),
                                   defaults().stringForKey(SettingsKeys::RecentLang)};
        const LanguageSettings next = languagesAfterChoice(old, *source, *target);
        // Only values that differ are written.
        if (next.source != old.source)
            defaults().setString(next.source, SettingsKeys::SourceLang);
        if (next.target != old.target)
            defaults().setString(next.target, SettingsKeys::TargetLang);
        if (next.recent != old.recent)
            defaults().setString(next.recent, SettingsKeys::RecentLang);
        // Stored before any way on is taken, so the next step finds the new languages in the
        // settings.
        defaults().synchronize();
    }
    ui::NavigationController* navigation = navigationController();
    if (m_attachment && navigation) {
        // The picker stays beneath the upload screen, to come back to.
        ScreenRequest request(LibraryScreen::ImportGoogleDocsViewController);
        request.attachment = m_attachment;
        request.folder = m_folder;
        request.account = m_account;
        request.biIsOCR = false;
        request.biIsUploadOnly = false;
        openScreen(*navigation, request);
        return;
    }
    if (m_delegate && navigation) {
        m_delegate->downloadAndTranslateDocument();
        // Back to the Google Docs list, two screens beneath this one.
        const QList<ui::ViewController*> stack = navigation->viewControllers();
        // In a stack of four, the entry at index 1 is shown again and the two above it go. With
        // fewer than three screens the stack is left alone.
        if (stack.size() >= 3)
            navigation->popToViewController(stack.at(stack.size() - 3), true);
        return;
    }
    close();
}

// Leaves without touching the settings.
void SelectLangController::cancelAction() { close(); }

// In a popover the popover goes; otherwise the picker is popped from its navigation stack. With
// neither, nothing happens.
void SelectLangController::close()
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
    else if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// The two headers are always counted, so even an empty table gives two rows.
int SelectLangController::pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int)
{
    return int(allRows(picker).size() + recentRows(picker).size()) + 2;
}

ui::View* SelectLangController::pickerViewViewForRow(ui::PickerView& picker, int row, int, ui::View*)
{
    return languageWheelView(recentRows(picker), allRows(picker), row);
}

// A header is no language: the wheel moves on to the row beneath it.
void SelectLangController::pickerViewDidSelectRow(ui::PickerView& picker, int row, int)
{
    // languageWheelChoice reads a header as the language beneath it, so Done gives the same code
    // whether or not the wheel has moved on yet.
    if (isLanguageWheelHeader(int(recentRows(picker).size()), row))
        picker.selectRow(row + 1, 0, true);
}

std::optional<double> SelectLangController::pickerViewWidthForComponent(ui::PickerView&, int)
{
    return SelectLangView::kViewWidth;
}

std::optional<double> SelectLangController::pickerViewRowHeightForComponent(ui::PickerView&, int)
{
    return SelectLangView::kViewHeight;
}
