#pragma once
// The "Get Google Account for free..." button of the Google account forms, with the line under
// it in the button's colour, and the page it opens: the sign-up page of the setting
// GoogleSignUpAddress, in the desktop's browser. Opening it writes nothing.
#include "platform/ui/Button.h"

#include <QPointer>

namespace ui {
class ScrollView;
} // namespace ui

struct GoogleSignUpButton {
    QPointer<ui::Button> button;
    QPointer<ui::View> underline;
};

// The button and its line in the form's scroll view, where the address field of the other
// account forms stands (which these forms hide); the button's tap calls openGoogleSignUpPage.
GoogleSignUpButton addGoogleSignUpButton(ui::ScrollView& scroll);
void openGoogleSignUpPage();
