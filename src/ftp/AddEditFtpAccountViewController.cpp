/*
 * Adds a text encoding to the account form and carries the choice from the stored record to the
 * button, the picker and back. The current encoding lives in Private: viewDidLoad sets it,
 * changeEncoding replaces it when the picker reports, and writeServiceFields puts it into the
 * record.
 */
#include "ftp/AddEditFtpAccountViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "preview/NSStringEncoding.h"

#include <QPointer>

using foundation::localizedString;

// Both pointers become null by themselves when their objects are deleted, so the null checks on
// them are enough.
struct AddEditFtpAccountViewController::Private {
    quint32 nsStringEncoding = kDefaultEncoding;
    QPointer<ui::Button> encodingButton;
    QPointer<EditTextEncodingViewController> picker;
};

AddEditFtpAccountViewController::AddEditFtpAccountViewController()
    : d(std::make_unique<Private>())
{
}

AddEditFtpAccountViewController::~AddEditFtpAccountViewController()
{
    // The picker may outlive this form and would otherwise keep a delegate pointer to a destroyed
    // object.
    if (d->picker)
        d->picker->setDelegate(nullptr);
}

quint32 AddEditFtpAccountViewController::nsStringEncoding() const { return d->nsStringEncoding; }
ui::Button* AddEditFtpAccountViewController::encodingButton() const { return d->encodingButton; }

void AddEditFtpAccountViewController::loadView()
{
    AccountFormViewController::loadView();
    // The button's top is 20 + 4 * 44 = 196. A scroll view 320 wide gives it a width of 280, with
    // 20 free on either side.
    ui::ScrollView& scroll = *form().scroll;
    // Below the four fields, as wide as they are.
    auto* button = new ui::Button(ui::ButtonType::RoundedRect, ui::RectMake(20, 20 + 4 * 44, scroll.frame().width() - 40, 37));
    button->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->addTarget(this, [this](ui::Control& sender) { openSettings(&sender); }, ui::ControlEventTouchUpInside);
    scroll.addSubview(button);
    d->encodingButton = button;
}

void AddEditFtpAccountViewController::viewDidLoad()
{
    AccountFormViewController::viewDidLoad();
    applyGoogleTheme(screen(), localizedString("FTP Account"));
    showAccountOrPreset();
    // No account means a new one is being entered, and only then are the placeholders set.
    if (const Accounts* record = account()) {
        d->nsStringEncoding = record->encoding() ? quint32(*record->encoding()) : kDefaultEncoding;
    } else {
        d->nsStringEncoding = kDefaultEncoding;
        form().alias->setPlaceholder(localizedString("<alias>"));
        form().password->setPlaceholder(localizedString("<password>"));
        form().login->setPlaceholder(localizedString("<login>"));
    }
    // Comes last, once either branch has settled the encoding to show.
    showEncoding();
}

void AddEditFtpAccountViewController::showEncoding()
{
    if (d->encodingButton)
        d->encodingButton->setTitle(localizedString("Encoding: %@").replace(QLatin1String("%@"),
                                                                             NSString_Encoding::stringForEncoding(d->nsStringEncoding)),
                                    ui::ControlStateNormal);
}

void AddEditFtpAccountViewController::openSettings(QObject*)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // Delegate and encoding are set before the push, so the picker has both when it appears.
    auto* picker = new EditTextEncodingViewController;
    picker->setDelegate(this);
    picker->setNsStringEncoding(d->nsStringEncoding);
    d->picker = picker;
    navigation->pushViewController(picker, true);
}

void AddEditFtpAccountViewController::changeEncoding(quint32 encoding)
{
    NSString_Encoding::applyRecentEncoding(encoding);
    d->nsStringEncoding = encoding;
    showEncoding();
}

void AddEditFtpAccountViewController::writeServiceFields(Accounts& record)
{
    // Written even if the picker was never opened, so a record without an encoding gets the
    // default on saving.
    record.setEncoding(qint64(d->nsStringEncoding));
    record.setServiceName(QStringLiteral("FTP"));
}
