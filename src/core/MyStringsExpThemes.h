#pragma once
// Bar styles that match the colour themes, the themes' background images, the slide-show
// transition, and the comparison by which screens recognise a tapped title.
#include "platform/graphics/Transition.h"

#include <QString>
#include <functional>

namespace MyStringsExp {

// The platform's bar styles.
enum BarStyle : int { UIBarStyleDefault = 0, UIBarStyleBlack = 1 };

int getCurrentThemeBarStyle();        // library-side screens
int getCurrentGoogleThemeBarStyle();  // remote-service screens
QString getThemeForIndex(int index);

// A new 2-second ease-in-ease-out transition configured from the slide-show setting. The
// random choice draws from `draw` when given (tests), else from the process's generator.
graphics::Transition getCurrentTransition(const std::function<unsigned()>& draw = {});
void setCurrentTransition(int value);

// Same text under the user's locale: canonically equivalent forms match, case differences don't.
bool isEqualToLocalizedString(const QString& receiver, const QString& other);

} // namespace MyStringsExp
