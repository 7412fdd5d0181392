/*
 * Runs the screen on which the user types a new width and height for a picture. The picture's size
 * has to be set before the view loads, because loading fills the two fields from it. While the
 * proportions are locked, an edit in one field rewrites the other from the picture's own ratio,
 * and the lock button and the switch both drive that one lock state. Done checks both fields,
 * hands the size to the delegate and leaves the screen; cancel leaves without calling the
 * delegate.
 */
#include "imaging/ResizeImageViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Toolbar.h"

#include <charconv>
#include <cmath>

using foundation::localizedString;

namespace {

// "%.0f", rounded as printf rounds.
QString wholeNumber(float value) { return QString::asprintf("%.0f", double(value)); }

// Both tests accept ASCII only. QChar's own digit test would also let through digits of other
// scripts, which the Latin-1 conversion in floatValue would lose.
bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// The controls are held in QPointers, which are null until loadView makes them and become null
// again if a control is destroyed first. That is why the edit handlers, the side checks and done
// test them before use.
struct ResizeImageViewController::Private {
    imaging::WeakDelegate<ResizeImageDelegate> delegate;
    // The source of the ratio and of the reset values. Typing does not change it, so rounding in
    // the fields never builds up from one edit to the next.
    QSizeF imageSize;
    // The lock state itself; the button's picture and the switch only show it and have to be
    // brought in line after a change.
    bool isScaleLocked = true;

    ThemedScreen screen;
    ui::BarButtonItemRef done;
    QPointer<ui::TextField> width;
    QPointer<ui::TextField> height;
    QPointer<ui::Button> lock;
    QPointer<ui::Switch> scale;
    QPointer<ui::Label> widthCaption;
    QPointer<ui::Label> heightCaption;
    QPointer<ui::Label> scaleCaption;
};

static void initLockImages()
{
    // The lock's pictures live in this static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(imagedialogs);
}

ResizeImageViewController::ResizeImageViewController()
    : d(std::make_unique<Private>())
{
    // The static local runs the registration once, when the first controller is made, and later
    // controllers skip it.
    static const bool registered = (initLockImages(), true);
    Q_UNUSED(registered);
}

ResizeImageViewController::~ResizeImageViewController()
{
    // The observer added in viewDidLoad captures this object, so it has to go before the object
    // does.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // A field that is still alive would otherwise keep this controller as its delegate after it is
    // gone.
    for (ui::TextField* field : {d->width.data(), d->height.data()})
        if (field)
            field->setDelegate(nullptr);
}

ResizeImageDelegate* ResizeImageViewController::delegate() const { return d->delegate.get(); }
void ResizeImageViewController::setDelegate(ResizeImageDelegate* delegate) { d->delegate.set(delegate); }
QSizeF ResizeImageViewController::mImgSize() const { return d->imageSize; }
// Only stores the size: fields already on screen keep their text until the next reset.
void ResizeImageViewController::setMImgSize(QSizeF size) { d->imageSize = size; }
bool ResizeImageViewController::isScaleLocked() const { return d->isScaleLocked; }

ui::TextField* ResizeImageViewController::mtfWidth() const { return d->width; }
ui::TextField* ResizeImageViewController::mtfHeight() const { return d->height; }
ui::Button* ResizeImageViewController::mbtnLock() const { return d->lock; }
ui::Switch* ResizeImageViewController::mswScale() const { return d->scale; }
ui::Label* ResizeImageViewController::lbWidth() const { return d->widthCaption; }
ui::Label* ResizeImageViewController::lbHeight() const { return d->heightCaption; }
ui::Label* ResizeImageViewController::lbScale() const { return d->scaleCaption; }
ui::ImageView* ResizeImageViewController::miv_theme() const { return d->screen.theme; }
ui::Label* ResizeImageViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef ResizeImageViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef ResizeImageViewController::doneButton() const { return d->done; }
ui::Toolbar* ResizeImageViewController::m_topToolBar() const { return d->screen.toolbar; }

// Reads the longest number at the start of the text and ignores what follows: " 12.5px" gives
// 12.5, "12,5" gives 12, and text without a leading number gives 0. It first marks where the
// number ends, then converts just that part.
float ResizeImageViewController::floatValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text.at(i)))
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // Digits on both sides of the dot are counted together, so ".5" and "5." are numbers while "."
    // or "-" alone is not.
    qsizetype digits = 0;
    while (i < n && isDigit(text.at(i)))
        ++i, ++digits;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && isDigit(text.at(i)))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    // An exponent counts only when digits follow it: "2e" is 2.
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        // A second index looks ahead, so the end found so far stands if no exponent digits turn
        // up.
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        if (j < n && isDigit(text.at(j))) {
            while (j < n && isDigit(text.at(j)))
                ++j;
            end = j;
        }
    }
    // Read without the user's locale: the dot is the decimal point whatever the language.
    QByteArray number = text.mid(start, end - start).toLatin1();
    // The reader takes a minus sign only.
    if (number.startsWith('+'))
        number.remove(0, 1);
    double value = 0;
    // The marked part is already a complete number, so the only error left to handle is a value
    // out of range, for which from_chars leaves the value unchanged.
    const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    Q_UNUSED(last);
    if (error == std::errc::result_out_of_range) {
        // Too large reads as infinite, too small as nothing, as the C library reads them.
        const qsizetype exponent = number.indexOf('e') >= 0 ? number.indexOf('e') : number.indexOf('E');
        // The sign of the exponent tells the two cases apart: "1e-400" becomes 0, "1e400" infinity
        // and "-1e400" minus infinity. The infinite width or height is then refused by checkSide
        // as over the limit.
        const bool tiny = exponent >= 0 && exponent + 1 < number.size() && number.at(exponent + 1) == '-';
        value = tiny ? 0.0 : (number.startsWith('-') ? -HUGE_VAL : HUGE_VAL);
    }
    return float(value);
}

void ResizeImageViewController::loadView()
{
    // The Done item has to exist before the themed screen is made, since it is passed in there.
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->done);
    ui::View& root = *d->screen.root;

    // Captions are made without text; viewDidLoad sets the localized words.
    auto addCaption = [&root](double y) {
        auto* label = new ui::Label(ui::RectMake(20, y, 120, 31));
        label->setBackgroundColor(Qt::transparent);
        label->setTextColor(Qt::white);
        root.addSubview(label);
        return label;
    };
    auto addField = [this, &root](double y) {
        auto* field = new ui::TextField(ui::RectMake(150, y, 100, 31));
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setKeyboardType(ui::KeyboardType::DecimalPad);
        field->setReturnKeyType(ui::ReturnKeyType::Done);
        field->setDelegate(this);
        root.addSubview(field);
        return field;
    };
    d->widthCaption = addCaption(64);
    d->width = addField(64);
    d->heightCaption = addCaption(108);
    d->height = addField(108);

    // The lock stands beside the two fields it binds.
    d->lock = new ui::Button(ui::ButtonType::Custom, ui::RectMake(262, 78, 44, 44));
    d->lock->addTarget(this, [this](ui::Control& sender) { toogleScale(&sender); }, ui::ControlEventTouchUpInside);
    root.addSubview(d->lock);

    d->scaleCaption = addCaption(156);
    // Wider than the other captions for its longer text: it ends at x 200, just short of the
    // switch at 206.
    d->scaleCaption->setFrame(ui::RectMake(20, 156, 180, 27));
    d->scale = new ui::Switch(ui::RectMake(206, 156, 94, 27));
    d->scale->addTarget(this, [this](ui::Control& sender) { toogleScaleSwitch(&sender); }, ui::ControlEventValueChanged);
    root.addSubview(d->scale);

    setView(d->screen.root);
}

void ResizeImageViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Set before showLockState, which picks the button's picture from it.
    d->isScaleLocked = true;
    applyTheme(d->screen, localizedString(QStringLiteral("Resize")));
    d->widthCaption->setText(localizedString(QStringLiteral("Width")));
    d->heightCaption->setText(localizedString(QStringLiteral("Height")));
    d->scaleCaption->setText(localizedString(QStringLiteral("Scale proportionally")));
    // The switch and the button start as the lock does, on.
    d->scale->setOn(true);
    showLockState();
    resetFieldsToImageSize();
    d->width->becomeFirstResponder();

    // Only the user's own edits are posted, so the writes below never feed back.
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The notification is observed by name alone, so the sender decides which side was edited and
    // a field of another screen is ignored. The null test keeps a missing sender from matching a
    // field that has been destroyed.
    center.addObserver(this, ui::TextFieldTextDidChangeNotification, [this](const foundation::Notification& note) {
        QObject* field = note.object.value<QObject*>();
        if (field && field == d->width.data())
            textFieldWidthValueChanged();
        else if (field && field == d->height.data())
            textFieldHeightValueChanged();
    });
}

void ResizeImageViewController::resetFieldsToImageSize()
{
    d->width->setText(wholeNumber(float(d->imageSize.width())));
    d->height->setText(wholeNumber(float(d->imageSize.height())));
}

void ResizeImageViewController::showLockState()
{
    d->lock->setImage(Operations::iphoneIpadImageNamed(d->isScaleLocked ? QStringLiteral("LockProportions")
                                                                         : QStringLiteral("UnlockProportions")),
                      ui::ControlStateNormal);
}

// Recomputes the height from the typed width. For a picture of 1000 x 500 the ratio is 0.5, so
// typing 300 puts 150 in the height field. A picture size with a zero side falls back to a ratio
// of 1, which avoids dividing by zero. With the lock off the other field stays as it is.
void ResizeImageViewController::textFieldWidthValueChanged()
{
    if (!d->isScaleLocked || !d->width || !d->height)
        return;
    const float w = float(d->imageSize.width()), h = float(d->imageSize.height());
    const float ratio = w > 0 && h > 0 ? h / w : 1.0f;
    d->height->setText(wholeNumber(floatValue(d->width->text()) * ratio));
}

// The mirror of the width handler with the ratio inverted: for 1000 x 500 it is 2, so a height of
// 75 gives a width of 150.
void ResizeImageViewController::textFieldHeightValueChanged()
{
    if (!d->isScaleLocked || !d->width || !d->height)
        return;
    const float w = float(d->imageSize.width()), h = float(d->imageSize.height());
    const float ratio = w > 0 && h > 0 ? w / h : 1.0f;
    d->width->setText(wholeNumber(floatValue(d->height->text()) * ratio));
}

void ResizeImageViewController::toogleScale(QObject*)
{
    d->isScaleLocked = !d->isScaleLocked;
    // Sizes typed while unlocked may be out of proportion, so locking again drops them for the
    // picture's own size. Unlocking keeps what the fields hold.
    if (d->isScaleLocked)
        resetFieldsToImageSize();
    showLockState();
    d->scale->setOn(d->isScaleLocked, true);
}

void ResizeImageViewController::toogleScaleSwitch(QObject*)
{
    // Takes the state from the switch rather than flipping it, so the two cannot drift apart; only
    // the button's picture is left to update.
    d->isScaleLocked = d->scale->isOn();
    if (d->isScaleLocked)
        resetFieldsToImageSize();
    showLockState();
}

namespace {

// Below one pixel the editor's resize has nothing to make, so such a side becomes 1, as an
// empty or negative one does; above the limit the side is refused.
bool checkSide(ui::TextField* field)
{
    if (!field)
        return false;
    const float value = ResizeImageViewController::floatValue(field->text());
    // Catches an empty field too, as it reads as 0. The field itself is rewritten, so a later read
    // of its text gets the corrected side.
    if (value < 1) {
        field->setText(QStringLiteral("1"));
        return true;
    }
    return value <= ResizeImageViewController::kMaximumSide;
}

} // namespace

// Not a pure query: this and the height check may put 1 into their field. The other field is not
// recomputed then, even under the lock.
bool ResizeImageViewController::isWidthValid() { return checkSide(d->width); }
bool ResizeImageViewController::isHeightValid() { return checkSide(d->height); }

void ResizeImageViewController::giveUpKeyboard()
{
    for (ui::TextField* field : {d->width.data(), d->height.data()})
        if (field && field->isFirstResponder())
            field->resignFirstResponder();
}

void ResizeImageViewController::done(QObject*)
{
    if (!d->width || !d->height)
        return;
    // Width is checked first and a refusal returns at once, so at most one alert is shown and the
    // screen stays open with the text for correcting.
    if (!isWidthValid()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString(QStringLiteral("Invalid Width! (0<Width<3000)")));
        return;
    }
    if (!isHeightValid()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            localizedString(QStringLiteral("Invalid Height! (0<Height<3000)")));
        return;
    }
    giveUpKeyboard();
    // Read again only after both checks, which may have replaced a side by 1. Fractions pass
    // unrounded: a typed 200.5 reaches the delegate as 200.5.
    const QSizeF size(floatValue(d->width->text()), floatValue(d->height->text()));
    if (ResizeImageDelegate* target = delegate())
        target->resizeImage(size);
    // The pop comes last, after the delegate has been given the size, and nothing here uses the
    // controller's state after it.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(false);
}

void ResizeImageViewController::cancel(QObject*)
{
    giveUpKeyboard();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
