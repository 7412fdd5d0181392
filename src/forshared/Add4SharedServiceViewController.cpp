/*
 * Extends the shared account form with an underlined sign-up button and the 4Shared wording.
 * loadView creates the button and its line, and viewDidLoad then gives them text and theme
 * colours, so loadView has to run first. The base class's loadView and viewDidLoad run before the
 * additions in each, because those use the form's scroll view and fields. A tap on the button goes
 * through getGoogleAccount to the address that ForSharedClient supplies.
 */
#include "forshared/Add4SharedServiceViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/UIColorHSVAdditions.h"
#include "fourshared/ForSharedClient.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

using foundation::localizedString;

namespace {

// Height of one form row; three rows below a margin of 20 put the button at 20 + 3 * 44 = 152.
constexpr double kFieldPitch = 44;

} // namespace

Add4SharedServiceViewController::Add4SharedServiceViewController() = default;
Add4SharedServiceViewController::~Add4SharedServiceViewController() = default;

QUrl Add4SharedServiceViewController::signUpAddress() { return fourshared::ForSharedClient::signUpURL(); }

void Add4SharedServiceViewController::getGoogleAccount()
{
    ui::Application::sharedApplication().openURL(signUpAddress());
}

void Add4SharedServiceViewController::loadView()
{
    AccountFormViewController::loadView();
    ui::ScrollView* scroll = form().scroll;
    // Where the address field would be: this form has none to show.
    const double top = 20 + 3 * kFieldPitch;
    // Leaves 20 on both sides: a scroll view 320 wide gives a button 280 wide.
    const double width = scroll->frame().width() - 40;
    m_signUp = new ui::Button(ui::ButtonType::Custom, ui::RectMake(20, top, width, 31));
    m_signUp->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_signUp->addTarget(this, [this](ui::Control&) { getGoogleAccount(); }, ui::ControlEventTouchUpInside);
    scroll->addSubview(m_signUp);
    // Starts where the button's height of 31 ends, at 152 + 31 = 183, so it reads as an underline.
    m_signUpLine = new ui::View(ui::RectMake(20, top + 31, width, 1));
    m_signUpLine->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    scroll->addSubview(m_signUpLine);
}

void Add4SharedServiceViewController::viewDidLoad()
{
    AccountFormViewController::viewDidLoad();
    applyGoogleTheme(screen(), localizedString("4Shared Account"));
    const QColor textColour = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    m_signUp->setTitle(localizedString("Get 4Shared Account for free..."), ui::ControlStateNormal);
    m_signUp->setTitleColor(textColour, ui::ControlStateNormal);
    m_signUpLine->setBackgroundColor(textColour);
    // The address field keeps the record's address, so a save writes it back as it was; the
    // password field is typed hidden (secure entry), never shown in clear.
    form().address->setHidden(true);
    showAccountOrPreset();
    // Only a new account gets these hints.
    if (!account()) {
        form().alias->setPlaceholder(localizedString("<alias>"));
        form().password->setPlaceholder(localizedString("<password>"));
        form().login->setPlaceholder(localizedString("<login>"));
    }
}

void Add4SharedServiceViewController::writeServiceFields(Accounts& record)
{
    // Fixed text, unlike the localized title, so the stored name is the same in every language.
    record.setServiceName(QStringLiteral("4Shared"));
}
