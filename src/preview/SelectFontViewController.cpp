#include "preview/SelectFontViewController.h"

#include "app/ThemedScreen.h"
#include "core/CDeviceSupport.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "preview/EditorFontSize.h"
#include "preview/SelectColorView.h"
#include "preview/UIColorIndex.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>
#include <QRegularExpression>

using foundation::localizedString;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

constexpr double kToolbarHeight = 44;
constexpr double kPickerHeight = 216;
// A phone on its side has little height left under the bar: the wheels give some of theirs.
constexpr double kLandscapePhonePickerHeight = 162;
constexpr double kRowViewHeight = 32;
constexpr int kTextColors = 19;
constexpr int kBackColors = 20;
// Used only when the font wheel has no rows at all.
const QString kFallbackFontName = QStringLiteral("Courier");
constexpr int kFallbackFontSize = 8;

// Sizes are typographic points, as the editors and the previewer's pages read them, so the
// sample shows the size the text will have.
QFont fontWithName(const QString& name, int size, bool bold = false)
{
    QFont font(name);
    font.setPixelSize(preview::pixelsOfPoints(size));
    font.setBold(bold);
    return font;
}

ui::Label* rowLabel(double width, const QString& text)
{
    auto* label = new ui::Label(ui::RectMake(0, 0, width, kRowViewHeight));
    label->setText(text);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::boldSystemFontOfSize(18));
    label->setBackgroundColor(Qt::transparent);
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

QString familyWithoutFoundry(const QString& family)
{
    // The font database tells apart one family from two foundries as "Name [foundry]". The
    // stored name also goes into HTML, where only the bare family is understood, and the two
    // rows would look the same on the wheel.
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    return QString(family).remove(foundry);
}

QStringList desktopFontNames()
{
    QStringList names;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        if (const QString name = familyWithoutFoundry(family); !names.contains(name))
            names.append(name);
    }
    return names;
}

int fontRowForName(const QStringList& names, const QString& stored)
{
    const auto lastMatch = [&](Qt::CaseSensitivity cs) {
        for (int row = int(names.size()) - 1; row >= 0; --row)
            if (names.at(row).compare(stored, cs) == 0)
                return row;
        return -1;
    };
    if (int row = lastMatch(Qt::CaseSensitive); row >= 0)
        return row;
    // Font names on this desktop are matched without regard to case.
    if (int row = lastMatch(Qt::CaseInsensitive); row >= 0)
        return row;
    // A name no family has (the "Courier" of the defaults, a font since removed) is drawn in
    // the family the desktop substitutes: the wheel shows that one, so what Done stores is
    // what the sample showed.
    const QString drawn = familyWithoutFoundry(QFontInfo(QFont(stored)).family());
    return int(names.lastIndexOf(drawn));
}

struct SelectFontViewController::Private {
    SelectFontDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that one that went is not called.
    QPointer<QObject> delegateObject;
    bool delegateIsObject = false;
    ThemedScreen screen;
    ui::BarButtonItemRef done;
    QPointer<ui::PickerView> picker;
    QPointer<ui::Label> sample;
    QStringList fontNames;
    QList<int> fontSizes;
    // The colour and size wheels are wide on the tablet and on a phone on its side.
    bool wide = false;

    int selected(int component) const { return picker ? picker->selectedRowInComponent(component) : -1; }
};

SelectFontViewController::SelectFontViewController()
    : d(std::make_unique<Private>())
{
}

SelectFontViewController::~SelectFontViewController()
{
    if (d->picker) {
        d->picker->setDataSource(nullptr);
        d->picker->setDelegate(nullptr);
    }
}

SelectFontDelegate* SelectFontViewController::delegate() const
{
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void SelectFontViewController::setDelegate(SelectFontDelegate* delegate)
{
    d->delegate = delegate;
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

ui::PickerView* SelectFontViewController::accuracyPicker() const { return d->picker; }
ui::Label* SelectFontViewController::sampleLabel() const { return d->sample; }
ui::Label* SelectFontViewController::m_labelTitle() const { return d->screen.title; }
ui::ImageView* SelectFontViewController::miv_theme() const { return d->screen.theme; }
ui::Toolbar* SelectFontViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef SelectFontViewController::doneButton() const { return d->done; }
ui::BarButtonItemRef SelectFontViewController::backButton() const { return d->screen.back; }
const QStringList& SelectFontViewController::fontNamePickerItems() const { return d->fontNames; }
const QList<int>& SelectFontViewController::fontSizePickerItems() const { return d->fontSizes; }

void SelectFontViewController::loadView()
{
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem&) { doneButtonPressed(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancelButtonPressed(); }, d->done);
    ui::View& root = *d->screen.root;
    d->picker = new ui::PickerView;
    d->picker->setShowsSelectionIndicator(true);
    root.addSubview(d->picker);
    d->sample = new ui::Label;
    d->sample->setTextAlignment(ui::TextAlignment::Center);
    d->sample->setUserInteractionEnabled(false);
    root.addSubview(d->sample);
    setView(d->screen.root);
}

void SelectFontViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Select Font"));
    d->sample->setText(localizedString("Sample Text"));
    d->fontNames = desktopFontNames();
    d->fontSizes.clear();
    for (int size = kMinFontSize; size <= kMaxFontSize; ++size)
        d->fontSizes.append(size);
    d->wide = DeviceIsPad() || ui::isLandscape(interfaceOrientation());
    d->picker->setDataSource(this);
    d->picker->setDelegate(this);
    selectStoredRows();
    showSample();
    layoutForOrientation(interfaceOrientation());
}

void SelectFontViewController::selectStoredRows()
{
    if (int row = fontRowForName(d->fontNames, defaults().stringForKey(SettingsKeys::kFontNameKey)); row >= 0)
        d->picker->selectRow(row, FontComponent, false);
    // The editors' pinch and this screen store 9 to 64 only; a size from elsewhere shows as the
    // nearest one the wheel has.
    const int size = std::clamp(int(defaults().integerForKey(SettingsKeys::kFontSizeKey)), kMinFontSize, kMaxFontSize);
    d->picker->selectRow(size - kMinFontSize, SizeComponent, false);
    // An index outside a colour wheel leaves it on its first row.
    d->picker->selectRow(int(defaults().integerForKey(SettingsKeys::kTextColorKey)) - 1, TextColorComponent, false);
    d->picker->selectRow(int(defaults().integerForKey(SettingsKeys::kBackColorKey)), BackColorComponent, false);
}

// The sample shows what the wheels show, which is what Done would store.
void SelectFontViewController::showSample()
{
    const int fontRow = d->selected(FontComponent);
    const int sizeRow = d->selected(SizeComponent);
    const QFont font = fontRow >= 0 ? fontWithName(d->fontNames.at(fontRow), sizeRow >= 0 ? d->fontSizes.at(sizeRow) : kFallbackFontSize)
                                    : fontWithName(kFallbackFontName, sizeRow >= 0 ? d->fontSizes.at(sizeRow) : kFallbackFontSize, true);
    d->sample->setFont(font);
    d->sample->setTextColor(UIColor_Index::getColorForIndex(d->selected(TextColorComponent) + 1));
    d->sample->setBackgroundColor(UIColor_Index::getColorForIndex(d->selected(BackColorComponent)));
}

void SelectFontViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    layoutForOrientation(interfaceOrientation());
}

// Called once the window has its new shape, so the root view's size is the one to fill.
void SelectFontViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                                         double duration)
{
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    layoutForOrientation(orientation);
}

void SelectFontViewController::layoutForOrientation(ui::InterfaceOrientation orientation)
{
    if (!isViewLoaded())
        return;
    const bool landscape = ui::isLandscape(orientation);
    const bool wide = DeviceIsPad() || landscape;
    if (wide != d->wide) {
        d->wide = wide;
        d->picker->reloadAllComponents();
    }
    const ui::Size size = view()->frame().size();
    const double pickerHeight = landscape && !DeviceIsPad() ? kLandscapePhonePickerHeight : kPickerHeight;
    d->picker->setFrame(ui::RectMake(0, kToolbarHeight, size.width(), pickerHeight));
    const double sampleY = kToolbarHeight + pickerHeight + 8;
    d->sample->setFrame(ui::RectMake(10, sampleY, size.width() - 20, std::clamp(size.height() - sampleY - 8, 0.0, 160.0)));
}

void SelectFontViewController::doneButtonPressed()
{
    if (int row = d->selected(FontComponent); row >= 0)
        defaults().setString(d->fontNames.at(row), SettingsKeys::kFontNameKey);
    if (int row = d->selected(SizeComponent); row >= 0)
        defaults().setInteger(d->fontSizes.at(row), SettingsKeys::kFontSizeKey);
    if (int row = d->selected(TextColorComponent); row >= 0)
        defaults().setInteger(row + 1, SettingsKeys::kTextColorKey);
    if (int row = d->selected(BackColorComponent); row >= 0)
        defaults().setInteger(row, SettingsKeys::kBackColorKey);
    defaults().synchronize();
    QPointer<SelectFontViewController> self = this;
    if (SelectFontDelegate* told = delegate())
        told->reloadAttachment();
    if (self && navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void SelectFontViewController::cancelButtonPressed()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

int SelectFontViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component)
{
    switch (component) {
    case FontComponent: return int(d->fontNames.size());
    case SizeComponent: return int(d->fontSizes.size());
    case TextColorComponent: return kTextColors;
    case BackColorComponent: return kBackColors;
    default: return 0;
    }
}

QString SelectFontViewController::pickerViewTitleForRow(ui::PickerView&, int row, int component)
{
    if (component == FontComponent)
        return row >= 0 && row < d->fontNames.size() ? d->fontNames.at(row) : QString();
    return QString::number(kMinFontSize + row);
}

ui::View* SelectFontViewController::pickerViewViewForRow(ui::PickerView& picker, int row, int component, ui::View*)
{
    // Fresh views every time: a swatch handed back for another row would keep its old colour
    // for a moment, and the rows are few.
    const double narrow = d->wide ? 64 : 26;
    switch (component) {
    case FontComponent: return rowLabel(DeviceIsPad() ? 450 : 200, pickerViewTitleForRow(picker, row, component));
    case SizeComponent: return rowLabel(narrow, pickerViewTitleForRow(picker, row, component));
    case TextColorComponent:
    case BackColorComponent: {
        auto* swatch = new SelectColorView(ui::RectMake(0, 0, narrow, kRowViewHeight));
        swatch->setColorIndex(component == TextColorComponent ? row + 1 : row);
        return swatch;
    }
    default: return nullptr;
    }
}

void SelectFontViewController::pickerViewDidSelectRow(ui::PickerView&, int, int) { showSample(); }

std::optional<double> SelectFontViewController::pickerViewWidthForComponent(ui::PickerView&, int component)
{
    if (component == FontComponent)
        return DeviceIsPad() ? 450 : 200;
    return d->wide ? 72 : 32;
}
