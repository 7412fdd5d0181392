#pragma once
// The bookmark screens dress as the browser that opens them: the remote-service theme, not the
// library's.
#include "app/ThemedScreen.h"

// The remote-service theme's bar style and picture, the screen's title and the back button's
// title.
void applyGoogleTheme(const ThemedScreen& screen, const QString& title);
