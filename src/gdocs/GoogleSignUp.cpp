/*
 * Builds the sign-up button and its underline inside a form's scroll view, and opens the address
 * kept in the user defaults. The button's target calls openGoogleSignUpPage, which other code can
 * also call directly.
 */
#include "gdocs/GoogleSignUp.h"

#include "core/SettingsKeysServices.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

#include <QUrl>

GoogleSignUpButton addGoogleSignUpButton(ui::ScrollView& scroll)
{
    // 20 + 3 * 44 = 152, so the 31-high button spans 152 to 183 and its underline, at kTop + 30 =
    // 182, covers the button's last unit.
    constexpr double kTop = 20 + 3 * 44;
    const double width = scroll.frame().width() - 40;
    const QColor colour = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    GoogleSignUpButton made;
    made.button = new ui::Button(ui::ButtonType::Custom);
    made.button->setFrame(ui::RectMake(20, kTop, width, 31));
    made.button->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    made.button->setTitle(foundation::localizedString("Get Google Account for free..."), ui::ControlStateNormal);
    made.button->setTitleColor(colour, ui::ControlStateNormal);
    made.button->addTarget(&scroll, [](ui::Control&) { openGoogleSignUpPage(); }, ui::ControlEventTouchUpInside);
    scroll.addSubview(made.button);
    made.underline = new ui::View(ui::RectMake(20, kTop + 30, width, 1));
    made.underline->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    made.underline->setBackgroundColor(colour);
    scroll.addSubview(made.underline);
    return made;
}

void openGoogleSignUpPage()
{
    // Read at each call, so a changed setting takes effect on the next tap.
    const QString address =
        foundation::UserDefaults::standardUserDefaults().stringForKey(SettingsKeys::GoogleSignUpAddress);
    ui::Application::sharedApplication().openURL(QUrl(address));
}
