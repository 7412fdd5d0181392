#pragma once
// The one place that opens the screens the library reaches. A screen that this version does not
// have yet is opened from here alone, so that adding it is a change of this one file; until
// then a request for it tells the user, in an alert, what this version lacks.
#include "app/ScreenRequest.h"

// Pushes the requested screen on `navigation`; false when this version has no such screen (the
// alert then shows). The first call also installs it as the opener of openScreen.
bool openLibraryScreen(ui::NavigationController& navigation, const ScreenRequest& request);
